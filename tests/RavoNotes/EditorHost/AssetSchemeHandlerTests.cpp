#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RavoNotes/EditorHost/AssetSchemeHandler.h"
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
      {"quendrel-asset://attachment/note/a.png", 404, "text/plain; charset=utf-8", ""},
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

}  // namespace
}  // namespace ravo::app
