// x-callback URLs: parsing, callback URLs and the vetting of their schemes.
#include <gtest/gtest.h>

#include <variant>

#include "RavoNotesAutomation/XCallback/XCallbackOutcome.h"
#include "RavoNotesAutomation/XCallback/XCallbackRequest.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

// A parsed request as one line: action, parameters, then the callbacks.
std::string dump(const XCallbackRequest& request) {
  std::string text(xcallbackActions::rawName(request.action));
  for (const auto& [name, value] : request.params) text += " " + name + "=" + value;
  if (request.success) text += " success=" + *request.success;
  if (request.error) text += " error=" + *request.error;
  if (request.cancel) text += " cancel=" + *request.cancel;
  return text;
}

std::string parsed(const std::string& url) {
  try {
    return dump(XCallbackRequest::parse(url));
  } catch (const XCallbackFailure& failure) {
    return std::to_string(failure.code) + ": " + failure.message;
  }
}

TEST(XCallbackRequestTest, ParsesOrRefusesURLs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"RAVONOTES://X-Callback-URL/Open-Note?id=1", "open-note id=1"},
      {"quendrel-dev://x-callback-url/create", "create"},
      {"ravonotes-dev://x-callback-url/tags?token=", "tags token="},
      {"ravonotes://x-callback-url/", "5: Action not supported: "},
      {"ravonotes://x-callback-url", "5: Action not supported: "},
      {"ravonotes://x-callback-url/Bogus", "5: Action not supported: Bogus"},
      {"ravonotes://x-callback-url//create/extra", "create"},
      {"ravonotes://open-note", "1: Not a ravonotes://x-callback-url/ URL"},
      {"myapp://x-callback-url/create", "1: Not a ravonotes://x-callback-url/ URL"},
      {"ravonotes:x-callback-url/create", "1: Not a ravonotes://x-callback-url/ URL"},
      {"x-callback-url/create", "1: Not a ravonotes://x-callback-url/ URL"},
      {"ravonotes://x-callback-url/create?text=a b", "1: Not a ravonotes://x-callback-url/ URL"},
      {"ravonotes://x-callback-url/create?text=%zz", "1: Not a ravonotes://x-callback-url/ URL"},
      {"ravonotes://user:pw@x-callback-url:99/create#frag", "create"},
      {"ravonotes://x-callback-url/create?title=a&title=b", "create title=a"},
      {"ravonotes://x-callback-url/create?x-success=&x-error=foo%3A%2F%2Fbar", "create error=foo://bar"},
      {"ravonotes://x-callback-url/create?x-success=a%20b&x-cancel=c://d", "create cancel=c://d"},
      {"ravonotes://x-callback-url/create?text=a+b%20c", "create text=a+b c"},
      {"ravonotes://x-callback-url/create?flag&Title=%C3%A9", "create Title=\xC3\xA9 flag="},
      {"ravonotes://x-callback-url/open%2Dnote?id=x", "open-note id=x"},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(parsed(url), expected);
  }
}

TEST(XCallbackRequestTest, FlagsAndModes) {
  const XCallbackRequest request =
      XCallbackRequest::parse("ravonotes://x-callback-url/add-text?a=YES&b=No&c=true&d=1&e&f=");
  EXPECT_EQ(request.flag("a"), true);
  EXPECT_EQ(request.flag("b"), false);
  for (const char* name : {"c", "d", "e", "f", "missing"}) EXPECT_EQ(request.flag(name), std::nullopt) << name;
  EXPECT_EQ(request.value("f"), std::nullopt);
  EXPECT_EQ(request.raw("f"), "");

  EXPECT_EQ(parseXCallbackMode(std::nullopt), XCallbackMode::append);
  EXPECT_EQ(parseXCallbackMode(""), XCallbackMode::append);
  EXPECT_EQ(parseXCallbackMode("APPEND"), XCallbackMode::append);
  EXPECT_EQ(parseXCallbackMode("Replace_All"), XCallbackMode::replaceAll);
  EXPECT_EQ(parseXCallbackMode("prepend"), XCallbackMode::prepend);
  EXPECT_EQ(parseXCallbackMode("replace"), XCallbackMode::replace);
  EXPECT_EQ(testing::expectError<XCallbackFailure>([&] { (void)parseXCallbackMode("replace-all"); }),
            XCallbackFailure(1, "Invalid mode: replace-all (use prepend, append, replace_all or replace)"));
}

struct CallbackCase {
  std::string name;
  std::string query;  // of the request
  XCallbackOutcome outcome;
  std::optional<std::string> expected;
};

TEST(XCallbackOutcomeTest, BuildsCallbackURLs) {
  const XCallbackFailure notFound(2, "Note not found: abc");
  const std::vector<CallbackCase> cases = {
      {"generic error text", "x-error=myapp%3A%2F%2Ferr%3Fsrc%3D1%23f", XCallbackOutcome::failed(notFound, false),
       "myapp://err?src=1&errorCode=2&errorMessage=Note%20not%20found#f"},
      {"detailed error text", "x-error=myapp://err", XCallbackOutcome::failed(notFound, true),
       "myapp://err?errorCode=2&errorMessage=Note%20not%20found%3A%20abc"},
      {"unknown code", "x-error=myapp://err", XCallbackOutcome::failed(XCallbackFailure(9, "boom"), false),
       "myapp://err?errorCode=9&errorMessage=The%20action%20failed"},
      {"failure without x-error", "x-success=myapp://ok", XCallbackOutcome::failed(notFound, true), std::nullopt},
      {"encoded values", "x-success=myapp://ok",
       XCallbackOutcome{.success = XCallbackPairs{{"title", "a&b c"}, {"v", "+/?=\xC3\xA9"}}},
       "myapp://ok?title=a%26b%20c&v=%2B%2F%3F%3D%C3%A9"},
      {"empty success list", "x-success=myapp://ok", XCallbackOutcome{.success = XCallbackPairs{}}, "myapp://ok"},
      {"no success list", "x-success=myapp://ok", XCallbackOutcome{}, std::nullopt},
      {"empty query kept out", "x-success=myapp://ok?", XCallbackOutcome{.success = XCallbackPairs{{"a", "1"}}},
       "myapp://ok?a=1"},
      {"refused scheme", "x-success=javascript:alert(1)", XCallbackOutcome{.success = XCallbackPairs{{"a", "1"}}},
       std::nullopt},
      {"refused file URL", "x-error=file:///tmp/x", XCallbackOutcome::failed(notFound, true), std::nullopt},
      {"scheme-less target", "x-success=relative/path", XCallbackOutcome{.success = XCallbackPairs{}}, std::nullopt},
  };
  for (const CallbackCase& row : cases) {
    SCOPED_TRACE(row.name);
    const XCallbackRequest request = XCallbackRequest::parse("ravonotes://x-callback-url/create?" + row.query);
    EXPECT_EQ(row.outcome.callbackURL(request), row.expected);
  }
}

TEST(XCallbackOutcomeTest, VetsCallbackSchemes) {
  for (const char* scheme : {"HTTPS",
                             "http",
                             "file",
                             "FILE",
                             "javascript",
                             "JavaScript",
                             "data",
                             "vbscript:",
                             "ravonotes",
                             "quendrel",
                             "quendrel-dev",
                             "ravonotes-dev",
                             "x-apple-reminder",
                             "itms-apps",
                             "ms-word",
                             "googlechromes",
                             "firefox",
                             "mailto",
                             "tel",
                             "1app",
                             "my_app",
                             "",
                             "a b",
                             "\xC3\xA9t"}) {
    SCOPED_TRACE(scheme);
    EXPECT_FALSE(XCallbackOutcome::isAllowedCallbackScheme(scheme));
  }
  for (const char* scheme : {"myapp", "my.app+x-1", "shortcuts", "Shortcuts", "drafts5"}) {
    SCOPED_TRACE(scheme);
    EXPECT_TRUE(XCallbackOutcome::isAllowedCallbackScheme(scheme));
  }
}

TEST(XCallbackOutcomeTest, RefusedURLsStillFindTheirErrorURL) {
  EXPECT_EQ(XCallbackRequest::errorURLOf("ravonotes://x-callback-url/Bogus?x-error=&x-error=my%3A%2F%2Fe&x-error=z://"),
            "my://e");
  EXPECT_EQ(XCallbackRequest::errorURLOf("ravonotes://x-callback-url/Bogus?a=1#x-error=my://e"), std::nullopt);
  XCallbackRequest request;
  request.error = XCallbackRequest::errorURLOf("other://x?x-error=my://e");
  EXPECT_EQ(XCallbackOutcome::failed(XCallbackFailure(5, "Action not supported: Bogus"), false).callbackURL(request),
            "my://e?errorCode=5&errorMessage=Action%20not%20supported");
}

TEST(XCallbackOutcomeTest, FailureCodesOfAutomationErrors) {
  const std::vector<std::pair<ErrorCode, int>> cases = {
      {ErrorCode::usage, 1},
      {ErrorCode::noteNotFound, 2},
      {ErrorCode::notFound, 2},
      {ErrorCode::ambiguous, 1},
      {ErrorCode::noteLocked, 3},
      {ErrorCode::readOnly, 3},
      {ErrorCode::outOfScope, 6},
      {ErrorCode::staleHash, 6},
      {ErrorCode::attachmentsRemoved, 6},
      {ErrorCode::tagExists, 1},
      {ErrorCode::lockedNotes, 3},
      {ErrorCode::tagNotFound, 1},
      {ErrorCode::attachmentNotFound, 1},
      {ErrorCode::invalidURL, 1},
      {ErrorCode::fetchFailed, 6},
      {ErrorCode::busy, 6},
      {ErrorCode::internal, 6},
  };
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(std::string(rawValue(code)));
    EXPECT_EQ(xcallbackFailureCode(code), expected);
  }
}

}  // namespace
}  // namespace ravo
