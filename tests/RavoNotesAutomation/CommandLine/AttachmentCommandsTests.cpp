#include <gtest/gtest.h>

#include "TestLibrary.h"

namespace ravo {
namespace {

using testing::CommandResult;

class AttachmentCommands : public ::testing::Test {
 protected:
  void SetUp() override { note = library.addNote("# Scans\nBody\n"); }

  testing::TestLibrary library;
  std::string note;
};

TEST_F(AttachmentCommands, AddListSaveAndDelete) {
  CommandResult added = library.run({"attachments", "add", note, "--filename", "Photo.png"}, "PNGDATA");
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "");
  EXPECT_NE(library.run({"cat", note}).out.find("Photo.png"), std::string::npos);
  EXPECT_EQ(library.run({"attachments", note}).out, "Photo.png\t7\n");
  EXPECT_EQ(library.run({"attachments", "list", note, "--fields", "size,filename", "--format", "csv"}).out,
            "size,filename\n7,Photo.png\n");
  CommandResult saved = library.run({"attachments", "save", note, "-f", "photo.PNG"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "PNGDATA");
  CommandResult deleted = library.run({"attachments", "delete", note, "-f", "Photo.png"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(library.run({"attachments", note, "--format", "json"}).out, "[]\n");
  CommandResult missing = library.run({"attachments", "save", note, "-f", "Photo.png"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: Attachment not found: Photo.png\n");
}

TEST_F(AttachmentCommands, RefusalsBeforeTheLibrary) {
  struct Row {
    std::vector<std::string> words;
    std::string input;
    bool stdinIsTTY;
    int status;
    std::string err;
  };
  const std::vector<Row> rows = {
      {{"attachments", "add", note, "-f", "  "}, "x", false, 64, "Error: --filename is required\n"},
      {{"attachments", "add", note, "-f", "a.txt"},
       "",
       true,
       64,
       "Error: Attachment data is read from stdin; pipe a file in\n"},
      {{"attachments", "add", note, "-f", "a.txt"}, "", false, 64, "Error: Attachment data is empty\n"},
      {{"attachments", "add", note, "-f", "..."}, "x", false, 64, "Error: Invalid filename: ...\n"},
      {{"attachments", "add-url", note}, "", false, 64, "Error: --url is required\n"},
      {{"attachments", "add-url", note, "--url", "https://example.com/a.png"},
       "",
       false,
       1,
       "Error: Downloading attachments is not available in this build yet; save the file and use 'ravonotes "
       "attachments add'\n"},
      {{"attachments", "delete", note}, "", false, 64, "Error: --filename is required\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.words));
    CommandResult result = library.run(row.words, row.input, row.stdinIsTTY);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
  }
}

}  // namespace
}  // namespace ravo
