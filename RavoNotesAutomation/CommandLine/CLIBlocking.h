#pragma once
// Runs a slow operation (a download, the MCP server's loop) to completion from
// a command body: the operation runs on the shared off-pool executor while the
// calling thread waits for its result. Failures should travel inside the
// result; an exception the operation throws is rethrown on the caller.
#include <type_traits>
#include <utility>

#include "RavoNotesAutomation/Common/OffPoolExecutor.h"

namespace ravo::CLIBlocking {

template <typename Operation>
auto run(Operation operation) -> std::invoke_result_t<Operation> {
  return OffPoolExecutor::shared().runAndWait(std::move(operation));
}

}  // namespace ravo::CLIBlocking
