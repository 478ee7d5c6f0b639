#pragma once
// The library schema: one ordered list of named migrations, "v1" to
// "v23-search-rowids" (25 in all). The list only grows at its end; an
// identifier, once shipped, never changes meaning. Every way of opening a
// library applies it or compares a database against it.
#include <string>
#include <vector>

#include "RavoNotesCore/Database/DatabaseMigrator.h"

namespace ravo {

// A migrator holding the 23 migrations in order, each with deferred
// foreign-key checks.
[[nodiscard]] DatabaseMigrator registerMigrations();

namespace sync_schema {
// The change-marking gates of the sync triggers.
inline constexpr const char* enabledGate = "(SELECT enabled = 1 AND applying = 0 FROM sync_control WHERE id = 1)";
inline constexpr const char* accountGate =
    "(SELECT accountId IS NOT NULL AND applying = 0 FROM sync_control WHERE id = 1)";
// The 20 generated change-marking trigger texts (18 table triggers, then the
// two of note_pin) for a gate.
[[nodiscard]] std::vector<std::string> generatedTriggers(const std::string& gate);
}  // namespace sync_schema

}  // namespace ravo
