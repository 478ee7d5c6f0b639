#pragma once
// Checking what a call throws.
//
//   EXPECT_EQ(expectError<StoreError>([&] { store.trash(id); }), StoreError::noteNotFound(id));
//   expectError<AutomationError>([&] { run(); }, ErrorCode::usage);
//
// expectError<E>(body) runs body and returns the E it throws, for comparing
// whole or checking its payload. When body throws nothing the test fails and
// stops there (a NoErrorThrown leaves the test body); any other exception
// leaves the test body as it is, which also fails it. caughtError<E>(body) is
// for tables where some rows throw and some do not: the E, or nothing.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace ravo::testing {

// Thrown out of the test body when an expected error never came.
class NoErrorThrown : public std::logic_error {
 public:
  NoErrorThrown() : std::logic_error("the call threw no error") {}
};

// What the cases of one error type are told apart by: its `kind`, or its
// `code` for the automation's errors.
template <class E>
auto errorKind(const E& error) {
  if constexpr (requires { error.kind; }) {
    return error.kind;
  } else {
    return error.code;
  }
}

template <class E, class Body>
std::optional<E> caughtError(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const E& error) {
    return error;
  }
  return std::nullopt;
}

template <class E, class Body>
E expectError(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const E& error) {
    return error;
  }
  ADD_FAILURE() << "expected an error, but the call threw none";
  throw NoErrorThrown();
}

// As above, and the error must be of the given kind.
template <class E, class Body, class Kind>
E expectError(Body&& body, Kind kind) {
  E error = expectError<E>(std::forward<Body>(body));
  EXPECT_TRUE(errorKind(error) == kind) << "the error was: " << error.what();
  return error;
}

}  // namespace ravo::testing
