#include <gtest/gtest.h>

#include "TestLibrary.h"
#include "TestSupport/TestNetwork.h"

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
      {{"attachments", "add-url", note, "--url", "https://127.0.0.2/x"},
       "",
       false,
       1,
       "Error: Refusing to fetch a local or private network address\n"},
      {{"attachments", "add-url", note, "--url", "http://files.example/photo.png"},
       "",
       false,
       64,
       "Error: Only https:// URLs are supported\n"},
      {{"attachments", "add-url", note, "--url", "files.example/photo.png"},
       "",
       false,
       1,
       "Error: Invalid URL: files.example/photo.png\n"},
      {{"attachments", "add-url", note, "--url", "https://files.example/" + std::string(2048, 'a')},
       "",
       false,
       1,
       "Error: The URL is longer than 2048 bytes (in its encoded form)\n"},
      {{"attachments", "add-url", "--title", "Nothing like it", "--url", "https://files.example/photo.png"},
       "",
       false,
       1,
       "Error: No active note has the title Nothing like it. Trashed and archived notes can only be named by ID.\n"},
      {{"attachments", "delete", note}, "", false, 64, "Error: --filename is required\n"},
  };
  testing::TestNetwork network;
  library.fetcher = network.fetcher();
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.words));
    CommandResult result = library.run(row.words, row.input, row.stdinIsTTY);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
  }
  EXPECT_EQ(network.connections(), 0);
}

TEST_F(AttachmentCommands, AddURLDownloadsIntoTheNote) {
  testing::TestNetwork network;
  library.fetcher = network.fetcher();
  CommandResult added = library.run({"attachments", "add-url", note, "--url", "https://files.example/photo.png"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "");
  CommandResult named = library.run({"attachments", "add-url", note, "--url", " https://files.example/named\n"});
  ASSERT_EQ(named.status, 0) << named.err;
  CommandResult given =
      library.run({"attachments", "add-url", note, "-u", "https://files.example/photo.png", "-f", "scan.png"});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(library.run({"attachments", note}).out, "photo.png\t7\nreport.pdf\t4\nscan.png\t7\n");
  EXPECT_EQ(library.run({"attachments", "save", note, "-f", "scan.png"}).out, "PNGDATA");

  CommandResult missing = library.run({"attachments", "add-url", note, "-u", "https://files.example/gone.png"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: Could not fetch the URL (HTTP 404)\n");
  EXPECT_EQ(library.run({"attachments", note}).out, "photo.png\t7\nreport.pdf\t4\nscan.png\t7\n");
}

}  // namespace
}  // namespace ravo
