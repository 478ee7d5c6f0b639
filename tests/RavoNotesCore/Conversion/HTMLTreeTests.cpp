#include <gtest/gtest.h>

#include "RavoNotesCore/Conversion/HTMLTree.h"

namespace ravo::HTMLToMarkdown {
namespace {

// A canonical form of the root's children: elements as name[attr=value ...]
// followed by their children in parentheses, texts quoted with LF as \n.
std::string dump(const std::vector<HTMLNode>& nodes) {
  std::string out;
  for (const HTMLNode& node : nodes) {
    if (!out.empty()) out += ' ';
    if (!node.isElement()) {
      out += '"';
      for (char c : node.text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
      out += '"';
      continue;
    }
    out += node.element->name;
    if (!node.element->attributes.empty()) {
      out += '[';
      bool first = true;
      for (const auto& [name, value] : node.element->attributes) {
        if (!first) out += ' ';
        first = false;
        out += name + "=" + value;
      }
      out += ']';
    }
    if (!node.element->children.empty()) out += "(" + dump(node.element->children) + ")";
  }
  return out;
}

TEST(HTMLTreeTest, BuildsTreesWithImpliedEndsAndDroppedRawText) {
  struct Case {
    const char* html;
    const char* tree;
  };
  const Case cases[] = {
      {"a < b &amp; c", "\"a < b & c\""},
      {"<p>a<p>b", "p(\"a\") p(\"b\")"},
      {"<ul><li>a<li>b</ul>c", "ul(li(\"a\") li(\"b\")) \"c\""},
      {"<p>a<div>b</div>c</p>", "p(\"a\" div(\"b\") \"c\")"},
      {"<div><p>a</div>b", "div(p(\"a\")) \"b\""},
      {"<li>a<ul><li>b</ul>", "li(\"a\" ul(li(\"b\")))"},
      {"<table><tr><td>a<td>b<tr><th>c</table>", "table(tr(td(\"a\") td(\"b\")) tr(th(\"c\")))"},
      {"<td>a<table><tr><td>b</table>", "td(\"a\" table(tr(td(\"b\"))))"},
      {"x<script>if (a<b) {}</script>y", "\"x\" \"y\""},
      {"x<SCRIPT>a</scripts></script >y", "\"x\" \"y\""},
      {"<head><title>t</title><meta charset=utf-8></head><p>a", "p(\"a\")"},
      {"<template><p>x</p></template>y", "\"y\""},
      {"a<!-- c -->b", "\"a\" \"b\""},
      {"<!DOCTYPE html><?xml x?><![CDATA[z]]>a", "\"a\""},
      {"<img src=a/b/>x", "img[src=a/b/] \"x\""},
      {"<img src=\"a\"/>x", "img[src=a] \"x\""},
      {"<br>a<br/>b</br>c", "br \"a\" br \"b\" \"c\""},
      {"<P CLASS=X class=y DATA-A='1 2' e f=>t", "p[class=X data-a=1 2 e= f=](\"t\")"},
      {"<a href=x>y</a >z", "a[href=x](\"y\") \"z\""},
      {"<a title=\"&lt;&#65;\">", "a[title=<A]"},
      {"<p =x>a", "p(\"a\")"},
      {"</ p>a</>b</", "\"</ p>a</>b</\""},
      {"a</span>b", "\"a\" \"b\""},
      {"<b>a<i>b</b>c", "b(\"a\" i(\"b\")) \"c\""},
      {"a<1b", "\"a<1b\""},
      {"<p>a\xff", "p(\"a\xEF\xBF\xBD\")"},
      {"<a href='x", "a[href=x]"},
      {"<div", "div"},
      {"</div", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    ParsedTree tree = parseTree(c.html);
    EXPECT_EQ(tree.root->name, "#root");
    EXPECT_EQ(dump(tree.root->children), c.tree);
    EXPECT_FALSE(tree.flattened);
    EXPECT_FALSE(tree.truncated);
  }
}

TEST(HTMLTreeTest, UnterminatedConstructsKeepTheTextBeforeThemAndSayTheRestIsMissing) {
  struct Case {
    const char* html;
    const char* tree;
  };
  const Case cases[] = {
      {"text<!-- open", "\"text\""},     {"<p>a</p><!DOCTYPE", "p(\"a\")"}, {"a<style>p{}", "\"a\""},
      {"a<script>x</scriptx>", "\"a\""}, {"a<title>t</title", "\"a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    ParsedTree tree = parseTree(c.html);
    EXPECT_EQ(dump(tree.root->children), c.tree);
    EXPECT_TRUE(tree.truncated);
  }
}

TEST(HTMLTreeTest, DecodesCharacterReferences) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  const Case cases[] = {
      {"a &amp; b", "a & b"},
      {"&AMP;", "&AMP;"},
      {"&#x41;&#X41;&#65;&#+65;&#x+41;", "AAAAA"},
      {"&#xD800;", "&#xD800;"},
      {"&#1114112;", "&#1114112;"},
      {"&#4294967296;", "&#4294967296;"},
      {"&#0;", "\uFFFD"},
      {"&#;&#x;&#1a;", "&#;&#x;&#1a;"},
      {"&nbsp;&shy;&hellip;&Auml;&check;", "\u00A0\u2026\u00C4\u2713"},
      {"&abcdefghijk;", "&abcdefghijk;"},
      {"&amp", "&amp"},
      {"&&amp;;", "&&;"},
      {"&unknown; &", "&unknown; &"},
      {"&#x1F600;", "\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeEntities(c.text), c.decoded);
  }
}

TEST(HTMLTreeTest, DeepNestingIsCappedAndFlattenedContentStaysOutOfTableRows) {
  std::string html;
  for (int k = 0; k < 200; ++k) html += "<div>";
  html += "x";
  ParsedTree tree = parseTree(html);
  EXPECT_TRUE(tree.flattened);
  int depth = 0;
  const HTMLElement* element = tree.root.get();
  const HTMLElement* deepest = element;
  while (!element->children.empty()) {
    const HTMLNode& first = element->children.front();
    if (!first.isElement()) break;
    if (!first.element->children.empty()) deepest = first.element.get();
    element = first.element.get();
    ++depth;
  }
  EXPECT_EQ(depth, maxNesting + 1);  // the 128 open divs and one flattened, childless div
  ASSERT_FALSE(deepest->children.empty());
  EXPECT_EQ(deepest->children.back().text, "x");

  // With the stack full inside a table row, flattened content goes to the
  // element that holds the table.
  std::string table;
  for (int k = 0; k < maxNesting - 2; ++k) table += "<span>";
  table += "<table><tr><b>x</b>y";
  ParsedTree inTable = parseTree(table);
  EXPECT_TRUE(inTable.flattened);
  const HTMLElement* holder = inTable.root.get();
  for (int k = 0; k < maxNesting - 2; ++k) holder = holder->children.front().element.get();
  EXPECT_EQ(dump(holder->children), "table(tr) b \"x\" \"y\"");
}

}  // namespace
}  // namespace ravo::HTMLToMarkdown
