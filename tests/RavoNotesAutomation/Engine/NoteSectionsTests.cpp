#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/NoteSections.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

// Headings of simple test texts: lines that begin with one to six '#'
// followed by a blank or the end of the line (after an optional BOM).
std::vector<SectionHeading> simpleHeadings(std::string_view text) {
  std::vector<SectionHeading> headings;
  std::int64_t line = 1;
  std::size_t start = 0;
  if (text.starts_with("\xEF\xBB\xBF")) start = 3;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    if (content.ends_with('\r')) content.remove_suffix(1);
    std::size_t hashes = 0;
    while (hashes < content.size() && content[hashes] == '#') ++hashes;
    if (hashes >= 1 && hashes <= 6 && (hashes == content.size() || content[hashes] == ' '))
      headings.push_back({static_cast<std::int64_t>(hashes), line});
    if (end == text.size()) break;
    start = end + 1;
    ++line;
  }
  return headings;
}

NoteSections sectionsOf(std::string text) {
  auto headings = simpleHeadings(text);
  return NoteSections(std::move(text), headings);
}

std::string addresses(const NoteSections& sections) {
  std::string out;
  for (const auto& s : sections.sections()) out += "[" + s.address + "]";
  return out;
}

AutomationError resolveError(const NoteSections& sections, std::string_view address) {
  SCOPED_TRACE(address);
  return testing::expectError<AutomationError>([&] { (void)sections.resolve(SectionAddress::parse(address)); });
}

TEST(NoteSectionsTest, BuildsTreeRangesAndLead) {
  //                      0     6        15        25
  const auto sections = sectionsOf("Title\n# A\nbody\n## B\nb\n# C\n## D\n");
  ASSERT_EQ(sections.sections().size(), 4u);
  EXPECT_EQ(sections.lead(), (ByteRange{0, 6}));
  const auto& a = sections.sections()[0];
  EXPECT_EQ(a.range, (ByteRange{6, 22}));
  EXPECT_EQ(a.headingEnd, 10);
  EXPECT_EQ(a.preamble, (ByteRange{10, 15}));
  EXPECT_EQ(a.children, std::vector<std::size_t>{1});
  EXPECT_EQ(sections.sections()[1].parent, 0u);
  EXPECT_EQ(sections.sections()[1].range, (ByteRange{15, 22}));
  EXPECT_FALSE(sections.sections()[1].preamble);
  EXPECT_EQ(sections.sections()[2].preamble, std::nullopt);  // C is followed directly by D
  EXPECT_EQ(sections.sections()[3].range, (ByteRange{26, 31}));
}

TEST(NoteSectionsTest, EdgeShapes) {
  {
    SCOPED_TRACE("no headings");
    const auto sections = sectionsOf("just text\n");
    EXPECT_TRUE(sections.sections().empty());
    EXPECT_FALSE(sections.lead());
    EXPECT_TRUE(sections.outline().empty());
    EXPECT_EQ(resolveError(sections, "preamble").code, ErrorCode::notFound);
  }
  {
    SCOPED_TRACE("starts with a heading");
    EXPECT_FALSE(sectionsOf("# A\nx").lead());
  }
  {
    SCOPED_TRACE("CRLF heading");
    const auto sections = sectionsOf("# A  \r\nbody\r\n");
    EXPECT_EQ(sections.sections()[0].headingLine, "# A  ");
    EXPECT_EQ(sections.sections()[0].key, "# A");
    EXPECT_EQ(sections.sections()[0].headingEnd, 7);
    EXPECT_EQ(sections.sections()[0].range.start, 0);
  }
  {
    SCOPED_TRACE("BOM before the first heading");
    const auto sections = sectionsOf("\xEF\xBB\xBF# A\nx");
    EXPECT_FALSE(sections.lead());
    EXPECT_EQ(sections.sections()[0].range, (ByteRange{0, 8}));
    EXPECT_EQ(sections.sections()[0].headingLine, "# A");
  }
  {
    SCOPED_TRACE("last line without terminator");
    const auto sections = sectionsOf("x\n# A");
    EXPECT_EQ(sections.sections()[0].headingEnd, 5);
    EXPECT_EQ(sections.sections()[0].range, (ByteRange{2, 5}));
  }
  {
    SCOPED_TRACE("skipping levels");
    const auto sections = sectionsOf("# A\n### B\n## C\n");
    EXPECT_EQ(sections.sections()[1].parent, 0u);
    EXPECT_EQ(sections.sections()[2].parent, 0u);
    EXPECT_EQ(sections.sections()[1].range.end, sections.sections()[2].range.start);
  }
  {
    SCOPED_TRACE("bare hashes and closing hashes");
    const auto sections = sectionsOf("##\n# T ##\n");
    EXPECT_EQ(sections.sections()[0].key, "##");
    EXPECT_EQ(sections.sections()[1].key, "# T ##");
  }
}

TEST(NoteSectionsTest, KeysCollapseWhiteSpace) {
  EXPECT_EQ(NoteSections::key("  ## Two  words \t "), "## Two words");
  EXPECT_EQ(NoteSections::key("a\xE2\x80\x83"
                              "b"),
            "a b");  // em space
  EXPECT_EQ(NoteSections::key(" \n "), "");
}

TEST(NoteSectionsTest, ChoosesAddresses) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"parent disambiguates", "Title\n# A\n## B\n# C\n## B\n", "[# A][# A\n## B][# C][# C\n## B]"},
      {"same key twice at the top", "# K\n# K\n", "[# K\n1][# K\n2]"},
      {"same ancestors fall back to ordinals", "# P\n## X\n# P\n## X\n", "[# P\n1][## X\n1][# P\n2][## X\n2]"},
      {"grandparent needed", "# G1\n## P\n### X\n# G2\n## P\n### X\n",
       "[# G1][# G1\n## P][# G1\n## P\n### X][# G2][# G2\n## P][# G2\n## P\n### X]"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(addresses(sectionsOf(row.text)), row.expected);
  }
}

TEST(NoteSectionsTest, EveryAddressResolvesToItsSection) {
  const auto sections = sectionsOf("# G1\n## P\n### X\n# G2\n## P\n### X\n# P\n## X\n# P\n## X\n");
  for (std::size_t i = 0; i < sections.sections().size(); ++i) {
    SCOPED_TRACE(sections.sections()[i].address);
    EXPECT_EQ(sections.resolve(SectionAddress::parse(sections.sections()[i].address)),
              NoteSections::Target::section(i));
  }
}

TEST(NoteSectionsTest, ParsesAddresses) {
  struct Case {
    const char* text;
    SectionAddress expected;
  };
  const Case cases[] = {
      {"# A", {{"# A"}, std::nullopt, false}},
      {"preamble", {{"preamble"}, std::nullopt, false}},
      {"42", {{"42"}, std::nullopt, false}},
      {"# A\n2", {{"# A"}, 2, false}},
      {"# A\n2\npreamble", {{"# A"}, 2, true}},
      {"# A\n0", {{"# A", "0"}, std::nullopt, false}},
      {"# A\n99999999999999999999", {{"# A", "99999999999999999999"}, std::nullopt, false}},
      {"# A\n+2", {{"# A", "+2"}, std::nullopt, false}},
      {"\n  #   A  \n\n## B \n", {{"# A", "## B"}, std::nullopt, false}},
      {"# A\r\n## B", {{"# A ## B"}, std::nullopt, false}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(SectionAddress::parse(row.text), row.expected);
  }
  for (const char* blank : {"", " \n\t\n"}) {
    EXPECT_EQ(testing::expectError<AutomationError>([&] { (void)SectionAddress::parse(blank); }),
              AutomationError(ErrorCode::usage, "Address must not be empty"));
  }
}

TEST(NoteSectionsTest, ResolvesTargets) {
  const auto sections = sectionsOf("Lead\n# A\nintro\n## B\nb\n# C\n## B\n");
  using Target = NoteSections::Target;
  struct Case {
    const char* address;
    std::optional<Target> expected;  // none: not found
  };
  const Case cases[] = {
      {"preamble", Target::lead()},
      {"# A", Target::section(0)},
      {"# A\npreamble", Target::preambleOf(0)},
      {"#  A  \n\n## B", Target::section(1)},
      {"## B\n2", Target::section(3)},
      {"## B\n3", std::nullopt},
      {"# C\npreamble", std::nullopt},      // C has no preamble
      {"## B\n1\npreamble", std::nullopt},  // leaf section
      {"A", std::nullopt},                  // no '#'
      {"# A\n0", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.address);
    if (row.expected) {
      EXPECT_EQ(sections.resolve(SectionAddress::parse(row.address)), *row.expected);
    } else {
      EXPECT_EQ(resolveError(sections, row.address),
                AutomationError(ErrorCode::notFound, "No section matched the address."));
    }
  }
}

TEST(NoteSectionsTest, AddressMaySkipAncestors) {
  const auto sections = sectionsOf("# Top\n## Mid\n### Leaf\n# Other\n### Leaf\n");
  EXPECT_EQ(sections.resolve(SectionAddress::parse("# Top\n### Leaf")), NoteSections::Target::section(2));
}

TEST(NoteSectionsTest, AmbiguityListsCandidates) {
  const auto sections = sectionsOf("# A\nx\n## B\nfirst body\n# C\n## B\n  \n second\n");
  const AutomationError error = resolveError(sections, "## B");
  EXPECT_EQ(error.code, ErrorCode::ambiguous);
  EXPECT_EQ(error.message, "2 sections match that address; repeat the call with one of the candidates.");
  ASSERT_TRUE(error.details);
  EXPECT_EQ(error.details->text(false),
            R"({"candidates":[{"address":"# A\n## B","offset":6,"length":16,"snippet":"first body\n"},)"
            R"({"address":"# C\n## B","offset":26,"length":16,"snippet":"second\n"}]})");

  const AutomationError withPreamble = resolveError(sectionsOf("# A\nx\n## B\n# A\n## B\n"), "# A\npreamble");
  ASSERT_TRUE(withPreamble.details);
  EXPECT_EQ(withPreamble.details->text(false),
            R"({"candidates":[{"address":"# A\n1\npreamble","offset":4,"length":2,"snippet":"x\n## B\n"},)"
            R"({"address":"# A\n2","offset":11,"length":9,"snippet":"## B\n"}]})");
}

TEST(NoteSectionsTest, OutlinesAndEntries) {
  const auto sections = sectionsOf("Lead\n# A\nintro\n## B\nb\n# C\n");
  auto rows = [](const std::vector<OutlineEntry>& entries) {
    std::string out;
    for (const auto& e : entries)
      out += "[" + e.address + " " + std::to_string(e.offset) + "+" + std::to_string(e.length) + "]";
    return out;
  };
  EXPECT_EQ(rows(sections.outline()), "[preamble 0+5][# A 5+17][# A\npreamble 9+6][## B 15+7][# C 22+4]");
  EXPECT_EQ(rows(sections.outline(NoteSections::Target::section(0))), "[# A 5+17][# A\npreamble 9+6][## B 15+7]");
  EXPECT_EQ(rows(sections.outline(NoteSections::Target::preambleOf(0))), "[# A\npreamble 9+6]");
  EXPECT_EQ(rows(sections.outline(NoteSections::Target::lead())), "[preamble 0+5]");

  struct Case {
    std::int64_t offset;
    const char* address;  // null: none
  };
  const Case cases[] = {{0, "preamble"}, {5, "# A"},    {9, "# A\npreamble"}, {16, "## B"},
                        {22, "# C"},     {26, nullptr}, {-1, nullptr}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.offset);
    auto entry = sections.entry(row.offset);
    if (row.address) {
      ASSERT_TRUE(entry);
      EXPECT_EQ(entry->address, row.address);
    } else {
      EXPECT_FALSE(entry);
    }
  }
}

TEST(NoteSectionsTest, SnippetKeepsSixtyCharacters) {
  std::string body(70, 'x');
  const auto sections = sectionsOf("# A\n \n\t" + body);
  EXPECT_EQ(sections.snippet(0), std::string(60, 'x'));
}

}  // namespace
}  // namespace ravo
