#include <gtest/gtest.h>

#include "RavoNotesCore/Store/WikiLinkRewrites.h"
#include "StoreFixture.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;

constexpr std::int64_t kLater = 1'700'000'100'000;

WikiLinkRewriteRule titleRule(std::string oldKey, std::string newTitle) {
  WikiLinkRewriteRule rule;
  rule.targetKey = std::move(oldKey);
  rule.newTitle = std::move(newTitle);
  return rule;
}

WikiLinkRewriteRule headingRule(std::optional<std::string> targetKey, std::string oldKey, std::string newText,
                                bool sameNote = false) {
  WikiLinkRewriteRule rule;
  rule.targetKey = std::move(targetKey);
  rule.heading = WikiLinkRewriteRule::HeadingRename{std::move(oldKey), std::move(newText)};
  rule.sameNote = sameNote;
  return rule;
}

TEST(WikiLinkTextRewriteTest, RewritesOnlyTheLinksTheRuleAffects) {
  struct Case {
    const char* name;
    const char* text;
    WikiLinkRewriteRule rule;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain, spaced and headed links", "[[Alpha]], [[ alpha ]], [[Alpha/Intro|see]], [[Gamma]]",
       titleRule("alpha", "Beta"), "[[Beta]], [[ Beta ]], [[Beta/Intro|see]], [[Gamma]]"},
      {"slash in the new title is escaped", "x [[Alpha]]", titleRule("alpha", "A/B"), "x [[A\\/B]]"},
      {"a title that breaks the syntax is never written", "[[Alpha]]", titleRule("alpha", "A|B"), std::nullopt},
      {"closing brackets in the title", "[[Alpha]]", titleRule("alpha", "A]]B"), std::nullopt},
      {"two links on one line", "[[Alpha]][[Alpha/x]] [[alpha|a]]", titleRule("alpha", "Much Longer Title"),
       "[[Much Longer Title]][[Much Longer Title/x]] [[Much Longer Title|a]]"},
      {"byte order mark on the first line", "\xEF\xBB\xBF[[Alpha]] t", titleRule("alpha", "Beta"),
       "\xEF\xBB\xBF[[Beta]] t"},
      {"carriage returns become line feeds", "x\r\n[[Alpha]]\r\ny", titleRule("alpha", "Beta"), "x\n[[Beta]]\ny"},
      {"code is not a link", "`[[Alpha]]`\n```\n[[Alpha]]\n```", titleRule("alpha", "Beta"), std::nullopt},
      {"renamed heading", "[[Alpha/Intro]] [[Alpha/Other]]", headingRule("alpha", "intro", "Overview"),
       "[[Alpha/Overview]] [[Alpha/Other]]"},
      {"heading spacing kept", "[[Alpha/ Intro |x]]", headingRule("alpha", "intro", "Overview"),
       "[[Alpha/ Overview |x]]"},
      {"escaped old heading escapes the new one", "[[Alpha/a\\/b]]", headingRule("alpha", "a/b", "c/d"),
       "[[Alpha/c\\/d]]"},
      {"plain old heading writes the new one plainly", "[[Alpha/Intro]]", headingRule("alpha", "intro", "x/y"),
       "[[Alpha/x/y]]"},
      {"own links with an empty target", "[[/Intro]]", headingRule("alpha", "intro", "Overview", true),
       "[[/Overview]]"},
      {"empty target in another note", "[[/Intro]]", headingRule("alpha", "intro", "Overview", false), std::nullopt},
      {"heading links without a title key", "[[Alpha/Intro]]", headingRule(std::nullopt, "intro", "Overview"),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NoteTextEdits::rewritingWikiLinks(c.text, c.rule), c.expected);
  }
}

TEST(WikiLinkTextRewriteTest, RenamedHeadingNeedsExactlyOneUnambiguousChange) {
  using Pair = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    std::vector<std::string> from;
    std::vector<std::string> to;
    Pair expected;
  };
  const Case cases[] = {
      {{"Intro", "Body"}, {"Overview", "Body"}, Pair({"Intro", "Overview"})},
      {{"Intro", "Body"}, {"intro", "Body"}, std::nullopt},
      {{"Intro", "Body"}, {"Overview", "Body", "More"}, std::nullopt},
      {{"Intro", "Body"}, {"Overview", "Rest"}, std::nullopt},
      {{"Intro", "Body"}, {"Body", "Body"}, std::nullopt},
      {{"Intro", "Intro"}, {"Overview", "Intro"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.front() + " -> " + c.to.front());
    EXPECT_EQ(NoteTextEdits::renamedHeading(c.from, c.to), c.expected);
  }
}

TEST(WikiLinkTextRewriteTest, TargetStateReadsTitleHeadingsAndKeys) {
  LinkTargetState state("Alpha  Beta\n## Intro\n#\n### Deep", dateAt(5));
  EXPECT_EQ(state.title, "Alpha  Beta");
  EXPECT_EQ(state.headings, (std::vector<std::string>{"Intro", "Deep"}));
  EXPECT_EQ(state.headingLevels, (std::vector<int>{2, 3}));
  EXPECT_EQ(state.changeKey(), (std::vector<std::string>{"alpha beta", "intro", "deep"}));
  LinkTargetState direct("T", {"a", "b"}, std::nullopt, {}, dateAt(5));
  EXPECT_EQ(direct.headingLevels, (std::vector<int>{1, 1}));
}

class LinkRewriteTest : public StoreTest {
 protected:
  // Retitles the note the way an editor does, returning the state before.
  LinkTargetState edit(const Note& note, const std::string& text, std::int64_t at = kLater) {
    LinkTargetState before = *links_.linkTargetState(note.id);
    Note current = *store_.note(note.id);
    store_.updateText(note.id, text, current.revision, dateAt(at));
    return before;
  }
  std::string text(const std::string& id) { return store_.note(id)->text; }
  void exec(const std::string& sql, const StatementArguments& arguments = {}) {
    database_.pool()->write([&](Database& db) { db.execute(sql, arguments); });
  }

  WikiLinkRewrites links_{store_};
};

TEST_F(LinkRewriteTest, RenamingANoteRewritesLinksWithUndoAndRedo) {
  Note alpha = make("Alpha\n## Intro\n[[/Intro]]");
  Note one = make("One\n[[Alpha]] and [[Alpha#Heading|alias]] and [[Alpha/Intro|see]]");
  Note two = make("Two\r\n[[alpha]]");
  Note other = make("Other\n[[Gamma]]");
  LinkTargetState before = edit(alpha, "Beta\n## Intro\n[[/Intro]]");

  LinkRewriteResult result = links_.rewriteWikiLinks(alpha.id, before, {}, {}, dateAt(kLater + 10));

  std::vector<std::string> expected{one.id, two.id};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(result.changedNoteIds, expected);
  // A heading follows '/'; ‘Alpha#Heading’ is the title of another note.
  EXPECT_EQ(text(one.id), "One\n[[Beta]] and [[Alpha#Heading|alias]] and [[Beta/Intro|see]]");
  EXPECT_EQ(text(two.id), "Two\n[[Beta]]");
  EXPECT_EQ(text(other.id), "Other\n[[Gamma]]");
  EXPECT_EQ(store_.note(one.id)->modifiedAt, dateAt(kLater + 10));
  // The rewritten links carry the new key at once.
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM wiki_link WHERE targetKey = 'beta'"), 3);

  // The user goes on editing one note; undo leaves it alone.
  Note edited = *store_.note(two.id);
  store_.updateText(two.id, edited.text + " more", edited.revision, dateAt(kLater + 20));
  EXPECT_EQ(links_.undoLinkRewrite(result, dateAt(kLater + 30)), std::vector<std::string>{one.id});
  EXPECT_EQ(text(one.id), "One\n[[Alpha]] and [[Alpha#Heading|alias]] and [[Alpha/Intro|see]]");
  EXPECT_EQ(text(two.id), "Two\n[[Beta]] more");

  EXPECT_EQ(links_.redoLinkRewrite(result, dateAt(kLater + 40)), std::vector<std::string>{one.id});
  EXPECT_EQ(text(one.id), "One\n[[Beta]] and [[Alpha#Heading|alias]] and [[Beta/Intro|see]]");
  EXPECT_EQ(links_.redoLinkRewrite(result, dateAt(kLater + 50)), std::vector<std::string>{});
}

TEST_F(LinkRewriteTest, RenamingAHeadingRewritesOtherNotesAndTheNotesOwnLinks) {
  Note alpha = make("Alpha\n## Intro\n## Body\nsee [[/Intro]]");
  Note one = make("One\n[[Alpha/Intro]] [[Alpha/Body]]");
  LinkTargetState before = edit(alpha, "Alpha\n## Overview\n## Body\nsee [[/Intro]]");
  LinkRewriteResult result = links_.rewriteWikiLinks(alpha.id, before, {}, {}, dateAt(kLater));
  EXPECT_EQ(text(one.id), "One\n[[Alpha/Overview]] [[Alpha/Body]]");
  EXPECT_EQ(text(alpha.id), "Alpha\n## Overview\n## Body\nsee [[/Overview]]");
  EXPECT_EQ(result.changedNoteIds.size(), 2u);
}

TEST_F(LinkRewriteTest, ChangesThatKeepTheKeysRewriteNothing) {
  Note alpha = make("alpha  beta\n## Intro");
  make("One\n[[alpha beta]]");
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"case and spacing only", "Alpha Beta\n## Intro"},
      {"heading added while another renamed", "Alpha Beta\n## Overview\n## More"},
      {"title emptied", "\n## Intro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkTargetState before = edit(alpha, c.text);
    EXPECT_EQ(links_.rewriteWikiLinks(alpha.id, before, {}, {}, dateAt(kLater)), LinkRewriteResult{});
    store_.updateText(alpha.id, "alpha  beta\n## Intro", store_.note(alpha.id)->revision, dateAt(kLater));
  }
}

TEST_F(LinkRewriteTest, LinksToANewerNoteOfTheSameTitleStay) {
  Note alpha = make("Alpha", 1'700'000'000'000);
  make("Alpha\nthe newer one", 1'700'000'050'000);
  Note one = make("One\n[[Alpha]]");
  LinkTargetState before = edit(alpha, "Beta");
  EXPECT_FALSE(links_.rewriteWikiLinks(alpha.id, before, {}, {}, dateAt(kLater)).didChange());
  EXPECT_EQ(text(one.id), "One\n[[Alpha]]");
}

TEST_F(LinkRewriteTest, SkippedAndDeferringNotes) {
  Note alpha = make("Alpha");
  Note locked = make("Locked\n[[Alpha]]");
  Note readOnly = make("ReadOnly\n[[Alpha]]");
  Note unsaved = make("Unsaved\n[[Alpha]]");
  Note open = make("Open\n[[Alpha]]");
  exec("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id});
  exec("UPDATE note SET isReadOnly = 1 WHERE id = ?", {readOnly.id});
  LinkTargetState before = edit(alpha, "Beta");

  LinkRewriteResult deferred = links_.rewriteWikiLinks(alpha.id, before, {}, {open.id}, dateAt(kLater));
  LinkRewriteResult expectedDeferred;
  expectedDeferred.deferred = true;
  EXPECT_EQ(deferred, expectedDeferred);
  EXPECT_EQ(text(open.id), "Open\n[[Alpha]]");

  LinkRewriteResult result = links_.rewriteWikiLinks(alpha.id, before, {unsaved.id}, {locked.id}, dateAt(kLater));
  EXPECT_EQ(result.changedNoteIds, std::vector<std::string>{open.id});
  EXPECT_EQ(result.skippedLocked, std::vector<std::string>{locked.id});
  EXPECT_EQ(result.skippedReadOnly, std::vector<std::string>{readOnly.id});
  EXPECT_EQ(result.skippedUnsaved, std::vector<std::string>{unsaved.id});
  EXPECT_EQ(text(unsaved.id), "Unsaved\n[[Alpha]]");
  EXPECT_EQ(text(open.id), "Open\n[[Beta]]");
}

TEST_F(LinkRewriteTest, MissingTargetFails) {
  EXPECT_THROW((void)links_.rewriteWikiLinks("nope", LinkTargetState("A", dateAt(1)), {}, {}, dateAt(kLater)),
               StoreError);
  EXPECT_EQ(links_.linkTargetState("nope"), std::nullopt);
}

}  // namespace
}  // namespace ravo
