#include <gtest/gtest.h>

#include <string>

#include "RavoNotesCore/Links/LinkRouting.h"

namespace ravo {
namespace {

// A readable form of an action: "ignore", "open <url>" or "bear <id>|<header>|<url>".
std::string describe(const LinkAction& action) {
  if (const auto* open = std::get_if<URLAction::OpenExternally>(&action)) return "open " + open->url;
  if (const auto* bear = std::get_if<URLAction::OpenBearNote>(&action)) {
    return "bear " + bear->bearId + "|" + bear->header.value_or("<none>") + "|" + bear->fallbackURL;
  }
  return "ignore";
}

TEST(LinkRoutingTest, OnlyWebPagesWithAHostAndMailLeaveTheApplication) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", "open https://example.com/a?b=c#d"},
      {"  https://example.com \n", "open https://example.com"},
      {"HTTPS://Example.com/", "open https://Example.com/"},
      {"hTtP://example.com", "open http://example.com"},
      {"http:/path/only", "ignore"},
      {"http:example.com", "ignore"},
      {"http://", "ignore"},
      {"https://user:pw@example.com:8080/x", "open https://user:pw@example.com:8080/x"},
      {"https://de.example.org/wiki/Köln", "open https://de.example.org/wiki/K%C3%B6ln"},
      {"https://bücher.example/", "open https://xn--bcher-kva.example/"},
      {"https://example.com/a b", "ignore"},
      {"https://example.com/\x01", "ignore"},
      {"https://example.com/%zz", "ignore"},
      {"https://exa mple.com/", "ignore"},
      {"https://evil.example\\@good.example/", "ignore"},
      {"mailto:", "ignore"},
      {" mailto: ", "ignore"},
      {"mailto:someone@example.com", "open mailto:someone@example.com"},
      {"MAILTO:someone@example.com?subject=Hi%20there", "open mailto:someone@example.com?subject=Hi%20there"},
      // Everything else stays inside, whatever its case or disguise.
      {"javascript:alert(1)", "ignore"},
      {"JaVaScRiPt:alert(1)", "ignore"},
      {" \tjavascript:alert(1)", "ignore"},
      {"\x01javascript:alert(1)", "ignore"},
      {"java\nscript:alert(1)", "ignore"},
      {"file:///etc/passwd", "ignore"},
      {"FILE:///etc/passwd", "ignore"},
      {"data:text/html;base64,PHNjcmlwdD4=", "ignore"},
      {"DaTa:text/html,<script>alert(1)</script>", "ignore"},
      {"vbscript:msgbox", "ignore"},
      {"ravonotes://open?id=1", "ignore"},
      {"ssh://host", "ignore"},
      {"//example.com/path", "ignore"},
      {"example.com", "ignore"},
      {"", "ignore"},
      {"\xff\xfe", "ignore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(LinkRouting::action(c.text)), c.expected);
  }
}

TEST(LinkRoutingTest, BearLinksAreValidatedAndRebuilt) {
  const std::string id128(128, 'a');
  const std::string id129(129, 'a');
  const std::string header256(256, 'h');
  const std::string header257(257, 'h');
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"bear://x-callback-url/open-note?id=ABC-1", "bear ABC-1|<none>|bear://x-callback-url/open-note?id=ABC-1"},
      {"BEAR://X-Callback-URL/Open-Note?id=a", "bear a|<none>|bear://x-callback-url/open-note?id=a"},
      {"bear://x-callback-url/open-note?header=Caf%C3%A9%20au%20lait&id=x_y.z~",
       "bear x_y.z~|Café au lait|bear://x-callback-url/open-note?id=x_y.z~&header=Caf%C3%A9%20au%20lait"},
      {"bear://x-callback-url/open-note?id=a&header=%26x%3D",
       "bear a|&x=|bear://x-callback-url/open-note?id=a&header=%26x%3D"},
      {"bear://x-callback-url/open-note?id&id=b", "bear b|<none>|bear://x-callback-url/open-note?id=b"},
      {"bear://x-callback-url/open-note?id=" + id128,
       "bear " + id128 + "|<none>|bear://x-callback-url/open-note?id=" + id128},
      {"bear://x-callback-url/open-note?id=" + id129, "ignore"},
      {"bear://x-callback-url/open-note?id=a&header=" + header256,
       "bear a|" + header256 + "|bear://x-callback-url/open-note?id=a&header=" + header256},
      {"bear://x-callback-url/open-note?id=a&header=" + header257, "ignore"},
      {"bear://x-callback-url/open-note?id=a&id=b", "ignore"},
      {"bear://x-callback-url/open-note?id=a&header=x&header=y", "ignore"},
      {"bear://x-callback-url/open-note?id=a&header", "ignore"},
      {"bear://x-callback-url/open-note?id=a&header=", "ignore"},
      {"bear://x-callback-url/open-note?id=a&x-success=javascript:alert(1)", "ignore"},
      {"bear://x-callback-url/open-note?id=", "ignore"},
      {"bear://x-callback-url/open-note?header=x", "ignore"},
      {"bear://x-callback-url/open-note?", "ignore"},
      {"bear://x-callback-url/open-note", "ignore"},
      {"bear://x-callback-url/open-note?id=a#frag", "ignore"},
      {"bear://x-callback-url:80/open-note?id=a", "ignore"},
      {"bear://me@x-callback-url/open-note?id=a", "ignore"},
      {"bear://x-callback-url/add-text?id=a", "ignore"},
      {"bear://other/open-note?id=a", "ignore"},
      {"bear://x-callback-url/open-note?id=a%09b", "ignore"},
      {"bear://x-callback-url/open-note?id=a%E2%80%8Eb", "ignore"},
      {"bear://x-callback-url/open-note?id=a&header=x%0Ay", "ignore"},
      {"bear://x-callback-url/open-note?id=%FF", "ignore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(LinkRouting::action(c.text)), c.expected);
  }
}

}  // namespace
}  // namespace ravo
