#include <gtest/gtest.h>

#include <fstream>

#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Export/ExportError.h"
#include "RavoNotesCore/Export/NoteExport.h"
#include "RavoNotesCore/Store/NoteImporter.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::dateAt;

Note noteWith(std::string text, std::string title = "Trip", std::string id = "0001") {
  Note note;
  note.id = std::move(id);
  note.text = std::move(text);
  note.title = std::move(title);
  note.createdAt = dateAt(1'706'691'907'250);  // 2024-01-31 09:05:07.250 UTC
  note.modifiedAt = dateAt(1'706'695'507'999);
  return note;
}

// Every file below `folder`, by relative path, with its bytes. (Folders are
// left out: a checkout keeps no empty folder.)
std::map<std::string, std::string> listing(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_directory()) continue;
    out[std::filesystem::relative(entry.path(), folder).generic_string()] = ravo::testing::readText(entry.path());
  }
  return out;
}

std::filesystem::path goldenFolder(const std::string& name) {
  const char* source = std::getenv("RAVONOTES_SOURCE_DIR");
  std::filesystem::path folder = source ? std::filesystem::path(source) / "tests/RavoNotesCore/Export/golden"
                                        : std::filesystem::path(__FILE__).parent_path() / "golden";
  return folder / name;
}

// Writes the tree and compares it byte for byte with the golden folder.
void expectMatchesGolden(const FileNode& tree, const std::string& name) {
  ravo::testing::TemporaryDirectory out("ravo-export");
  writeFileTree(tree, out.path() / "out");
  if (std::getenv("RAVONOTES_UPDATE_GOLDEN")) {
    std::filesystem::remove_all(goldenFolder(name));
    writeFileTree(tree, goldenFolder(name));
  }
  EXPECT_EQ(listing(out.path() / "out"), listing(goldenFolder(name)));
}

TEST(BundleTextTest, RewritesDestinationsOnly) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"![](Caf%C3%A9%20menu.pdf)", "![](assets/Caf%C3%A9%20menu.pdf)"},
      {"[f](a-b_c~d.1.txt)<!-- {\"embed\":\"true\"} -->", "[f](assets/a-b_c~d.1.txt)<!-- {\"embed\":\"true\"} -->"},
      {"\xEF\xBB\xBF![x](p.png)", "\xEF\xBB\xBF![x](assets/p.png)"},
      {"![](a.png) and ![](bb.png)", "![](assets/a.png) and ![](assets/bb.png)"},
      {"one ![](a.png)\r\ntwo ![](b.png)\r\n", "one ![](assets/a.png)\r\ntwo ![](assets/b.png)\r\n"},
      {"no links\n", "no links\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(NoteExport::bundleText(row.text), row.expected);
  }
}

TEST(TextBundleTest, InfoJsonAndLayout) {
  Note note = noteWith("Trip\nno links");
  EXPECT_EQ(NoteExport::infoJSON(note),
            R"({"creationDate":"2024-01-31T09:05:07Z","creatorIdentifier":"com.quartzfieldhen.quendrel",)"
            R"("modificationDate":"2024-01-31T10:05:07Z","transient":false,"type":"net.daringfireball.markdown",)"
            R"("version":2})");
  FileNode with = NoteExport::textBundle(note, true, [](const std::string&) { return std::nullopt; });
  ASSERT_NE(with.child("assets"), nullptr);
  EXPECT_TRUE(with.child("assets")->entries.empty());
  FileNode without = NoteExport::textBundle(note, false, nullptr);
  EXPECT_EQ(without.entries.size(), 2u);
  note.isLocked = true;
  EXPECT_THROW((void)NoteExport::textBundle(note, false, nullptr), StoreError);
}

TEST(TextBundleTest, AsksOnceForATwiceLinkedFileAndReportsMissingOnes) {
  ravo::testing::TemporaryDirectory files("ravo-export");
  ravo::testing::writeText(files.path() / "map 1.png", "PNG");
  int asked = 0;
  auto locate = [&](const std::string& name) -> std::optional<std::filesystem::path> {
    ++asked;
    if (name == "map 1.png") return files.path() / name;
    return std::nullopt;
  };
  FileNode bundle = NoteExport::textBundle(noteWith("![](map%201.png)\n![](map%201.png)"), true, locate);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(bundle.child("text.md")->contents, "![](assets/map%201.png)\n![](assets/map%201.png)");
  EXPECT_EQ(bundle.child("assets")->child("map 1.png")->contents, "PNG");
  try {
    (void)NoteExport::textBundle(noteWith("![](gone.png)"), true, locate);
    FAIL();
  } catch (const ExportError& error) {
    EXPECT_EQ(error.code(), 260);
    EXPECT_EQ(error.description(), "An attachment is missing: gone.png");
  }
}

TEST(TextBundleTest, NamesThatAreNoPlainFileNameNeverReachTheLocator) {
  for (std::string link : {"..%2Fsecret.txt", "%2E%2E", ".hidden", "a%2Fb.png", "x%00y.png"}) {
    SCOPED_TRACE(link);
    bool asked = false;
    auto locate = [&](const std::string&) -> std::optional<std::filesystem::path> {
      asked = true;
      return std::nullopt;
    };
    try {
      (void)NoteExport::textBundle(noteWith("![](" + link + ")"), true, locate);
    } catch (const ExportError& error) {
      EXPECT_EQ(error.kind, ExportError::Kind::missingAttachment);
    }
    EXPECT_FALSE(asked);
  }
}

TEST(FileTreeTest, RefusesEntryNamesThatLeaveTheFolder) {
  ravo::testing::TemporaryDirectory out("ravo-export");
  for (const std::string& name : std::vector<std::string>{"..", ".", "a/b", std::string("a\0b", 3), ""}) {
    SCOPED_TRACE(name);
    FileNode tree = FileNode::directory();
    tree.add(name, FileNode::file("x"));
    EXPECT_THROW(writeFileTree(tree, out.path() / "target"), ExportError);
  }
  EXPECT_FALSE(std::filesystem::exists(out.path() / "a"));
  EXPECT_FALSE(std::filesystem::exists(out.path() / "b"));
}

TEST(ExportNamesTest, FilenamesFromTitles) {
  struct Row {
    std::string title;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"a/b:c\\d", "a-b-c-d"}, {" . . ", "Untitled"},     {std::string(120, 'x'), std::string(100, 'x')},
      {"..", "Untitled"},      {"tab\there", "tab-here"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    EXPECT_EQ(NoteExport::filename(row.title), row.expected);
  }
}

TEST(ExportNamesTest, LongWideTitlesStayWithinTheByteLimit) {
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xF0\x9F\x98\x80";  // 100 four-byte graphemes
  std::string name = NoteExport::filename(wide);
  EXPECT_LE(name.size(), NoteExport::nameBytes);
  EXPECT_EQ(name.size() % 4, 0u);
  EXPECT_LE((name + " (99).textbundle").size(), 255u);
}

TEST(BatchExportTest, NamesAreUniqueIgnoringCaseInIdOrder) {
  NoteExport::BatchRequest request;
  request.notes = {noteWith("Plan", "Plan", "03"), noteWith("Plan", "Plan", "01"), noteWith("plan", "plan", "04"),
                   noteWith("Plan", "Plan", "02")};
  std::map<std::string, std::string> paths;
  FileNode tree = NoteExport::batch(request, &paths);
  EXPECT_EQ(paths, (std::map<std::string, std::string>{
                       {"01", "Plan.md"}, {"02", "Plan (2).md"}, {"03", "Plan (3).md"}, {"04", "plan (4).md"}}));
  request.fileExtension = "MD";
  try {
    (void)NoteExport::batch(request);
    FAIL();
  } catch (const ExportError& error) {
    EXPECT_EQ(error.code(), 514);
  }
  request.fileExtension = "docx";
  EXPECT_NE(NoteExport::batch(request).child("Plan.docx"), nullptr);
}

TEST(BatchExportTest, FoldersFollowTagsBelowTheRoot) {
  NoteExport::BatchRequest request;
  request.tagRoot = "projects";
  request.notes = {noteWith("A #projects/alpha #projects/beta/x", "A", "01"),
                   noteWith("B #projects/b #projects/a", "B", "02"),
                   noteWith("C", "C", "03"),
                   noteWith("D #other", "D", "04"),
                   noteWith("E #Projects/alpha", "E", "05"),
                   noteWith("F #projects/x:y", "F", "06")};
  std::map<std::string, std::string> paths;
  (void)NoteExport::batch(request, &paths);
  EXPECT_EQ(paths, (std::map<std::string, std::string>{{"01", "projects/beta/x/A.md"},
                                                       {"02", "projects/a/B.md"},
                                                       {"03", "projects/C.md"},
                                                       {"04", "projects/D.md"},
                                                       {"05", "Projects (2)/alpha/E.md"},
                                                       {"06", "projects/x-y/F.md"}}));
}

TEST(BatchExportTest, LockedNoteStopsTheBatchKeepingEarlierPaths) {
  NoteExport::BatchRequest request;
  Note locked = noteWith("L", "L", "02");
  locked.isLocked = true;
  request.notes = {noteWith("A", "A", "01"), locked, noteWith("C", "C", "03")};
  std::map<std::string, std::string> paths;
  EXPECT_THROW((void)NoteExport::batch(request, &paths), StoreError);
  EXPECT_EQ(paths, (std::map<std::string, std::string>{{"01", "A.md"}}));
}

TEST(BatchExportTest, EmbedsSmallImagesAndRefusesLinksAndOverBudget) {
  ravo::testing::TemporaryDirectory files("ravo-export");
  ravo::testing::writeText(files.path() / "p.png", "abc");
  ravo::testing::writeText(files.path() / "d.pdf", "pdf");
  std::filesystem::create_symlink(files.path() / "p.png", files.path() / "link.png");
  NoteExport::BatchRequest request;
  request.options.includeAttachments = true;
  request.options.embedImages = true;
  request.attachmentURL = [&](const std::string&, const std::string& name) {
    return std::optional<std::filesystem::path>(files.path() / name);
  };
  request.notes = {noteWith("Trip\n![](p.png)\n[d](d.pdf)<!-- {\"embed\":\"true\"} -->")};
  FileNode tree = NoteExport::batch(request);
  EXPECT_EQ(tree.child("Trip.md")->contents,
            "Trip\n![](data:image/png;base64,YWJj)\n[d](Trip.assets/d.pdf)<!-- {\"embed\":\"true\"} -->");
  ASSERT_NE(tree.child("Trip.assets"), nullptr);
  EXPECT_EQ(tree.child("Trip.assets")->entries.size(), 1u);

  request.notes = {noteWith("![](link.png)")};
  try {
    (void)NoteExport::batch(request);
    FAIL();
  } catch (const ExportError& error) {
    EXPECT_EQ(error.code(), 262);
  }
}

TEST(BatchExportTest, HtmlWithoutAttachmentsPointsImagesIntoAssets) {
  NoteExport::BatchRequest request;
  request.fileExtension = "html";
  request.notes = {noteWith("Trip\n![](a%20b.png)\n[f](f.pdf)<!-- {\"embed\":\"true\"} -->")};
  FileNode tree = NoteExport::batch(request);
  EXPECT_EQ(tree.child("Trip.html")->contents,
            "Trip\n![](Trip.assets/a%20b.png)\n[f](f.pdf)<!-- {\"embed\":\"true\"} -->");
  EXPECT_EQ(tree.entries.size(), 1u);
}

// A small library, exported through the store's attachment lookup.
class ExportGoldenTest : public testing::StoreTest {
 protected:
  Note importAt(std::string text, std::int64_t ms, std::vector<ImportedAttachment> files = {}) {
    ImportedNoteDraft draft;
    draft.text = std::move(text);
    draft.createdAt = dateAt(ms);
    draft.modifiedAt = dateAt(ms + 61'500);
    draft.attachments = std::move(files);
    return NoteImporter(store_).importNote(draft, std::nullopt);
  }
};

TEST_F(ExportGoldenTest, TextBundleAndBatchMatchGoldenFiles) {
  Note trip = importAt(
      "# Trip\nOur route: ![](map%201.png)\n[Tickets.pdf](Tickets.pdf)<!-- {\"embed\":\"true\"} "
      "-->\n![](map%201.png)\n#projects/travel",
      1'706'691'907'250,
      {ImportedAttachment{"map 1.png", "PNG-BYTES", std::nullopt},
       ImportedAttachment{"Tickets.pdf", "%PDF-1.4 tickets", std::nullopt}});
  importAt("Plan\nfirst draft\n#projects", 1'706'700'000'000);
  importAt("Plan\nsecond draft, Café\n#projects/travel", 1'706'800'000'000);
  importAt("Loose ends: a/b\nnothing tagged", 1'706'900'000'000);

  AttachmentStore attachments(paths_, database_);
  FileNode bundle = NoteExport::textBundle(*store_.note(trip.id), attachments);
  FileNode wrapper = FileNode::directory();
  wrapper.add("Trip.textbundle", std::move(bundle));
  expectMatchesGolden(wrapper, "textbundle");

  for (auto format : {NoteExport::BatchFormat::markdown, NoteExport::BatchFormat::textBundle}) {
    SCOPED_TRACE(static_cast<int>(format));
    NoteExport::BatchRequest request;
    request.notes = store_.allNotes(NoteLocation::notes);
    request.format = format;
    request.tagRoot = "projects";
    request.options.includeAttachments = true;
    request.attachmentURL = [&](const std::string& noteId, const std::string& name) {
      return attachments.url(name, noteId);
    };
    expectMatchesGolden(NoteExport::batch(request),
                        format == NoteExport::BatchFormat::markdown ? "batch-markdown" : "batch-textbundle");
  }
}

}  // namespace
}  // namespace ravo
