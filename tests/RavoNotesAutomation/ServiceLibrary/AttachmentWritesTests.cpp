#include <gtest/gtest.h>

#include "RavoNotesAutomation/Service/AttachmentWrites.h"
#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::expectError;

class AttachmentWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const AppPaths paths(folder.path() / "library");
    paths.createDirectories();
    (void)AppDatabase(paths.database());
    library = AutomationLibrary::open(paths.root().string(), {}, AppPaths(folder.path() / "production"));
    attachments.emplace(library->paths, library->database);
    Note note;
    note.id = "n1";
    note.text = "Title\nbody\n\n#tag\n";
    note.title = "Title";
    note.titleKey = TitleKey::make(note.title);
    note.createdAt = note.modifiedAt = std::chrono::system_clock::now();
    library->database.pool()->write([&](Database& db) { records::insert(db, note); });
  }
  AutomationService service(std::int64_t limit = AutomationContext::defaultMaxAttachmentBytes) {
    AutomationContext context = AutomationContext::isolated(std::chrono::system_clock::now());
    context.maxAttachmentBytes = limit;
    const AttachmentStore* store = &*attachments;
    return AutomationService(library->database, library->store, context, NoteScope::unrestricted(),
                             [store](const std::string& name, const std::string& id, Database& db) {
                               return store->url(name, id, db).has_value();
                             });
  }
  std::string text() {
    return library->database.pool()->read(
        [](Database& db) { return *db.fetchValue<std::string>("SELECT text FROM note WHERE id = 'n1'"); });
  }
  void changeElsewhere(const std::string& newText) {
    const auto revision = library->database.pool()->read(
        [](Database& db) { return *db.fetchValue<std::int64_t>("SELECT revision FROM note WHERE id = 'n1'"); });
    (void)library->store->updateText({"n1", newText, revision, std::chrono::system_clock::now(), false}, nullptr);
  }
  std::filesystem::path fileOf(const std::string& name) { return library->paths.attachments() / "n1" / name; }

  testing::TemporaryDirectory folder;
  std::optional<AutomationLibrary> library;
  std::optional<AttachmentStore> attachments;
};

TEST_F(AttachmentWritesTest, AddsTheFileAndItsLinkAboveTrailingTags) {
  auto svc = service();
  const MutationResult result =
      addAttachment(svc, *attachments, NoteSelector::byId("n1"), "PNGDATA", "photo.png", false, TagPosition::bottom);
  EXPECT_EQ(text(), "Title\nbody\n![](photo.png)\n\n#tag\n");
  EXPECT_EQ(result.after.attachments, std::vector<std::string>{"photo.png"});
  const auto files = attachmentSizes(svc, *attachments, NoteSelector::byId("n1"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size, 7u);
  EXPECT_EQ(attachmentFile(svc, *attachments, NoteSelector::byId("n1"), "PHOTO.PNG").name, "photo.png");
}

TEST_F(AttachmentWritesTest, ARetryLinksTheFileStoredOnce) {
  auto svc = service();
  svc.beforeCommit = [&](int attempt) {
    if (attempt == 0) changeElsewhere("Title\nedited elsewhere\n");
  };
  (void)addAttachment(svc, *attachments, NoteSelector::byId("n1"), "x", "a.png", false, TagPosition::bottom);
  EXPECT_EQ(text(), "Title\nedited elsewhere\n![](a.png)\n");
  EXPECT_FALSE(std::filesystem::exists(fileOf("a 2.png")));
}

TEST_F(AttachmentWritesTest, AFailedWriteRemovesTheStoredFile) {
  auto svc = service();
  svc.beforeCommit = [](int) { throw AutomationError(ErrorCode::internal, "refused by a test"); };
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)addAttachment(svc, *attachments, NoteSelector::byId("n1"), "x", "a.png", false,
                                  TagPosition::bottom);
            }).message,
            "refused by a test");
  EXPECT_FALSE(std::filesystem::exists(fileOf("a.png")));
  EXPECT_EQ(text(), "Title\nbody\n\n#tag\n");
}

TEST_F(AttachmentWritesTest, InputChecks) {
  auto svc = service(4);
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)addAttachment(svc, *attachments, NoteSelector::byId("n1"), "12345", "a.png", false,
                                  TagPosition::bottom);
            }),
            AutomationError(ErrorCode::usage, "Attachment is larger than 4 bytes"));
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)addAttachment(svc, *attachments, NoteSelector::byId("n1"), "1", " .. ", false, TagPosition::bottom);
            }),
            AutomationError(ErrorCode::usage, "Invalid filename:  .. "));
  EXPECT_EQ(describeByteLimit(104857600), "100 MB");
  EXPECT_EQ(describeByteLimit(1048577), "1048577 bytes");
  EXPECT_EQ(sanitizedFilename(std::string("C:\\docs\\report.pdf")), "report.pdf");
  EXPECT_EQ(sanitizedFilename(std::string("\x01\x02")), std::nullopt);
}

// The bytes a user deleted go with the link; other attachments stay.
TEST_F(AttachmentWritesTest, DeletingRemovesTheLinksAndTheFile) {
  auto svc = service();
  (void)addAttachment(svc, *attachments, NoteSelector::byId("n1"), "x", "Photo.png", false, TagPosition::bottom);
  (void)addAttachment(svc, *attachments, NoteSelector::byId("n1"), "y", "kept.png", false, TagPosition::bottom);
  (void)deleteAttachment(svc, *attachments, NoteSelector::byId("n1"), "photo.PNG", false);
  EXPECT_EQ(text(), "Title\nbody\n![](kept.png)\n\n#tag\n");
  EXPECT_FALSE(std::filesystem::exists(fileOf("Photo.png")));
  EXPECT_TRUE(std::filesystem::exists(fileOf("kept.png")));
  EXPECT_EQ(expectError<AutomationError>(
                [&] { (void)deleteAttachment(svc, *attachments, NoteSelector::byId("n1"), "photo.png", false); }),
            AutomationError(ErrorCode::attachmentNotFound, "Attachment not found: photo.png"));
}

}  // namespace
}  // namespace ravo
