// The export page in a real web view, asked to render as the off-screen
// renderer asks it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EditorPageHarness.h"
#include "RavoNotesCore/EditorBridge/RenderProtocol.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::testing {
namespace {

constexpr const char* kExportPage = "quendrel-asset://editor/export.html";
constexpr const char* kRenderBody = "return await window.quendrelExport.render(JSON.parse(json))";

class ExportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(page.waitFor([&] {
      return page.evaluate("typeof window.quendrelExport?.render === 'function'") == true;
    })) << "the export page never defined its renderer";
  }

  RenderResult render(const RenderRequest& request) {
    auto answer = page.callAsync(kRenderBody, request.toJSON());
    if (const std::string* failure = std::get_if<std::string>(&answer)) {
      ADD_FAILURE() << "render failed: " << *failure;
      return {};
    }
    return RenderResult::fromJSON(std::get<nlohmann::json>(answer));
  }

  static RenderRequest request(const std::string& text, RenderMode mode = RenderMode::richText) {
    RenderRequest request;
    request.noteId = "n1";
    request.title = "Title";
    request.text = text;
    request.mode = mode;
    return request;
  }

  EditorPageHarness page{kExportPage};
};

TEST_F(ExportPage, HeadingsEqualTheCoreParsersWithAnchorsInOrder) {
  const std::vector<std::string> texts = {
      "# Title\nText\n## Second\n### Third",
      "Title\n=====\n# Real\nplain #tag line",
      "---\ntitle: x\n# not a heading\n---\n# After front matter",
      "# A\n```\n# in code\n```\n## B",
      "# A\n$$\n# in math\n$$\n###### Six\n####### seven",
      "> # quoted\n- # listed\n    # indented\n#nospace\n# Closed ##\n#\n# \n",
      "# A\n$$\n# unclosed math is text\n## B",
      "# Plan **bold** and *it* #tag/nested\n## [[Target/Part|Shown]] and [[Other]]\n### `code` ==marked== ~under~",
      "# [a link](https://example.com)   spaced    out\n## Caf\u00e9 \U0001F600 \\*escaped\\*",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    RenderResult result = render(request(text));
    std::vector<std::pair<std::int64_t, std::string>> seen;
    for (std::size_t i = 0; i < result.headings.size(); ++i) {
      seen.emplace_back(result.headings[i].level, result.headings[i].text);
      EXPECT_EQ(result.headings[i].anchor, "h-" + std::to_string(i + 1));
      EXPECT_NE(result.html.find("id=\"h-" + std::to_string(i + 1) + "\""), std::string::npos);
    }
    std::vector<std::pair<std::int64_t, std::string>> expected;
    for (const HeadingRef& heading : NoteParser::headings(text)) expected.emplace_back(heading.level, heading.text);
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(ExportPage, HtmlCarriesTheDialectsConstructsAndNeverTheNotesMarkup) {
  struct Case {
    std::string text;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"**b** *i* ~~s~~ ==m== ~u~ `c<d`",
       {"<strong>b</strong>", "<em>i</em>", "<del>s</del>", "<mark>m</mark>", "<u>u</u>", "<code>c&lt;d</code>"},
       {"**", "=="}},
      {"a #tag/nested and #two words# here", {"<span class=\"qd-tag\">#tag/nested</span>"}, {}},
      {"see [[Known]] and [[Unknown|Label]]",
       {"<a class=\"qd-wiki-link\" href=\"quendrel://open?id=K\">Known</a>",
        "<span class=\"qd-wiki-link qd-unresolved\">Label</span>"},
       {"[["}},
      {"![pic](a%20b.png) [doc](report.pdf) [gone](gone.pdf) ![lost](lost.png)",
       {"<img class=\"qd-image\" src=\"quendrel-asset://attachment/n1/a%20b.png\" alt=\"pic\" data-size=\"5\">",
        "<a class=\"qd-file\" href=\"data:application/pdf;base64,AA==\">doc</a>",
        "<a class=\"qd-file qd-missing\">gone</a>", "<a class=\"qd-file qd-image qd-missing\">lost</a>"},
       {}},
      {"<script>alert(1)</script>\n\n<img src=x onerror=alert(1)> [x](javascript:alert(1)) "
       "[w](https://e.com/?a=1&b=\"2\")",
       {"&lt;script&gt;", "&lt;img src=x onerror=alert(1)&gt;",
        "<a href=\"https://e.com/?a=1&amp;b=&quot;2&quot;\">w</a>"},
       {"<script", "<img src=x", "javascript:"}},
      {"- [ ] open\n- [x] done\n\n3. three\n4. four",
       {"<li class=\"qd-task\"><input type=\"checkbox\" disabled> open</li>",
        "<input type=\"checkbox\" disabled checked> done", "<ol start=\"3\">"},
       {"[ ]"}},
      {"| a | b |\n|:-:|--:|\n| 1 | **2** |",
       {"<th style=\"text-align: center\">a</th>", "<td style=\"text-align: right\"><strong>2</strong></td>"},
       {"|"}},
      {"> [!warning] Mind\n> the gap\n\n```sh\nrm -rf <x>\n```\n\n$$\nx^2\n$$",
       {"<blockquote class=\"qd-callout qd-callout-warning\">",
        "<pre><code class=\"language-sh\">rm -rf &lt;x&gt;</code></pre>", "<div class=\"qd-math\">x^2</div>"},
       {"[!warning]", "$$"}},
      {"---\ntitle: secret front\n---\nBody", {"<p>Body</p>"}, {"secret front"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RenderRequest asked = request(c.text);
    asked.attachmentSources = {{"a%20b.png", "quendrel-asset://attachment/n1/a%20b.png"},
                               {"report.pdf", "data:application/pdf;base64,AA=="}};
    asked.attachmentSizes = std::map<std::string, std::int64_t>{{"a%20b.png", 5}};
    asked.wikiLinks = {RenderWikiLink{"quendrel://open?id=K"}, std::nullopt};
    RenderResult result = render(asked);
    for (const std::string& part : c.present) EXPECT_NE(result.html.find(part), std::string::npos) << part;
    for (const std::string& part : c.absent) EXPECT_EQ(result.html.find(part), std::string::npos) << part;
  }
}

TEST_F(ExportPage, DocumentModeLaysTheNoteOutOnThePageInTheRequestsLook) {
  page.evaluate(
      "window.__violations = [];"
      "document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));"
      "true");
  RenderRequest asked = request("# Title\n\nBody with <b onmouseover=x>markup</b>", RenderMode::document);
  asked.theme = {{"--qd-color-text", "#112233"}};
  asked.appearance = EditorAppearance::dark;
  asked.typography.fontText = "Serif \"quoted\"";
  RenderResult result = render(asked);
  EXPECT_EQ(result.html.rfind("<main class=\"qd-export\">\n", 0), 0u) << result.html;
  EXPECT_EQ(result.html.substr(result.html.size() - 7), "</main>");
  EXPECT_EQ(page.evaluate("document.querySelector('main.qd-export h1').id"), "h-1");
  EXPECT_EQ(page.evaluate("getComputedStyle(document.body).color"), "rgb(17, 34, 51)");
  EXPECT_EQ(page.evaluate("document.documentElement.style.getPropertyValue('--qd-font-text')"),
            "\"Serif \\\"quoted\\\"\"");
  EXPECT_EQ(page.evaluate("document.querySelector('b') === null"), true);
  EXPECT_EQ(page.evaluate("window.__violations"), nlohmann::json::array());

  // The other two page functions wait for document export: they refuse.
  for (const char* name : {"xhtml", "docModel"}) {
    auto answer = page.callAsync(std::string("return await window.quendrelExport.") + name + "(JSON.parse(json))",
                                 asked.toJSON());
    EXPECT_TRUE(std::holds_alternative<std::string>(answer)) << name;
  }
}

}  // namespace
}  // namespace ravo::testing
