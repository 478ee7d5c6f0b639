// The open policy on files of each kind, judged by the system's MIME database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RavoNotes/EditorHost/AttachmentOpenPolicy.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

using ravo::testing::TemporaryDirectory;
using ravo::testing::writeText;

const char* name(OpenDisposition disposition) {
  switch (disposition) {
    case OpenDisposition::open:
      return "open";
    case OpenDisposition::quickLook:
      return "quickLook";
    case OpenDisposition::refuse:
      return "refuse";
  }
  return "?";
}

TEST(AttachmentOpenPolicy, DocumentsOpenMarkupPreviewsAndProgramsAreRefused) {
  TemporaryDirectory folder{"ravo-open-policy"};
  const std::string zip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
  const std::string padding(1100, 'a');
  struct Case {
    std::string file;
    std::string content;
    bool executable;
    OpenDisposition expected;
  };
  const Case cases[] = {
      {"report.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", false, OpenDisposition::open},
      {"photo.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), false, OpenDisposition::open},
      {"song.mp3", std::string("ID3\x03\x00\x00\x00\x00\x00\x21", 10), false, OpenDisposition::open},
      {"letter.docx", zip, false, OpenDisposition::open},
      {"bundle.zip", zip, false, OpenDisposition::open},
      {"notes.txt", "Just words, no tags at all: 3 < 4 and a > b.", false, OpenDisposition::open},
      {"notes.md", "# Title\n\nText with <div> in it.", false, OpenDisposition::quickLook},
      {"late.md", padding + "<div>", false, OpenDisposition::open},
      {"bom.txt", "\xEF\xBB\xBFplain after a UTF-8 mark", false, OpenDisposition::open},
      {"utf16.txt", std::string("\xFF\xFEh\0i\0", 6), false, OpenDisposition::quickLook},
      {"nul.txt", std::string("text\0more", 9), false, OpenDisposition::quickLook},
      {"empty.txt", "", false, OpenDisposition::open},
      {"page.html", "<!doctype html><p>hi", false, OpenDisposition::quickLook},
      {"icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false, OpenDisposition::quickLook},
      {"feed.rss", "plain words", false, OpenDisposition::quickLook},
      {"style.xslt", "plain words", false, OpenDisposition::quickLook},
      {"run.sh", "#!/bin/sh\necho hi\n", false, OpenDisposition::refuse},
      {"markup.sh", "#!/bin/sh\necho '<b>hi</b>'\n", false, OpenDisposition::quickLook},
      {"run2.sh", "#!/bin/sh\necho hi\n", true, OpenDisposition::refuse},
      {"tool.pdf", "%PDF-1.4\n", true, OpenDisposition::refuse},
      {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", false, OpenDisposition::refuse},
      {"code.py", "print('hi')\n", false, OpenDisposition::refuse},
      {"data.qqqz", std::string("\x01\x02\x03\x04\x05", 5), false, OpenDisposition::refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = folder / c.file;
    writeText(path, c.content);
    std::filesystem::permissions(path,
                                 c.executable
                                     ? std::filesystem::perms::owner_all
                                     : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    EXPECT_STREQ(name(AttachmentOpenPolicy::openDisposition(path)), name(c.expected));
  }

  SCOPED_TRACE("folders, links and missing files");
  std::filesystem::create_directory(folder / "Folder.app");
  std::filesystem::create_symlink(folder / "report.pdf", folder / "link.pdf");
  for (const char* refused : {"Folder.app", "link.pdf", "missing.pdf"}) {
    EXPECT_STREQ(name(AttachmentOpenPolicy::openDisposition(folder / refused)), "refuse") << refused;
  }
  EXPECT_TRUE(AttachmentOpenPolicy::looksLikeMarkup(folder / "missing.txt"));
}

}  // namespace
}  // namespace ravo::app
