#pragma once
// The environment's log category, shared by its source files.
#include "RavoNotesCore/Support/Log.h"

namespace ravo::internal {

inline const log::Logger& environmentLog() {
  static const log::Logger logger("app");
  return logger;
}

}  // namespace ravo::internal
