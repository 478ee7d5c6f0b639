#pragma once
// Helpers shared by the database tests.
#include <string>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"

namespace ravo::testing {

// The schema as SQL text, one object per block in type and name order:
// every table, index, trigger and view that has SQL (automatic indexes
// excluded), so that two databases with equal dumps have the same schema.
std::string schemaDump(Database& db);

// A fixed date: 2024-03-09 17:05:00.250 UTC plus the given milliseconds.
Date fixedDate(std::int64_t plusMilliseconds = 0);

// Reads a golden file from tests/RavoNotesCore/Database/golden.
std::string goldenText(const std::string& name);

}  // namespace ravo::testing
