// The note indexer and the search compiler on any input: the first line is a
// query, the rest a note text. Indexing never fails for an existing note, and
// the compiled search runs without an SQL error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Support/Clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ravo::AppDatabase database = [] {
    auto made = ravo::AppDatabase::inMemory();
    made.pool()->write([](ravo::Database& db) {
      db.execute(
          "INSERT INTO note (id, createdAt, modifiedAt) VALUES ('n', '2024-01-01 00:00:00.000', "
          "'2024-01-01 00:00:00.000')");
    });
    return made;
  }();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string query = input.substr(0, newline);
  std::string text = newline == std::string::npos ? "" : input.substr(newline + 1);
  database.pool()->write([&](ravo::Database& db) {
    db.execute("UPDATE note SET text = ? WHERE id = 'n'", {text});
    ravo::NoteIndexer::index("n", text, db);
  });
  auto filter = ravo::SearchCompiler::filter(ravo::SearchParser::parse(query, "en_US"), ravo::systemClock().now(),
                                             ravo::Calendar::utc());
  database.pool()->read([&](ravo::Database& db) {
    (void)db.fetchAll("SELECT n.id FROM note n\n" + filter.joins + "\nWHERE " + filter.predicate, filter.arguments);
  });
  return 0;
}
