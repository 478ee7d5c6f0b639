#include <gtest/gtest.h>

#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Store/NoteImporter.h"
#include "StoreFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;

ImportedNoteDraft draft(std::string text, std::int64_t ms = 1'577'836'800'000) {
  ImportedNoteDraft d;
  d.text = std::move(text);
  d.createdAt = dateAt(ms);
  d.modifiedAt = dateAt(ms + 1000);
  return d;
}

ExternalRefWrite refFor(const ImportedNoteDraft& d, std::string externalId = "item-1") {
  return ExternalRefWrite{"bear",
                          std::move(externalId),
                          d.modifiedAt,
                          "whole-hash",
                          NoteTextEdits::textHash(d.text),
                          SourceMetadata{d.location, d.isPinnedGlobal, d.tagPins, d.isReadOnly}};
}

class ImportTest : public StoreTest {
 protected:
  NoteImporter importer_{store_};
};

TEST_F(ImportTest, CrlfDraftIsStoredWithLineFeedsAndHashedAsWritten) {
  ImportedNoteDraft d = draft("Title\r\nbody\rmore\r\n#work");
  Note note = importer_.importNote(d, refFor(d));
  EXPECT_EQ(note.text, "Title\nbody\nmore\n#work");
  EXPECT_EQ(note.title, "Title");
  EXPECT_EQ(note.revision, 1);
  EXPECT_EQ(NoteTextEdits::textHash(d.text), NoteTextEdits::textHash(note.text));
  auto refs = importer_.externalRefs("bear");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs.at("item-1").noteId, note.id);
  EXPECT_EQ(refs.at("item-1").importedRevision, 1);
  EXPECT_EQ(refs.at("item-1").importedTextHash, NoteTextEdits::textHash(d.text));
  EXPECT_EQ(refs.at("item-1").lastSeenMeta, refFor(d).lastSeenMeta);
}

TEST_F(ImportTest, ReimportingTheSameItemUpdatesItsNoteInsteadOfDuplicating) {
  ImportedNoteDraft d = draft("First\nv1");
  Note first = importer_.importNote(d, refFor(d));
  // The pull finds the item known and replaces its note.
  auto refs = importer_.externalRefs("bear");
  ASSERT_TRUE(refs.at("item-1").noteId);
  ImportedNoteDraft changed = draft("First\nv2");
  Note replaced = importer_.replaceImported(*refs.at("item-1").noteId, changed, first.revision, refFor(changed));
  EXPECT_EQ(replaced.id, first.id);
  EXPECT_EQ(replaced.revision, 2);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 1);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM external_ref"), 1);
  EXPECT_EQ(importer_.externalRefs("bear").at("item-1").importedRevision, 2);
}

TEST_F(ImportTest, DatesRoundToMillisecondsWhileTheIdKeepsTheCutOffTime) {
  const Date base = dateAt(1'577'836'800'000);
  for (auto [extra, expectedMs] : {std::pair{400'000, 0}, std::pair{600'000, 1}}) {
    SCOPED_TRACE(extra);
    ImportedNoteDraft d = draft("Note");
    d.createdAt = base + std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(extra));
    d.modifiedAt = d.createdAt;
    Note note = importer_.importNote(d, std::nullopt);
    EXPECT_EQ(note.createdAt, dateAt(1'577'836'800'000 + expectedMs));
    EXPECT_EQ(note.id.substr(0, 13), newTimeOrderedID(base).substr(0, 13));
  }
}

TEST_F(ImportTest, LocationDatesFollowTheDraftsLocation) {
  for (NoteLocation location : {NoteLocation::notes, NoteLocation::archive, NoteLocation::trash}) {
    SCOPED_TRACE(std::string(rawValue(location)));
    ImportedNoteDraft d = draft("Placed");
    d.location = location;
    Note note = importer_.importNote(d, std::nullopt);
    EXPECT_EQ(note.location, location);
    EXPECT_EQ(note.trashedAt.has_value(), location == NoteLocation::trash);
    EXPECT_EQ(note.archivedAt.has_value(), location == NoteLocation::archive);
    if (note.trashedAt) {
      EXPECT_EQ(*note.trashedAt, note.modifiedAt);
    }
    if (note.archivedAt) {
      EXPECT_EQ(*note.archivedAt, note.modifiedAt);
    }
  }
}

TEST_F(ImportTest, PinsOnlyForTagsTheTextCarries) {
  ImportedNoteDraft d = draft("Pins\n#a/b");
  d.tagPins = {"#a", "a/b", "c", "#A/B#"};
  Note note = importer_.importNote(d, std::nullopt);
  EXPECT_EQ(store_.tagPins(note.id), (std::vector<std::string>{"a", "a/b"}));
  auto split = NoteTextEdits::pinnableTags({"#a", "a/b", "c"}, "x #a/b");
  EXPECT_EQ(split.pinnable, (std::vector<std::string>{"#a", "a/b"}));
  EXPECT_EQ(split.skipped, (std::vector<std::string>{"c"}));
  EXPECT_EQ(NoteTextEdits::pinnableTags({"a"}, "").skipped, (std::vector<std::string>{"a"}));
}

TEST_F(ImportTest, TombstonedItemIsRefusedAndLeavesNothing) {
  ImportedNoteDraft d = draft("Gone");
  Note note = importer_.importNote(d, refFor(d));
  store_.deletePermanently({note.id});
  ImportedNoteDraft again = draft("Gone again");
  again.attachments = {ImportedAttachment{"a.png", "png", std::nullopt}};
  EXPECT_THROW(importer_.importNote(again, refFor(again)), StoreError);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 0);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM staging_batch"), 0);
}

TEST_F(ImportTest, StaleRevisionAndMissingNoteAreRefused) {
  ImportedNoteDraft d = draft("Note");
  Note note = importer_.importNote(d, std::nullopt);
  store_.updateText(note.id, "Edited", 1, dateAt(1'700'000'000'000));
  EXPECT_EQ(testing::expectError<StoreError>([&] { importer_.replaceImported(note.id, d, 1, std::nullopt); }),
            StoreError::revisionConflict(2));
  EXPECT_THROW(importer_.applyImportedMetadata("missing", d, 1, std::nullopt), StoreError);
  EXPECT_EQ(store_.note(note.id)->text, "Edited");
}

TEST_F(ImportTest, MetadataUpdateKeepsTextAndImportedHash) {
  ImportedNoteDraft d = draft("Keep\n#t");
  Note note = importer_.importNote(d, refFor(d));
  ImportedNoteDraft moved = draft("ignored text");
  moved.location = NoteLocation::archive;
  moved.tagPins = {"t"};
  Note updated = importer_.applyImportedMetadata(note.id, moved, 1, refFor(moved));
  EXPECT_EQ(updated.text, "Keep\n#t");
  EXPECT_EQ(updated.location, NoteLocation::archive);
  EXPECT_EQ(store_.tagPins(note.id), (std::vector<std::string>{"t"}));
  auto ref = importer_.externalRefs("bear").at("item-1");
  EXPECT_EQ(ref.importedTextHash, NoteTextEdits::textHash(d.text));
  EXPECT_EQ(ref.importedRevision, 2);
}

TEST_F(ImportTest, AttachmentsArePlacedAndBadNamesRefusedBeforeWriting) {
  ImportedNoteDraft d = draft("Pic\n![](p.png)");
  d.attachments = {ImportedAttachment{"p.png", "bytes", std::nullopt}};
  Note note = importer_.importNote(d, std::nullopt);
  EXPECT_EQ(ravo::testing::readText(paths_.attachments() / note.id / "p.png"), "bytes");
  ImportedNoteDraft bad = draft("Bad");
  bad.attachments = {ImportedAttachment{"../x", "bytes", std::nullopt}};
  EXPECT_THROW(importer_.importNote(bad, std::nullopt), AttachmentFiles::FileError);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 1);
}

TEST(SourceMetadataTest, JsonFormAndMerge) {
  SourceMetadata archived{NoteLocation::archive, true, {}, false};
  EXPECT_EQ(archived.json(), R"({"isPinnedGlobal":true,"isReadOnly":false,"location":"archive","tagPins":[]})");
  EXPECT_EQ(SourceMetadata::fromJSON(archived.json()), archived);
  EXPECT_EQ(SourceMetadata::fromJSON("{}"), std::nullopt);
  EXPECT_EQ(SourceMetadata::fromJSON(R"({"isPinnedGlobal":true,"isReadOnly":false,"location":"x","tagPins":[]})"),
            std::nullopt);

  SourceMetadata source{NoteLocation::notes, false, {"#Work"}, false};
  SourceMetadata local{NoteLocation::trash, true, {"home"}, true};
  EXPECT_EQ(SourceMetadata::merge(source, std::nullopt, local), source);
  SourceMetadata lastSeen{NoteLocation::notes, false, {"work"}, false};
  EXPECT_EQ(SourceMetadata::merge(source, lastSeen, local), local);
  SourceMetadata movedAtSource = source;
  movedAtSource.location = NoteLocation::archive;
  EXPECT_EQ(SourceMetadata::merge(movedAtSource, lastSeen, local).location, NoteLocation::archive);
}

}  // namespace
}  // namespace ravo
