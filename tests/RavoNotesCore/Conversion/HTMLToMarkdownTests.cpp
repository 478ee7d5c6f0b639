#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "RavoNotesCore/Conversion/HTMLToMarkdown.h"

namespace ravo::HTMLToMarkdown {
namespace {

// The three ways callers convert: generic HTML (paste), a note body that
// makes a title (the automation surfaces), and an imported page that keeps
// relative pictures.
const Options generic{};
const Options noteBody{std::nullopt, std::nullopt, true, false};
const Options imported{importImageLimits, std::nullopt, false, true};

struct Case {
  const char* html;
  const char* markdown;
};

void expectMarkdown(const Options& options, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(convert(c.html, options).markdown, c.markdown);
  }
}

TEST(HTMLToMarkdownTest, RendersInlineStylesWithMarkersThatStayUnambiguous) {
  expectMarkdown(generic,
                 {
                     {"<b>a</b><b>b</b>", "**a****b**"},
                     {"<b>x<strong>y</strong></b>", "**xy**"},
                     {"<s>a</s><s>b</s>", "~~ab~~"},
                     {"<u>a</u><u>b</u>", "~a~b"},
                     {"<s>a</s><u>b</u>", "~~a~~b"},
                     {"<u>a</u><s>b</s>", "a~~b~~"},
                     {"<u>a<span><del>b</del></span></u>", "a~~b~~"},
                     {"<span style='text-decoration: underline'>a</span>", "~a~"},
                     {"<i>a</i> <em>b</em> <cite>c</cite>", "*a* *b* *c*"},
                     {"<b><i>a</i></b>", "***a***"},
                     {"x<b> y </b>z", "x **y** z"},
                     {"a<b> </b>b", "a b"},
                     {"<b>a<br>b</b>", "**a**\n**b**"},
                     {"<span><div>a</div></span>b", "a\nb"},
                     {"a   \n\t b", "a b"},
                     {"<span style='font-weight: 600'>a</span> <span style='font-weight:500'>b</span>", "**a** b"},
                     {"<span style='font-style: oblique'>a</span><span style='FONT-STYLE:Italic'>b</span>", "a*b*"},
                     {"<mark>x</mark>", "==x=="},
                     {"<p>a_b *c* [d]</p>", "a_b \\*c\\* \\[d\\]"},
                 });
}

TEST(HTMLToMarkdownTest, RendersCodeSpansAndMonospaceFonts) {
  expectMarkdown(generic, {
                              {"x <code>a`b</code>", "x ``a`b``"},
                              {"x <code>`a</code>", "x `` `a ``"},
                              {"x <kbd>a<br>b</kbd>", "x `a`\n`b`"},
                              {"x <font face=Menlo>y</font>", "x `y`"},
                              {"x <span style='font-family: \"Courier New\"'>y</span>", "x `y`"},
                              {"x <a href='http://e.com' style='font-family:monospace'>t</a>", "x [t](http://e.com)"},
                          });
}

TEST(HTMLToMarkdownTest, WritesLinksByHowTheyRead) {
  expectMarkdown(generic,
                 {
                     {"<a href='http://e.com'>http://e.com</a>", "http://e.com"},
                     {"<a href='http://e.com/a b'>http://e.com/a b</a>", "<http://e.com/a%20b>"},
                     {"<a href=' https://e.com/(x) '>see <b>it</b></a>", "[see **it**](https://e.com/%28x%29)"},
                     {"<a href='mailto:a@b.c'>a@b.c</a>", "a@b.c"},
                     {"<a href='javascript:alert(1)'>t</a>", "t"},
                     {"<a href='/page'>t</a>", "t"},
                     {"<a href='ftp://e.com'>t</a>", "t"},
                     {"<a href='http://e.com'>a<br>b</a>", "[a b](http://e.com)"},
                     {"<a href='http://e.com'><img src='http://e.com/i.png'></a>", "![](http://e.com/i.png)"},
                     {"<a>t</a><a href=''>u</a>", "tu"},
                 });
  expectMarkdown(noteBody, {
                               {"<p>T</p><a href='/page'>t</a>", "# T\n[t](/page)"},
                               {"<p>T</p><mark>x</mark>", "# T\nx"},
                           });
}

TEST(HTMLToMarkdownTest, RendersBlocks) {
  expectMarkdown(generic, {
                              {"", ""},
                              {"<h1>T</h1><p>x</p><p>y</p>", "# T\nx\n\ny"},
                              {"<h2>a<br>b</h2>", "## a b"},
                              {"<h1></h1>x", "x"},
                              {"<h3><b>x</b></h3>", "### x"},
                              {"a<hr>b", "a\n---\nb"},
                              {"<p># not heading</p><p>1. x</p><p>- y</p>", "\\# not heading\n\n1\\. x\n\n\\- y"},
                              {"<div>a<br><br>b</div>", "a\n\nb"},
                              {"<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n> b"},
                              {"<blockquote><blockquote>a</blockquote></blockquote>", "> > a"},
                              {"<pre class='language-swift'>let x = 1\n</pre>", "```swift\nlet x = 1\n```"},
                              {"<pre><code class='lang-c++'>a</code></pre>", "```c++\na\n```"},
                              {"<pre class='language-a!'>a```b\n\n  c</pre>", "````\na```b\n\n  c\n````"},
                              {"<pre>a</pre><pre>b</pre>", "```\na\n```\n```\nb\n```"},
                              {"<ul><li><pre class='language-swift'>a\nb</pre></ul>", "- a\n\tb"},
                              {"<blockquote><pre>a</pre></blockquote>", "> a"},
                          });
  expectMarkdown(noteBody, {
                               {"<div><b>Title</b></div><div>word</div>", "# Title\nword"},
                               {"<div><img src='http://e.com/a.png'></div><div>w</div>", "![](http://e.com/a.png)\nw"},
                               {"<ul><li>a</ul>", "- a"},
                               {"<h2>H</h2>x", "## H\nx"},
                               {"<div><b>a</b> and <b>b</b></div>", "# **a** and **b**"},
                               {"<p>T</p><blockquote><div>a</div><div><br></div></blockquote>", "# T\n> a\n>"},
                               {"<div><tt>a</tt></div><div><tt>b</tt></div><div><br></div><div><tt>c</tt></div>",
                                "```\na\nb\n\nc\n```"},
                               {"<p>T</p><pre class='language-c'>x</pre>", "# T\n```\nx\n```"},
                           });
}

TEST(HTMLToMarkdownTest, RendersListsWithNumbersNestingAndCheckBoxes) {
  expectMarkdown(generic, {
                              {"<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "- a\n\t- b\n- c"},
                              {"<ol start=3><li>a<li>b</ol>", "3. a\n4. b"},
                              {"<ol start=x><li>a</ol><ol start=-2><li>b</ol>", "1. a\n1. b"},
                              {"<ol start=5000000000><li>a<li>b</ol>", "999999999. a\n999999999. b"},
                              {"<ul class='checklist'><li class='checked'>a<li>b</ul>", "- [x] a\n- [ ] b"},
                              {"<ul><li><input type=checkbox checked>word</ul>", "- [x] word"},
                              {"<ul><li><input type=CHECKBOX>a<ul><li><input type=checkbox checked>b</ul></ul>",
                               "- [ ] a\n\t- [x] b"},
                              {"<ul><li>a<ul><li><input type=checkbox checked>b</ul></ul>", "- a\n\t- [x] b"},
                              {"<ol><p>x</p>y</ol>", "1. x\n- y"},
                              {"<ol>t</ol><li>a</li>", "- t\n- a"},
                              {"<ul><li></li><li>a<ul><li></li></ul></ul>", "-\n- a\n\t-"},
                              {"<ul><li><p>a</p><p>b</p></ul>", "- a\n\tb"},
                              {"<ul><li>a<div><ul><li>b</ul></div></ul>", "- a\n\t- b"},
                              {"<ol><ol><li>a</ol></ol>", "\t1. a"},
                          });
}

TEST(HTMLToMarkdownTest, RendersPipeTables) {
  expectMarkdown(
      generic,
      {
          {"<table><tr><th>a<th>b<tr><td>1<td>2<td>3|4</table>",
           "| a | b |  |\n| --- | --- | --- |\n| 1 | 2 | 3\\|4 |"},
          {"<table></table>x", "x"},
          {"<p>x</p><table><tr><td>a</table>y", "x\n\n| a |\n| --- |\n\ny"},
          {"<table><thead><tr><td><p>a</p><p>b</p></td></tr></thead><tr></tr></table>", "| a b |\n| --- |\n|  |"},
          {"<table><tr><td>a<table><tr><td>b</table></table>", "| a \\| b \\| \\| --- \\| |\n| --- |"},
      });
}

TEST(HTMLToMarkdownTest, StoresEmbeddedPicturesOnceUnderFreeNames) {
  Result same = convert("<img src='data:image/png;base64,AAAA'><img src=' DATA:image/png;base64,AA\nAA '>");
  EXPECT_EQ(same.markdown, "![](image.png)![](image.png)");
  ASSERT_EQ(same.images.size(), 1u);
  EXPECT_EQ(same.images[0], (ImportedAttachment{"image.png", std::string(3, '\0'), std::nullopt}));

  Result two = convert("<img src='data:image/png;base64,AAAA'><img src='data:image/png;base64,AAAB'>");
  EXPECT_EQ(two.markdown, "![](image.png)![](image%202.png)");
  ASSERT_EQ(two.images.size(), 2u);
  EXPECT_EQ(two.images[1].filename, "image 2.png");

  Result reserved = convert("<img src='image.png'><img src='data:image/png;base64,AAAA'>", imported);
  EXPECT_EQ(reserved.markdown, "![](image.png)![](image%202.png)");
  EXPECT_TRUE(reserved.warnings.empty());
}

TEST(HTMLToMarkdownTest, RefusesPicturesOverTheLimitsFromTheirEncodedSize) {
  Options limited;
  limited.imageLimits = ImageLimits{300, 1000};
  Result over = convert("<img src='data:image/png;base64," + std::string(400, 'A') + "'>", limited);
  EXPECT_EQ(over.markdown, "");
  EXPECT_EQ(over.oversizedImages, 1);
  EXPECT_TRUE(over.images.empty());

  Result fits = convert("<img src='data:image/png;base64," + std::string(396, 'A') + "'>", limited);
  EXPECT_EQ(fits.markdown, "![](image.png)");
  EXPECT_EQ(fits.oversizedImages, 0);

  limited.imageLimits = ImageLimits{300, 500};
  std::string picture = "<img src='data:image/png;base64," + std::string(396, 'A') + "'>";
  Result total = convert(picture + picture, limited);
  EXPECT_EQ(total.markdown, "![](image.png)");
  EXPECT_EQ(total.oversizedImages, 1);
}

TEST(HTMLToMarkdownTest, ResolvesOrKeepsOtherPictureSourcesAndCountsTheRest) {
  struct PictureCase {
    const char* html;
    Options options;
    const char* markdown;
    std::vector<std::string> warnings;
  };
  Options withBase;
  withBase.baseURL = "https://e.com/dir/page.html?q";
  const PictureCase cases[] = {
      {"<img src='http://e.com/a b(1).png'>", generic, "![](http://e.com/a%20b(1).png)", {}},
      {"<img src='images/a b.png' alt='A [b]'>", imported, "![A \\[b\\]](images/a%20b.png)", {}},
      {"<img src='images/a.txt'>", imported, "", {"1 image(s) without embedded data skipped"}},
      {"<img src='img/x.png'>", generic, "", {"1 image(s) without embedded data skipped"}},
      {"<img src='img/x.png'>", withBase, "![](https://e.com/dir/img/x.png)", {}},
      {"<img src='../x.png'><img src='//cdn.e.com/y.png'><img src='/z.png'>",
       withBase,
       "![](https://e.com/x.png)![](https://cdn.e.com/y.png)![](https://e.com/z.png)",
       {}},
      {"<img src='ftp://e.com/x.png'><img src='a\"b.png'><img>",
       withBase,
       "",
       {"3 image(s) without embedded data skipped"}},
      {"<img src='data:image/png,AAAA'><img src='data:image/png;base64,'><img src='data:image/png;base64,A'>",
       generic,
       "",
       {"3 embedded image(s) could not be decoded"}},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.html);
    Result result = convert(c.html, c.options);
    EXPECT_EQ(result.markdown, c.markdown);
    EXPECT_EQ(result.warnings, c.warnings);
  }
}

TEST(HTMLToMarkdownTest, NamesPictureExtensionsFromMediaTypes) {
  struct ExtensionCase {
    const char* type;
    const char* extension;
  };
  const ExtensionCase cases[] = {
      {"image/png", "png"},   {"image/pjpeg", "jpg"},  {"image/svg+xml", "svg"},
      {"image/avif", "avif"}, {"image/x-icon", "png"}, {"", "png"},
      {"image/", ""},         {"text/plain", "png"},
  };
  for (const ExtensionCase& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(imageExtension(c.type), c.extension);
  }
  Result avif = convert("<img src='data:image/AVIF;base64,AAAA'><img src='data:;base64,AAAB'>");
  EXPECT_EQ(avif.markdown, "![](image.avif)![](image.png)");
}

TEST(HTMLToMarkdownTest, ReportsWhatItCouldNotConvert) {
  struct WarningCase {
    std::string html;
    std::vector<std::string> warnings;
  };
  std::string deep;
  for (int k = 0; k < 200; ++k) deep += "<div>";
  const WarningCase cases[] = {
      {"", {}},
      {"<table>hello</table>", {"body has text that could not be converted"}},
      {deep + "x", {"nesting deeper than 128 levels was flattened"}},
      {"a<!-- b", {"text after an unclosed comment, declaration or script was left out"}},
      {"<img src=x><script>",
       {"1 image(s) without embedded data skipped",
        "text after an unclosed comment, declaration or script was left out"}},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.html.substr(0, 40));
    EXPECT_EQ(convert(c.html).warnings, c.warnings);
  }
  EXPECT_EQ(convert(deep + "x").markdown, "x");
}

// Runs `body` on a thread whose stack is `stackBytes` long, so that a walk
// that recursed over the input's depth would overflow it.
void runOnSmallStack(std::size_t stackBytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST(HTMLToMarkdownTest, DeepInputConvertsOnABoundedStack) {
  struct DepthCase {
    const char* tag;
    int depth;
  };
  const DepthCase cases[] = {{"<div>", 1'000'000}, {"<b>", 100'000}, {"<ul><li>", 10'000}, {"<blockquote>", 100'000}};
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.tag);
    std::string html;
    for (int k = 0; k < c.depth; ++k) html += c.tag;
    html += "x";
    Result result;
    runOnSmallStack(1 << 20, [&] { result = convert(html); });
    EXPECT_NE(result.markdown.find('x'), std::string::npos);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"nesting deeper than 128 levels was flattened"});
  }
}

TEST(HTMLToMarkdownTest, ConvertsWholeNoteBodiesAndPages) {
  const std::string body =
      "<div><b>Trip to Lisbon</b></div><div><br></div><div>Flights booked &amp; hotel <i>pending</i>.</div>"
      "<ul class=\"Apple-dash-list\"><li>Pack charger</li><li>Print tickets<ul><li>boarding pass</li></ul></li></ul>"
      "<div><br></div><ul class=\"checklist\"><li class=\"checked\">Passport</li><li>Adapter</li></ul>"
      "<div><tt>ssh pi@raspberry</tt></div><div><tt>  ls -la</tt></div><div><br></div>"
      "<table><tbody><tr><td>Day</td><td>Plan</td></tr><tr><td>1</td><td>Alfama</td></tr></tbody></table>"
      "<blockquote><div>Saudade</div></blockquote><div>#travel</div>";
  EXPECT_EQ(
      convert(body, noteBody).markdown,
      "# Trip to Lisbon\n\nFlights booked & hotel *pending*.\n- Pack charger\n- Print tickets\n\t- boarding pass\n"
      "\n- [x] Passport\n- [ ] Adapter\n```\nssh pi@raspberry\n ls -la\n```\n\n| Day | Plan |\n| --- | --- |\n"
      "| 1 | Alfama |\n\n> Saudade\n#travel");

  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=utf-8><title>Recipe</title><style>body{}</style>"
      "<script>var a = '<p>';</script></head><body><nav><a href=\"/\">Home</a></nav><article>"
      "<h1>Pancakes</h1><p>Makes <strong>8</strong>&nbsp;pancakes. See "
      "<a href=\"https://example.com/tips\">tips</a>.</p><h2>Ingredients</h2><ol><li>200&nbsp;g flour</li>"
      "<li>2 eggs</li></ol><pre><code class=\"language-text\">mix &lt;then&gt; fry\n\n  flip</code></pre>"
      "<p>1. Not a list * just text_</p><hr><p><small>&copy; 2024</small></p></article></body></html>";
  const Result result = convert(page);
  EXPECT_EQ(result.markdown,
            "Home\n# Pancakes\nMakes **8** pancakes. See [tips](https://example.com/tips).\n\n## Ingredients\n"
            "1. 200 g flour\n2. 2 eggs\n```text\nmix <then> fry\n\n  flip\n```\n1\\. Not a list \\* just text\\_\n\n"
            "---\n\u00A9 2024");
  EXPECT_TRUE(result.warnings.empty());
}

TEST(HTMLToMarkdownTest, JoinsLinesWithFencesAndTableSpacing) {
  std::vector<Line> lines{
      {"", Kind::empty, false, {}}, {"a", Kind::text, false, {}}, {"x", Kind::code, false, {}},
      {"", Kind::empty, false, {}}, {"y", Kind::code, false, {}}, {"z", Kind::code, true, "c"},
      {"", Kind::empty, false, {}}, {"w", Kind::code, true, {}},  {"| t |", Kind::table, false, {}},
      {"b", Kind::text, false, {}}, {"", Kind::empty, false, {}},
  };
  EXPECT_EQ(joinLines(lines), "a\n```\nx\n\ny\n```\n```c\nz\n```\n\n```\nw\n```\n\n| t |\n\nb");
  EXPECT_EQ(joinLines({{"", Kind::empty, false, {}}}), "");
}

}  // namespace
}  // namespace ravo::HTMLToMarkdown
