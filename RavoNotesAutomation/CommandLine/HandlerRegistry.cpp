#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"

#include <cstdio>
#include <cstdlib>

namespace ravo::RavoNotesCLI {

const HandlerTable& handlerRegistry() {
  static const HandlerTable registry = [] {
    HandlerTable merged;
    for (const HandlerTable* table : {&readHandlers(), &sectionHandlers(), &writeHandlers(), &attachmentHandlers(),
                                      &serverHandlers(), &appHandlers()}) {
      for (const auto& [path, handler] : *table) {
        if (!merged.emplace(path, handler).second) {
          std::fprintf(stderr, "ravonotes: two handlers for one command path\n");
          std::abort();
        }
      }
    }
    return merged;
  }();
  return registry;
}

}  // namespace ravo::RavoNotesCLI
