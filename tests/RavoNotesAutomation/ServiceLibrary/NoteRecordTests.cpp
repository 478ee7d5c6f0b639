#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "RavoNotesAutomation/Service/NoteRecord.h"

namespace ravo {
namespace {

using testing::LibraryFixture;

std::vector<NoteRecord> load(LibraryFixture& library, const std::vector<Note>& notes,
                             const std::optional<std::set<std::string>>& fields = std::nullopt) {
  return library.read([&](Database& db) {
    return NoteRecord::load(
        notes, db, [](const std::string& name, const std::string&, Database&) { return name != "missing.png"; },
        fields);
  });
}

TEST(NoteRecordTest, LoadsTagsPinsCountsAndAttachments) {
  LibraryFixture library;
  library.addNote("n1",
                  "Title\n#work/projects/alpha #home\n![](a.png)\n![](a.png)\n![](missing.png)\n"
                  "- [ ] one\n- [ ] two\n- [ ] three\n- [x] four\n- [x] five\n");
  // The tag row keeps the spelling another note gave it first.
  library.execute("UPDATE tag SET displayPath = 'Work' WHERE pathKey = 'work'");
  library.store.setPinned({"n1"}, true, std::nullopt);
  library.store.setPinned({"n1"}, true, std::string("work"));
  library.store.setPinned({"n1"}, true, std::string("home"));
  const Note note = *library.store.note("n1");

  const NoteRecord record = load(library, {note}).front();
  EXPECT_EQ(record.tags, (std::vector<std::string>{"Work", "home", "work/projects", "work/projects/alpha"}));
  EXPECT_EQ(record.pins, (std::vector<NoteRecord::Pin>{NoteRecord::Pin::global(), NoteRecord::Pin::tag("home"),
                                                       NoteRecord::Pin::tag("Work")}));
  EXPECT_EQ(record.todos, 3);
  EXPECT_EQ(record.done, 2);
  EXPECT_EQ(record.attachments, std::vector<std::string>{"a.png"});
  EXPECT_EQ(record.length, static_cast<std::int64_t>(note.text.size()));
  EXPECT_EQ(record.content, note.text);
  EXPECT_EQ(record.jsonValue().text(false),
            R"({"attachments":["a.png"],"created":"1970-01-01T00:08:20Z","done":2,"id":"n1",)"
            R"("length":)" +
                std::to_string(note.text.size()) +
                R"(,"location":"notes","locked":false,"modified":"1970-01-01T00:16:40Z",)"
                R"("pins":["global","home","Work"],"tags":["Work","home","work/projects","work/projects/alpha"],)"
                R"("title":"Title","todos":3})");
  EXPECT_EQ(record.fieldValue("tags").items(),
            (std::vector<std::string>{"#Work", "#home", "#work/projects", "#work/projects/alpha"}));
  EXPECT_EQ(record.fieldValue("pins").items(), (std::vector<std::string>{"global", "#home", "#Work"}));
  EXPECT_EQ(record.fieldValue("matches"), FieldValue::null());
  EXPECT_EQ(record.fieldValue("created"), FieldValue::string("1970-01-01T00:08:20Z"));
}

TEST(NoteRecordTest, LockedNotesKeepNoText) {
  LibraryFixture library;
  Note note = library.addNote("n1", "Title\n#work\n![](a.png)\n- [ ] one\n");
  note.isLocked = true;
  const NoteRecord record = load(library, {note}).front();
  EXPECT_TRUE(record.locked);
  EXPECT_EQ(record.length, 0);
  EXPECT_FALSE(record.content);
  EXPECT_TRUE(record.tags.empty());
  EXPECT_TRUE(record.attachments.empty());
  EXPECT_EQ(record.todos, 1);
  EXPECT_EQ(record.fieldValue("content"), FieldValue::null());
}

TEST(NoteRecordTest, FieldSetSkipsUnwantedWork) {
  LibraryFixture library;
  Note note = library.addNote("n1", "Title\n#work\n- [ ] a\n- [ ] b\n- [ ] c\n- [ ] d\n");
  const NoteRecord record = load(library, {note}, std::set<std::string>{"id", "title"}).front();
  EXPECT_TRUE(record.tags.empty());
  EXPECT_EQ(record.todos, 0);
  EXPECT_EQ(record.title, "Title");
}

TEST(NoteRecordTest, StatisticsInBatchesKeepNoteOrder) {
  LibraryFixture library;
  std::vector<Note> notes;
  library.write([&](Database& db) {
    for (int i = 0; i < 1801; ++i) {
      Note note;
      note.id = "n" + std::to_string(i);
      note.text = "x";
      note.createdAt = note.modifiedAt = testing::at(1);
      records::insert(db, note);
      db.execute("INSERT INTO note_stats (noteId, openTodos, doneTodos) VALUES (?, ?, 0)", {note.id, i});
      notes.push_back(note);
    }
  });
  const auto records = load(library, notes, std::set<std::string>{"todos"});
  ASSERT_EQ(records.size(), 1801u);
  EXPECT_EQ(records[1800].todos, 1800);
  EXPECT_EQ(records[799].todos, 799);
  EXPECT_EQ(records[1800].id, "n1800");
}

}  // namespace
}  // namespace ravo
