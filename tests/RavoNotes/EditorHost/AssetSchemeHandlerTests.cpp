#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "RavoNotes/EditorHost/AssetSchemeHandler.h"
#include "TestSupport/LibraryBuilder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

using ravo::testing::TemporaryDirectory;
using ravo::testing::writeText;

class AssetSchemeHandlerTest : public ::testing::Test {
 protected:
  AssetSchemeHandlerTest() {
    writeText(folder / "Editor/index.html", "<!doctype html>");
    writeText(folder / "Editor/editor.js", "let a = 1;");
    writeText(folder / "Editor/fonts/Text.WOFF2", "font");
    writeText(folder / "Editor/blob.bin", "bytes");
    writeText(folder / "Info.plist", "secret");
    std::filesystem::create_symlink(folder / "Info.plist", folder / "Editor/escape.js");
  }

  TemporaryDirectory folder{"ravo-assets"};
};

TEST_F(AssetSchemeHandlerTest, ServesPageFilesWithTheirTypesAndRefusesEverythingOutsideTheFolder) {
  AssetSchemeHandler handler(folder / "Editor/./");
  struct Case {
    std::string url;
    int status;
    std::string contentType;
    std::string body;
  };
  const Case cases[] = {
      {"quendrel-asset://editor/", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"quendrel-asset://editor", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"quendrel-asset://EDITOR/editor.js", 200, "text/javascript; charset=utf-8", "let a = 1;"},
      {"QUENDREL-ASSET://editor/editor.js?v=2", 200, "text/javascript; charset=utf-8", "let a = 1;"},
      {"quendrel-asset://editor///editor.js", 200, "text/javascript; charset=utf-8", "let a = 1;"},
      {"quendrel-asset://editor/fonts/Text.WOFF2", 200, "font/woff2", "font"},
      {"quendrel-asset://editor/blob.bin", 200, "application/octet-stream", "bytes"},
      {"quendrel-asset://editor/../Info.plist", 404, "text/plain; charset=utf-8", ""},
      {"quendrel-asset://editor/%2e%2e/Info.plist", 404, "text/plain; charset=utf-8", ""},
      {"quendrel-asset://editor/fonts/..%2F..%2FInfo.plist", 404, "text/plain; charset=utf-8", ""},
      {"quendrel-asset://editor/escape.js", 404, "text/plain; charset=utf-8", ""},
      {"quendrel-asset://editor//", 404, "text/plain; charset=utf-8", ""},
      {"quendrel-asset://editor/fonts", 404, "text/plain; charset=utf-8", ""},
      {"quendrel-asset://editor/missing.js", 404, "text/plain; charset=utf-8", ""},
      {"quendrel-asset://editor/bad%zzescape", 404, "text/plain; charset=utf-8", ""},
      {"https://editor/index.html", 404, "text/plain; charset=utf-8", ""},
      {"not a url", 404, "text/plain; charset=utf-8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    AssetResponse answer = handler.response(c.url, "GET");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.headers["Content-Type"], c.contentType);
    EXPECT_EQ(answer.headers["Content-Length"], std::to_string(c.body.size()));
    EXPECT_EQ(answer.body.value_or(""), c.body);
    EXPECT_EQ(answer.body.has_value(), c.status == 200);
    EXPECT_EQ(answer.headers["Access-Control-Allow-Origin"], "*");
    EXPECT_EQ(answer.headers["Cache-Control"], "no-cache");
    EXPECT_EQ(answer.headers["Content-Security-Policy"],
              "default-src 'self' quendrel-asset:; style-src 'self' 'unsafe-inline' quendrel-asset:; img-src "
              "'self' quendrel-asset: data: blob:");
  }
}

TEST_F(AssetSchemeHandlerTest, HeadGivesTheLengthWithoutTheBodyAndOtherMethodsAreAnsweredLikeGet) {
  AssetSchemeHandler handler(folder / "Editor");
  AssetResponse head = handler.response("quendrel-asset://editor/editor.js", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["Content-Length"], "10");
  EXPECT_FALSE(head.body.has_value());
  AssetResponse lower = handler.response("quendrel-asset://editor/editor.js", "head");
  EXPECT_EQ(lower.body.value_or(""), "let a = 1;");
}

TEST_F(AssetSchemeHandlerTest, AMissingRootServesNothing) {
  AssetSchemeHandler handler(folder / "Nowhere");
  EXPECT_EQ(handler.response("quendrel-asset://editor/index.html", "GET").status, 404);
}

// A library with one unlocked note holding attachments and one locked note.
class AttachmentSchemeTest : public ::testing::Test {
 protected:
  struct FakeLocked : LockedAttachmentProvider {
    std::string lockedId;
    std::map<std::string, std::string> files;
    std::vector<bool> iconsAsked;
    bool isLocked(const std::string& noteId) const override { return noteId == lockedId; }
    void data(const std::string& noteId, const std::string& filename, BytesCompletion done) override {
      auto found = files.find(filename);
      done(noteId == lockedId && found != files.end() ? std::optional(found->second) : std::nullopt);
    }
    void thumbnail(const std::string&, const std::string& filename, bool icon, BytesCompletion done) override {
      iconsAsked.push_back(icon);
      done(files.count(filename) ? std::optional<std::string>("locked-png") : std::nullopt);
    }
  };
  struct FakeThumbnails : ThumbnailProvider {
    std::vector<std::pair<std::filesystem::path, bool>> asked;
    void png(const std::filesystem::path& file, const std::string&, bool icon, BytesCompletion done) override {
      asked.emplace_back(file, icon);
      done(std::string(icon ? "icon-png" : "preview-png"));
    }
  };

  AttachmentSchemeTest() {
    writeText(folder / "Editor/index.html", "<!doctype html>");
    noteId = library.addNote("# Files");
    lockedId = library.addNote("# Locked", {.locked = true});
    AttachmentStore store(library.paths(), library.database());
    for (const char* name : {"a.png", "page.html", "script.js", "image.svg", "notes.py", "data.qqqz", "paper.pdf",
                             "list.csv", "run.sh", "Info.desktop"}) {
      EXPECT_EQ(store.add(std::string("bytes of ") + name, name, noteId), name);
    }
    using namespace std::chrono;
    std::filesystem::last_write_time(
        library.paths().attachments() / noteId / "a.png",
        file_clock::from_sys(sys_days{year{2024} / 1 / 2} + hours{3} + minutes{4} + seconds{5}));
    locked->lockedId = lockedId;
    locked->files["secret.png"] = "decrypted";
  }

  AssetSchemeHandler handler() {
    return AssetSchemeHandler(folder / "Editor", AssetSources{AttachmentStore(library.paths(), library.database()),
                                                              thumbnails, locked, nullptr, nullptr});
  }

  std::string url(const std::string& host, const std::string& id, const std::string& name) {
    return "quendrel-asset://" + host + "/" + id + "/" + name;
  }

  static AssetResponse started(const AssetSchemeHandler& handler, const std::string& url,
                               const std::string& method = "GET") {
    std::optional<AssetResponse> answer;
    handler.start(url, method, [&](AssetResponse response) { answer = std::move(response); });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(AssetResponse{});
  }

  TemporaryDirectory folder{"ravo-assets"};
  ravo::testing::LibraryBuilder library{Date(std::chrono::seconds(1'700'000'000))};
  std::string noteId;
  std::string lockedId;
  std::shared_ptr<FakeLocked> locked = std::make_shared<FakeLocked>();
  std::shared_ptr<FakeThumbnails> thumbnails = std::make_shared<FakeThumbnails>();
};

TEST_F(AttachmentSchemeTest, AttachmentsAreServedInTheirFolderWithTypesThatNeverRunScript) {
  AssetSchemeHandler assets = handler();
  struct Case {
    std::string url;
    int status;
    std::string contentType;
  };
  const std::string upper = [&] {
    std::string id = noteId;
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
  }();
  const Case cases[] = {
      {url("attachment", noteId, "a.png"), 200, "image/png"},
      {url("ATTACHMENT", noteId, "a.png"), 200, "image/png"},
      {url("attachment", noteId, "page.html"), 200, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "script.js"), 200, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "image.svg"), 200, "image/svg+xml"},
      {url("attachment", noteId, "notes.py"), 200, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "run.sh"), 200, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "Info.desktop"), 200, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "list.csv"), 200, "text/csv"},
      {url("attachment", noteId, "paper.pdf"), 200, "application/pdf"},
      {url("attachment", noteId, "data.qqqz"), 200, "application/octet-stream"},
      {url("attachment", noteId, "a.png?x=1"), 200, "image/png"},
      {url("attachment", noteId, "a%2Fb.png"), 404, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "a.png/"), 404, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "..%2F..%2Fdatabase.sqlite"), 404, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "missing.png"), 404, "text/plain; charset=utf-8"},
      {url("attachment", noteId, "a.png%00.txt"), 404, "text/plain; charset=utf-8"},
      {url("attachment", upper, "a.png"), 404, "text/plain; charset=utf-8"},
      {url("attachment", "n1", "a.png"), 404, "text/plain; charset=utf-8"},
      {url("attachment", lockedId, "secret.png"), 404, "text/plain; charset=utf-8"},
      {"quendrel-asset://attachment/" + noteId, 404, "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    AssetResponse answer = assets.response(c.url, "GET");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.headers["Content-Type"], c.contentType);
    EXPECT_EQ(answer.headers["X-Content-Type-Options"], "nosniff");
    EXPECT_EQ(answer.headers["Access-Control-Allow-Origin"], "*");
    EXPECT_EQ(answer.headers["Content-Security-Policy"],
              "default-src 'none'; img-src 'self'; media-src 'self'; style-src 'unsafe-inline'; sandbox");
    if (c.status == 200) {
      EXPECT_EQ(answer.body.value_or("").rfind("bytes of ", 0), 0u);
      EXPECT_EQ(answer.headers["Content-Length"], std::to_string(answer.body->size()));
    } else {
      EXPECT_FALSE(answer.body.has_value());
      EXPECT_EQ(answer.headers["Content-Length"], "0");
    }
  }
}

TEST_F(AttachmentSchemeTest, HeadReadsOnlyTheSizeAndDate) {
  AssetSchemeHandler assets = handler();
  AssetResponse head = assets.response(url("attachment", noteId, "a.png"), "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["Content-Length"], std::to_string(std::string("bytes of a.png").size()));
  EXPECT_EQ(head.headers["Last-Modified"], "Tue, 02 Jan 2024 03:04:05 GMT");
  EXPECT_EQ(head.headers["Cache-Control"], "no-cache");
  EXPECT_FALSE(head.body.has_value());
  EXPECT_EQ(assets.response(url("attachment", noteId, "a.png"), "head").body.value_or(""), "bytes of a.png");
}

TEST_F(AttachmentSchemeTest, ALockedNotesBytesComeOnlyFromMemoryAndAreNeverStored) {
  AssetSchemeHandler assets = handler();
  // Even a file left in the locked note's folder is not read.
  writeText(library.paths().attachments() / lockedId / "secret.png", "ciphertext on disk");
  AssetResponse refused = assets.response(url("attachment", lockedId, "secret.png"), "GET");
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.headers["Cache-Control"], "no-store");

  AssetResponse served = started(assets, url("attachment", lockedId, "secret.png"));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body.value_or(""), "decrypted");
  EXPECT_EQ(served.headers["Content-Type"], "image/png");
  EXPECT_EQ(served.headers["Cache-Control"], "no-store");
  EXPECT_EQ(served.headers.count("Last-Modified"), 0u);
  EXPECT_FALSE(started(assets, url("attachment", lockedId, "secret.png"), "HEAD").body.has_value());

  AssetResponse missing = started(assets, url("attachment", lockedId, "other.png"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.headers["Cache-Control"], "no-store");
  // Unlocked notes take the ordinary road through start too.
  EXPECT_EQ(started(assets, url("attachment", noteId, "a.png")).body.value_or(""), "bytes of a.png");
}

TEST_F(AttachmentSchemeTest, ThumbnailsAskForTheIconOnlyWithTheExactQuery) {
  AssetSchemeHandler assets = handler();
  struct Case {
    std::string query;
    bool icon;
  };
  for (const Case& c : {Case{"?icon", true}, Case{"?Icon", false}, Case{"?icon=1", false}, Case{"", false}}) {
    SCOPED_TRACE(c.query);
    AssetResponse answer = started(assets, url("thumbnail", noteId, "paper.pdf") + c.query, "HEAD");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers["Content-Type"], "image/png");
    EXPECT_EQ(answer.body.value_or(""), c.icon ? "icon-png" : "preview-png");
    EXPECT_EQ(answer.headers["Cache-Control"], "no-cache");
    EXPECT_EQ(thumbnails->asked.back().first, library.paths().attachments() / noteId / "paper.pdf");
  }
  const std::size_t asked = thumbnails->asked.size();
  for (const std::string& refused : {url("thumbnail", noteId, "missing.pdf"), url("thumbnail", "n1", "paper.pdf"),
                                     url("thumbnail", "..", "paper.pdf")}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(started(assets, refused).status, 404);
  }
  EXPECT_EQ(thumbnails->asked.size(), asked) << "a refused address reached the thumbnail store";

  AssetResponse lockedIcon = started(assets, url("thumbnail", lockedId, "secret.png") + "?icon");
  EXPECT_EQ(lockedIcon.body.value_or(""), "locked-png");
  EXPECT_EQ(lockedIcon.headers["Cache-Control"], "no-store");
  EXPECT_EQ(locked->iconsAsked, std::vector<bool>{true});
  EXPECT_EQ(started(AssetSchemeHandler(folder / "Editor"), url("thumbnail", noteId, "paper.pdf")).status, 404);
}

TEST_F(AttachmentSchemeTest, TagIconsAreDrawnOncePerWellFormedName) {
  std::map<std::string, int> drawn;
  AssetSources sources;
  sources.renderSymbol = [&](const std::string& name) -> std::optional<std::string> {
    ++drawn[name];
    if (name == "no.such.symbol.here") return std::nullopt;
    return "png of " + name;
  };
  AssetSchemeHandler assets(folder / "Editor", sources);
  AssetResponse icon = assets.response("quendrel-asset://tagcon/v2/test.star.fill.png", "GET");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.body.value_or(""), "png of test.star.fill");
  EXPECT_EQ(icon.headers["Cache-Control"], "max-age=31536000, immutable");
  EXPECT_EQ(icon.headers["Content-Type"], "image/png");
  AssetResponse head = assets.response("quendrel-asset://tagcon/v2/test.star.fill.png", "HEAD");
  EXPECT_EQ(head.headers["Content-Length"], std::to_string(icon.body->size()));
  EXPECT_FALSE(head.body.has_value());
  EXPECT_EQ(drawn["test.star.fill"], 1);
  for (const char* path : {"/v2/Star.png", "/v2/star..fill.png", "/v2/.png", "/v1/star.png", "/v2/star.png/x",
                           "/v2/no.such.symbol.here.png"}) {
    SCOPED_TRACE(path);
    AssetResponse refused = assets.response(std::string("quendrel-asset://tagcon") + path, "GET");
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(refused.headers["Content-Length"], "0");
  }
  (void)assets.response("quendrel-asset://tagcon/v2/no.such.symbol.here.png", "GET");
  EXPECT_EQ(drawn["no.such.symbol.here"], 2) << "a symbol that was not found is tried again";
  EXPECT_EQ(drawn.size(), 2u);
}

// URLs put together from hostile pieces never give anything but the files
// the library and the page folder hold.
TEST_F(AttachmentSchemeTest, RandomURLsNeverReadOutside) {
  writeText(folder / "outside.txt", "outside");
  writeText(library.paths().attachments() / "stray.png", "outside");
  AssetSchemeHandler assets = handler();
  const std::vector<std::string> pieces = {
      "..",    "%2e%2e", "%2E%2E/", "%2F",         "/",      "//",         "%00", "%",
      noteId,  lockedId, "a.png",   "stray.png",   "../",    ".",          "%5C", "\\",
      "?icon", "#x",     "%252e",   "outside.txt", "Editor", "index.html", ";",   "%2F..",
  };
  const std::vector<std::string> hosts = {"attachment", "thumbnail", "editor", "tagcon", "ATTACHMENT", ""};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string path;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) path += pieces[random() % pieces.size()] + (random() % 2 ? "/" : "");
    const std::string address = "quendrel-asset://" + hosts[random() % hosts.size()] + "/" + path;
    SCOPED_TRACE(address);
    for (const AssetResponse& answer : {assets.response(address, "GET"), started(assets, address)}) {
      ASSERT_NE(answer.body.value_or(""), "outside");
      if (answer.status == 200) {
        const std::string body = answer.body.value_or("");
        ASSERT_TRUE(body.rfind("bytes of ", 0) == 0 || body == "<!doctype html>" || body.ends_with("-png") ||
                    body == "decrypted")
            << body;
      }
    }
  }
}  // namespace

}  // namespace
}  // namespace ravo::app
