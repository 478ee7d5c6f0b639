#pragma once
#include <exception>
#include <string>

#include "RavoNotesCore/Support/Log.h"

namespace ravo::attachments::internal {

// The log of the attachment subsystem (category "store").
const log::Logger& storeLog();

// The text of an error for a log line.
std::string describe(const std::exception& error);

}  // namespace ravo::attachments::internal
