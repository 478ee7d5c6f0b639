#pragma once
#include "RavoNotesCore/Database/Note.h"

namespace ravo {

// Where a text handed over for safekeeping now lives: `note` holds it, and
// `created` tells whether this call made that note.
struct BrowserRecoveryResult {
  Note note;
  bool created = false;
  friend bool operator==(const BrowserRecoveryResult&, const BrowserRecoveryResult&) = default;
};

}  // namespace ravo
