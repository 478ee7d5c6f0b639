#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "DatabaseTestSupport.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/CaptureSource.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/RecordID.h"

namespace ravo {
namespace {

using testing::fixedDate;

Note fullNote() {
  Note note;
  note.id = "0190f3c2-1a7b-7c3d-9e4f-5a6b7c8d9e0f";
  note.text = "Title\nbody";
  note.title = "Title";
  note.titleKey = "title";
  note.subtitle = "body";
  note.createdAt = fixedDate();
  note.modifiedAt = fixedDate(5);
  note.location = NoteLocation::archive;
  note.archivedAt = fixedDate(7);
  note.isPinnedGlobal = true;
  note.encryptedPayload = Blob{0, 1, 254, 255};
  note.revision = 42;
  return note;
}

TEST(NoteRecord, RoundTripsThroughTheDatabase) {
  auto database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) {
    auto note = fullNote();
    records::insert(db, note);
    EXPECT_EQ(records::fetchOne<Note>(db, note.id), note);
    EXPECT_EQ(db.fetchValue<std::string>("SELECT location FROM note"), "archive");
    EXPECT_EQ(db.fetchValue<std::string>("SELECT createdAt FROM note"), "2024-03-09 17:05:00.250");
    EXPECT_EQ(db.fetchValue<std::string>("SELECT typeof(encryptedPayload) FROM note"), "blob");
    // Columns that are not fields: NULL on insert, kept by an update.
    EXPECT_EQ(db.fetchValue<std::string>("SELECT captureSource FROM note"), std::nullopt);
    db.execute("UPDATE note SET noteType = 'log', captureSource = 'voice'");
    note.text = "changed";
    records::update(db, note);
    EXPECT_EQ(db.fetchValue<std::string>("SELECT noteType FROM note"), "log");
    EXPECT_EQ(db.fetchValue<CaptureSource>("SELECT captureSource FROM note"), CaptureSource::voice);
    EXPECT_EQ(records::fetchAll<Note>(db, "SELECT n.*, 1 AS extra FROM note n").at(0), note);
  });
}

TEST(NoteRecord, AnUnknownLocationFailsTheWholeRecord) {
  auto database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) {
    records::insert(db, fullNote());
    db.execute("PRAGMA ignore_check_constraints = ON");
    db.execute("UPDATE note SET location = 'limbo'");
    db.execute("PRAGMA ignore_check_constraints = OFF");
    EXPECT_THROW((void)records::fetchOne<Note>(db, fullNote().id), DatabaseError);
  });
}

TEST(NoteRecord, JSONLeavesOutAbsentOptionalsAndAcceptsNull) {
  auto note = fullNote();
  nlohmann::json json = note;
  EXPECT_FALSE(json.contains("trashedAt"));
  EXPECT_FALSE(json.contains("deletedAt"));
  EXPECT_EQ(json["archivedAt"], "2024-03-09T17:05:00.257Z");
  EXPECT_EQ(json["encryptedPayload"], "AAH+/w==");
  EXPECT_EQ(json.get<Note>(), note);

  json["trashedAt"] = nullptr;
  EXPECT_EQ(json.get<Note>().trashedAt, std::nullopt);
  auto missing = json;
  missing.erase("revision");
  EXPECT_ANY_THROW((void)missing.get<Note>());
  auto badLocation = json;
  badLocation["location"] = "limbo";
  EXPECT_ANY_THROW((void)badLocation.get<Note>());
}

TEST(RecordID, HasTheTimeVersionAndVariantBits) {
  struct Case {
    Date time;
    const char* prefix;
  };
  const Case cases[] = {
      {dateFromMilliseconds(0), "00000000-0000-7"},
      {dateFromMilliseconds(-5000), "00000000-0000-7"},
      {dateFromMilliseconds(1'700'000'000'000), "018bcfe5-6800-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    auto id = newTimeOrderedID(c.time);
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id.substr(0, 15), c.prefix);
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (char ch : id) EXPECT_TRUE(ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << id;
  }
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto earlier = newTimeOrderedID(dateFromMilliseconds(1'700'000'000'000 + i));
    auto later = newTimeOrderedID(dateFromMilliseconds(1'700'000'000'001 + i));
    EXPECT_LT(earlier, later);
    EXPECT_TRUE(seen.insert(earlier).second);
  }
}

TEST(CaptureSource, RawValues) {
  for (auto source : {CaptureSource::share, CaptureSource::voice, CaptureSource::lockscreen, CaptureSource::shortcut,
                      CaptureSource::command, CaptureSource::mcp}) {
    EXPECT_EQ(captureSourceFromRawValue(rawValue(source)), source);
  }
  EXPECT_EQ(captureSourceFromRawValue("Share"), std::nullopt);
  EXPECT_EQ(noteLocationFromRawValue("trash"), NoteLocation::trash);
  EXPECT_EQ(noteLocationFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace ravo
