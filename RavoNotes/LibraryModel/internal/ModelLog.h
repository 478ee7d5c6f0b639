#pragma once
// The library model's log: category "app" of the application's subsystem.
#include "RavoNotesCore/Support/Log.h"

namespace ravo {

inline const log::Logger& appLog() {
  static const log::Logger instance("app");
  return instance;
}

}  // namespace ravo
