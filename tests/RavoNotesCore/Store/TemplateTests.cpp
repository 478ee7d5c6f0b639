#include <gtest/gtest.h>

#include <atomic>

#include "RavoNotesCore/Queries/Templates.h"
#include "RavoNotesCore/Store/TemplateExpansion.h"
#include "RavoNotesCore/Store/TemplateNotes.h"
#include "StoreFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;

// 2024-03-05 13:07 UTC: 14:07 on a Tuesday in Berlin.
constexpr std::int64_t kTuesdayAfternoon = 1'709'644'020'000;
// 2024-03-05 08:05 UTC: 09:05 in Berlin.
constexpr std::int64_t kTuesdayMorning = 1'709'625'900'000;

TemplateContext berlin(std::int64_t at = kTuesdayAfternoon) {
  TemplateContext context;
  context.now = dateAt(at);
  context.calendar = *Calendar::inTimeZone("Europe/Berlin");
  context.locale = "en_US";
  return context;
}

class FakeClipboard : public Clipboard {
 public:
  explicit FakeClipboard(std::optional<std::string> text) : text_(std::move(text)) {}
  std::int64_t changeCount() const override { return 1; }
  std::optional<std::string> text() const override {
    ++reads;
    return text_;
  }
  mutable std::atomic<int> reads{0};

 private:
  std::optional<std::string> text_;
};

TEST(TemplateExpansionTest, PlaceholdersAndProtectedText) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(TemplateContext&)> adjust;
    TemplateResult expected;
  };
  const auto none = [](TemplateContext&) {};
  const auto title = [](std::optional<std::string> value) {
    return [value](TemplateContext& context) { context.title = value; };
  };
  const auto clipboard = [](std::string value) {
    return [value](TemplateContext& context) { context.clipboard = value; };
  };
  const Case cases[] = {
      {"date", "{{date}}", none, {"2024-03-05", std::nullopt, false}},
      {"time", "at {{time}}", none, {"at 14:07", std::nullopt, false}},
      {"morning time", "{{time}}", [](TemplateContext& c) { c.now = dateAt(kTuesdayMorning); }, {"09:05"}},
      {"datetime", "{{datetime}}", none, {"2024-03-05 14:07"}},
      {"weekday", "{{weekday}}", none, {"Tuesday"}},
      {"weekday in German", "{{weekday}}", [](TemplateContext& c) { c.locale = "de_DE"; }, {"Dienstag"}},
      {"names are exact", "{{Date}} {{ date }} {{}} {{unknown}}", none, {"{{Date}} {{ date }} {{}} {{unknown}}"}},
      {"a third brace stays", "{{{date}}}", none, {"{2024-03-05}"}},
      {"unclosed", "{{date", none, {"{{date"}},
      {"brace inside the name", "{{da{te}}", none, {"{{da{te}}"}},
      {"inline code is kept", "`{{date}}` {{date}}", none, {"`{{date}}` 2024-03-05"}},
      {"fenced code is kept", "```\n{{date}}\n```\n{{date}}", none, {"```\n{{date}}\n```\n2024-03-05"}},
      {"first cursor counts", "x\nab{{cursor}}c{{cursor}}", none, {"x\nabc", 4}},
      {"cursor in UTF-16 units", "\xF0\x9F\x98\x80{{cursor}}", none, {"\xF0\x9F\x98\x80", 2}},
      {"title missing", "# {{title}}", none, {"# ", std::nullopt, true}},
      {"title over two lines", "# {{title}}", title("A\nB"), {"# A B"}},
      {"empty title", "# {{title}}", title(""), {"# "}},
      {"clipboard without template tags", "{{clipboard}}", clipboard("see #template/x now"), {"see now"}},
      {"clipboard is not expanded", "{{clipboard}}", clipboard("{{date}}"), {"{{date}}"}},
      {"no clipboard", "[{{clipboard}}]", none, {"[]"}},
      {"template tag line dropped", "Weekly\n#template\nbody", none, {"Weekly\nbody"}},
      {"template tag in a sentence", "Plan #Template/Weekly now", none, {"Plan now"}},
      {"other tags stay", "Plan #templates #tëmplate", none, {"Plan #templates #tëmplate"}},
      {"plain text", "plain\r\ntext\rend", none, {"plain\ntext\nend"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateContext context = berlin();
    c.adjust(context);
    EXPECT_EQ(Templates::instantiate(c.text, context), c.expected);
  }
}

TEST(TemplateExpansionTest, TheClipboardIsReadOnlyWhenAskedFor) {
  auto source = std::make_shared<FakeClipboard>("copied #template");
  TemplateContext context = berlin();
  context.clipboardSource = source;
  EXPECT_EQ(Templates::instantiate("{{date}}", context).text, "2024-03-05");
  EXPECT_EQ(source->reads, 0);
  EXPECT_EQ(Templates::instantiate("{{clipboard}} / {{clipboard}}", context).text, "copied / copied");
  EXPECT_EQ(source->reads, 1);
  context.clipboard = "given";
  EXPECT_EQ(Templates::instantiate("{{clipboard}}", context).text, "given");
  EXPECT_EQ(source->reads, 1);
}

TEST(TemplateExpansionTest, TemplateTagTest) {
  for (const char* tag : {"template", "Template", "TEMPLATE/Meeting", "template/a/b"}) {
    SCOPED_TRACE(tag);
    EXPECT_TRUE(Templates::isTemplateTag(tag));
  }
  for (const char* tag : {"templates", "tëmplate", "my/template", ""}) {
    SCOPED_TRACE(tag);
    EXPECT_FALSE(Templates::isTemplateTag(tag));
  }
}

class TemplateStoreTest : public StoreTest {
 protected:
  TemplateNotes templates_{store_};
};

TEST_F(TemplateStoreTest, TagLinePlacementAndCaret) {
  struct Case {
    const char* name;
    const char* templateText;
    TagPosition position;
    std::string expectedText;
    std::optional<std::int64_t> expectedCaret;
  };
  const Case cases[] = {
      {"empty, top", "#template", TagPosition::top, "#work\n\n", 7},
      {"empty, bottom", "#template", TagPosition::bottom, "\n\n#work", 0},
      {"caret below the title moves", "Title\nbody {{cursor}}", TagPosition::top, "Title\n#work\nbody ", 17},
      {"caret on the title stays", "Ti{{cursor}}tle\nbody", TagPosition::top, "Title\n#work\nbody", 2},
      {"bottom never moves the caret", "Title\nbody {{cursor}}", TagPosition::bottom, "Title\nbody \n#work", 11},
      {"a carried tag is not added again", "Title\n#WORK", TagPosition::bottom, "Title\n#WORK", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateNote made = templates_.createFromTemplateText(c.templateText, berlin(), std::nullopt, c.position, {"work"});
    EXPECT_EQ(made.note.text, c.expectedText);
    EXPECT_EQ(made.caretOffset, c.expectedCaret);
    EXPECT_EQ(made.note.createdAt, dateAt(kTuesdayAfternoon));
    EXPECT_EQ(*store_.note(made.note.id), made.note);
  }
}

TEST_F(TemplateStoreTest, WorkspaceTagIsAddedUnlessCovered) {
  const std::optional<Workspace> work = Workspace("Work");
  EXPECT_EQ(templates_.createFromTemplateText("T\n#work/plans", berlin(), work, TagPosition::bottom, {}).note.text,
            "T\n#work/plans");
  EXPECT_EQ(templates_.createFromTemplateText("T", berlin(), work, TagPosition::bottom, {"a b"}).note.text,
            "T\n#a b# #Work");
}

TEST_F(TemplateStoreTest, FromATemplateNote) {
  Note meeting = make("Meeting {{date}}\n#template/meeting\nAgenda {{cursor}}");
  TemplateNote plain = templates_.createFromTemplate(meeting.id, berlin());
  EXPECT_EQ(plain.note.text, "Meeting 2024-03-05\nAgenda ");
  EXPECT_EQ(plain.caretOffset, 26);
  EXPECT_EQ(plain.note.title, "Meeting 2024-03-05");

  TemplateNote tagged = templates_.createFromTemplate(meeting.id, berlin(), std::nullopt, TagPosition::top, {"work"});
  EXPECT_EQ(tagged.note.text, "Meeting 2024-03-05\n#work\nAgenda ");
  EXPECT_EQ(tagged.caretOffset, 32);
  database_.pool()->read([&](Database& db) { EXPECT_EQ(Templates::list(db).size(), 1u); });
}

TEST_F(TemplateStoreTest, Refusals) {
  Note locked = make("Locked\n#template");
  database_.pool()->write([&](Database& db) { db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id}); });
  const auto count = [&] { return scalar<std::int64_t>("SELECT COUNT(*) FROM note"); };
  const std::int64_t before = count();
  EXPECT_EQ(testing::expectError<StoreError>([&] { (void)templates_.createFromTemplate(locked.id, berlin()); }),
            StoreError::noteLocked(locked.id));
  EXPECT_EQ(testing::expectError<StoreError>(
                [&] { (void)templates_.createFromTemplate("missing", berlin(), std::nullopt, TagPosition::top, {}); }),
            StoreError::noteNotFound("missing"));
  EXPECT_EQ(testing::expectError<StoreError>([&] {
              (void)templates_.createFromTemplateText("T", berlin(), std::nullopt, TagPosition::top, {" / "});
            }),
            StoreError::invalidTag(" / "));
  EXPECT_EQ(count(), before);
}

}  // namespace
}  // namespace ravo
