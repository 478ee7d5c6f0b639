#include <gtest/gtest.h>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/LockedNotes/LockedNoteFixture.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Support/Clock.h"

namespace ravo {
namespace {

using testing::attachmentBytes;
using testing::errorKind;
using testing::expectError;

const std::string plainMark = "SEALED-ATTACHMENT-PLAIN-MARK";

class LockedNoteAttachmentTests : public testing::LockedNoteTest {
 protected:
  std::string read(const std::string& noteId, const std::string& name) {
    return std::string(asText(access_->attachmentData(name, noteId, 1 << 20)));
  }
};

TEST_F(LockedNoteAttachmentTests, AddedFilesAreSealedAndNamedPastTheNamesTheNoteHas) {
  const Note note = makeLocked("Album\n![](Photo.PNG)\n", {{"Photo.PNG", "first"}});
  struct Case {
    std::string proposed;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"photo.png", "photo 2.png"}, {"photo.png", "photo 3.png"}, {"notes", "notes"},
      {"notes", "notes 2"},         {"..\x01.", "file"},          {"dir/part.txt", "dir-part.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed);
    const std::int64_t revision = *store_.revision(note.id);
    EXPECT_EQ(access_->addAttachment(plainMark + c.expected, c.proposed, note.id), c.expected);
    EXPECT_EQ(*store_.revision(note.id), revision + 1);
    EXPECT_EQ(read(note.id, c.expected), plainMark + c.expected);
  }
  const Note after = *store_.note(note.id);
  EXPECT_EQ(after.modifiedAt, note.modifiedAt);
  EXPECT_EQ(after.title, note.title);
  EXPECT_EQ(testing::filesHolding(paths_.root(), plainMark), std::vector<std::string>());
  for (const std::string& name : folderNames(note.id)) EXPECT_TRUE(name.ends_with(".qch")) << name;
  EXPECT_EQ(scalar<std::int64_t>("SELECT count(*) FROM attachment WHERE noteId = ? AND deletedAt IS NULL", {note.id}),
            1)
      << "new attachments stay marked deleted until the text refers to them";
  EXPECT_EQ(read(note.id, "PHOTO 2.png"), plainMark + "photo 2.png") << "any spelling of the name finds it";
}

TEST_F(LockedNoteAttachmentTests, AFileTheTextAlreadyNamesGetsItsOldId) {
  const Note note = makeLocked("Scan\n![](scan.pdf)\n");
  const std::string id = payloadOf(note.id).attachmentIDs->at("scan.pdf");
  const std::filesystem::path source = directory_.path() / "scan.pdf";
  testing::writeWholeFile(source, attachmentBytes(plainMark, 200'000));

  EXPECT_EQ(access_->addAttachment(source, note.id), "scan.pdf");
  EXPECT_EQ(payloadOf(note.id).attachments.at("scan.pdf"), id + ".qch");
  EXPECT_EQ(scalar<std::string>("SELECT filename FROM attachment WHERE id = ? AND deletedAt IS NULL", {id}),
            id + ".qch");
  EXPECT_EQ(access_->attachmentSize("scan.pdf", note.id), 200'000u);
  EXPECT_EQ(testing::filesHolding(paths_.attachments(), plainMark), std::vector<std::string>());
}

TEST_F(LockedNoteAttachmentTests, ABatchNamesEachInputInOrder) {
  const Note note = makeLocked("Batch\n");
  const std::vector<ImportedAttachment> inputs = {{"a.txt", "one", std::nullopt}, {"a.txt", "two", std::nullopt}};
  EXPECT_EQ(access_->addAttachments(inputs, note.id), (std::vector<std::string>{"a.txt", "a 2.txt"}));
  EXPECT_EQ(read(note.id, "a.txt"), "one");
  EXPECT_EQ(read(note.id, "a 2.txt"), "two");
  const auto ids = *payloadOf(note.id).attachmentIDs;
  EXPECT_NE(ids.at("a.txt"), ids.at("a 2.txt"));

  access_->revoke();
  EXPECT_TRUE(access_->addAttachments({}, note.id).empty()) << "an empty batch needs no key";
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)access_->addAttachments(inputs, note.id); })),
            NotePrivacyError::Kind::accessRevoked);
}

TEST_F(LockedNoteAttachmentTests, AddingIsRefusedWhileOtherWorkIsPending) {
  const Note note = makeLocked("Busy\n");
  const Note plain = make("Plain\n");
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)access_->addAttachment("x", "x.txt", plain.id); })),
            NotePrivacyError::Kind::invalidPayload);
  EXPECT_EQ(errorKind(expectError<StoreError>(
                [&] { (void)access_->addAttachment("x", "x.txt", "0190b7a2-4c1e-7d3a-9f00-000000000000"); })),
            StoreError::Kind::noteNotFound);
  database_.pool()->write([&](Database& db) {
    db.execute("INSERT INTO staging_batch(id, noteId, replacing, filenames, createdAt) VALUES(?, ?, 0, '[]', ?)",
               {AttachmentFiles::newBatchID(), note.id, systemClock().now()});
  });
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)access_->addAttachment("x", "x.txt", note.id); })),
            NotePrivacyError::Kind::pendingAttachments);
  database_.pool()->write([&](Database& db) {
    db.execute("DELETE FROM staging_batch");
    recordPrivacyTransition(note.id, true, {}, db);
  });
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)access_->addAttachment("x", "x.txt", note.id); })),
            NotePrivacyError::Kind::cleanupPending);
  EXPECT_EQ(*store_.note(note.id), note);
  EXPECT_EQ(folderNames(note.id), std::vector<std::string>());
}

TEST_F(LockedNoteAttachmentTests, AGuardedBatchChecksItsSourceFirst) {
  const std::string source = "source bytes";
  const Note note = makeLocked("Edit\n![](pic.png)\n", {{"pic.png", source}});
  const AttachmentSourceGuard good{"PIC.png", crypto::sha256Hex(source), static_cast<std::int64_t>(source.size()),
                                   note.revision};
  const std::vector<ImportedAttachment> edited = {{"pic.png", "edited", std::nullopt}};
  struct Case {
    const char* name;
    AttachmentSourceGuard guard;
    bool tooLarge;
  };
  AttachmentSourceGuard stale = good;
  stale.expectedNoteRevision -= 1;
  AttachmentSourceGuard otherDigest = good;
  otherDigest.plaintextSHA256 = crypto::sha256Hex("other");
  AttachmentSourceGuard overLimit = good;
  overLimit.maximumBytes = AttachmentSourceGuard::maximumAllowedBytes + 1;
  AttachmentSourceGuard unknown = good;
  unknown.filename = "nope.png";
  AttachmentSourceGuard small = good;
  small.maximumBytes = static_cast<std::int64_t>(source.size()) - 1;
  const std::vector<Case> cases = {{"stale revision", stale, false},
                                   {"another digest", otherDigest, false},
                                   {"limit above 64 MiB", overLimit, false},
                                   {"no such source", unknown, false},
                                   {"source over the caller's limit", small, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tooLarge) {
      EXPECT_EQ(
          errorKind(expectError<NotePrivacyError>([&] { (void)access_->addAttachments(edited, note.id, c.guard); })),
          NotePrivacyError::Kind::attachmentTooLarge);
    } else {
      EXPECT_EQ(errorKind(expectError<AttachmentSourceGuard::Failure>(
                    [&] { (void)access_->addAttachments(edited, note.id, c.guard); })),
                AttachmentSourceGuard::Failure::Kind::changed);
    }
    EXPECT_EQ(*store_.note(note.id), note);
  }
  EXPECT_EQ(access_->addAttachments(edited, note.id, good), std::vector<std::string>{"pic 2.png"});
  EXPECT_EQ(read(note.id, "pic.png"), source) << "the source is only checked";
}

TEST_F(LockedNoteAttachmentTests, ReadsVerifyTheSealedFileAndItsPlace) {
  const std::string photo(5000, 'x');
  const Note note =
      makeLocked("Read\n![](photo.png)\n![](other.png)\n", {{"photo.png", photo}, {"other.png", "other bytes"}});
  const LockedNotePayload payload = payloadOf(note.id);

  EXPECT_EQ(access_->attachmentData("photo.png", note.id, photo.size()).size(), photo.size());
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>(
                [&] { (void)access_->attachmentData("photo.png", note.id, photo.size() - 1); })),
            NotePrivacyError::Kind::attachmentTooLarge);
  try {
    (void)access_->attachmentSize("missing.png", note.id);
    ADD_FAILURE() << "found a missing attachment";
  } catch (const NotePrivacyError& error) {
    EXPECT_EQ(error, NotePrivacyError(NotePrivacyError::Kind::attachmentMissing, "missing.png"));
  }

  const std::filesystem::path output = directory_.path() / "out.png";
  access_->decryptAttachment("PHOTO.png", note.id, output);
  EXPECT_EQ(testing::readWholeFile(output), photo);
  EXPECT_EQ(std::filesystem::status(output).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the plain copy is readable by its owner only";

  // Another attachment's sealed bytes in photo's place do not open there.
  const std::filesystem::path sealedPhoto = folderOf(note.id) / payload.attachments.at("photo.png");
  std::filesystem::copy_file(folderOf(note.id) / payload.attachments.at("other.png"), sealedPhoto,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { access_->decryptAttachment("photo.png", note.id, output); })),
            CryptoError::Kind::tampered);
  EXPECT_EQ(testing::readWholeFile(output), photo) << "a failed read leaves the output as it was";

  std::filesystem::resize_file(sealedPhoto, 50);
  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { (void)access_->attachmentSize("photo.png", note.id); })),
            CryptoError::Kind::truncated);
  std::filesystem::remove(sealedPhoto);
  EXPECT_EQ(
      errorKind(expectError<NotePrivacyError>([&] { (void)access_->attachmentData("photo.png", note.id, 1 << 20); })),
      NotePrivacyError::Kind::attachmentMissing);
}

}  // namespace
}  // namespace ravo
