#include <gtest/gtest.h>

#include "RavoNotes/Shell/WidgetConfiguration.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

using Split = std::optional<std::pair<std::string, std::string>>;

TEST(WidgetIdentifierTest, EachRuleCutsOnceAndChecksItsParts) {
  const std::string longest(256, 'n'), tooLong(257, 'n');
  const std::string withNul = std::string("L:a") + '\0' + "b";
  struct Case {
    std::string id;
    bool noteAccepted;
    Split tag;
    Split selectedNote;
    std::optional<std::pair<std::string, std::optional<std::string>>> selectedList;
  };
  const Case cases[] = {
      {"L:n", true, Split({"L", "n"}), Split({"L", "n"}), std::pair("L", std::optional<std::string>("n"))},
      {"L:", false, Split({"L", ""}), std::nullopt, std::pair("L", std::optional<std::string>())},
      {"L:a:b", true, Split({"L", "a:b"}), Split({"L", "a:b"}), std::pair("L", std::optional<std::string>("a:b"))},
      {":L:n", false, std::nullopt, Split({"L", "n"}), std::pair("", std::optional<std::string>("L:n"))},
      {"bad", false, std::nullopt, std::nullopt, std::nullopt},
      {"L:" + longest, true, Split({"L", longest}), Split({"L", longest}),
       std::pair("L", std::optional<std::string>(longest))},
      {"L:" + tooLong, false, std::nullopt, Split({"L", tooLong}), std::pair("L", std::optional<std::string>(tooLong))},
      {withNul, false, std::nullopt, Split({"L", withNul.substr(2)}),
       std::pair("L", std::optional<std::string>(withNul.substr(2)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.size() > 20 ? c.id.substr(0, 20) + "…" : c.id);
    EXPECT_EQ(widget_ids::checkedNoteEntityID(c.id).has_value(), c.noteAccepted);
    EXPECT_EQ(widget_ids::splitTagEntityID(c.id), c.tag);
    EXPECT_EQ(widget_ids::splitSelectedNoteID(c.id), c.selectedNote);
    EXPECT_EQ(widget_ids::splitSelectedListID(c.id), c.selectedList);
  }
}

WidgetSnapshotSummary snapshot() {
  WidgetSnapshotSummary out;
  out.libraryID = "L";
  for (int i = 0; i < 250; ++i) out.pinned.push_back({"p" + std::to_string(i), "Pinned " + std::to_string(i)});
  out.pinned.push_back({"untitled", ""});
  out.configuredPins.push_back({"c", "Configured"});
  out.tags = {"work", "home", "work/meetings"};
  out.configuredTags = {"old"};
  return out;
}

TEST(WidgetQueryTest, NotesResolveFromTheSnapshotOnlyAndRevealNothingWhenRedacted) {
  const auto notes = NoteWidgetQuery::entities({"L:p1", "bad", "L:x", "L:c", "M:p1", "L:x", "L:untitled"}, snapshot());
  EXPECT_EQ(notes, (std::vector<NoteWidgetEntity>{{"L:p1", "Pinned 1"},
                                                  {"L:x", "Unavailable Note"},
                                                  {"L:c", "Configured"},
                                                  {"M:p1", "Unavailable Note"},
                                                  {"L:x", "Unavailable Note"},
                                                  {"L:untitled", ""}}));
  EXPECT_EQ(notes.back().displayTitle(), "Untitled Note");
  EXPECT_EQ(NoteWidgetQuery::suggestedEntities(snapshot()).size(), NoteWidgetQuery::maxSuggestions);
  EXPECT_EQ(NoteWidgetQuery::suggestedEntities(snapshot()).front(), (NoteWidgetEntity{"L:p0", "Pinned 0"}));

  WidgetSnapshotSummary redacted = snapshot();
  redacted.redacted = true;
  EXPECT_EQ(NoteWidgetQuery::entities({"L:p1"}, redacted),
            (std::vector<NoteWidgetEntity>{{"L:p1", "Unavailable Note"}}));
  EXPECT_TRUE(NoteWidgetQuery::suggestedEntities(redacted).empty());
  EXPECT_EQ(NoteWidgetQuery::entities({"L:p1"}, std::nullopt),
            (std::vector<NoteWidgetEntity>{{"L:p1", "Unavailable Note"}}));
}

TEST(WidgetQueryTest, ListsAreTheInboxOrKnownTags) {
  EXPECT_EQ(TagWidgetQuery::entities({"L:", "M:", "L:work", "L:old", "L:gone", ":x"}, snapshot()),
            (std::vector<TagWidgetEntity>{{"L:", "Inbox"},
                                          {"M:", "Unavailable List"},
                                          {"L:work", "#work"},
                                          {"L:old", "#old"},
                                          {"L:gone", "Unavailable List"}}));
  EXPECT_EQ(TagWidgetQuery::suggestedEntities(snapshot()),
            (std::vector<TagWidgetEntity>{
                {"L:", "Inbox"}, {"L:work", "#work"}, {"L:home", "#home"}, {"L:work/meetings", "#work/meetings"}}));
  WidgetSnapshotSummary redacted = snapshot();
  redacted.redacted = true;
  EXPECT_EQ(TagWidgetQuery::entities({"L:"}, redacted), (std::vector<TagWidgetEntity>{{"L:", "Unavailable List"}}));
  EXPECT_TRUE(TagWidgetQuery::suggestedEntities(redacted).empty());
}

TEST(WidgetSelectionsTest, CollectTheOpenLibrarysNotesAndTagsFromTheWidgetsFile) {
  testing::TemporaryDirectory folder("widgets");
  const std::filesystem::path file = folder / "widgets.json";
  EXPECT_TRUE(MobileWidgetSelections::readConfigurations(file).empty()) << "no file: no widgets";
  testing::writeText(file, R"({"widgets": [
      {"configuration": "PinnedNoteConfiguration", "note": {"id": ":L:n1", "title": "One"}},
      {"configuration": "PinnedNoteConfiguration", "note": {"id": "M:n2"}},
      {"configuration": "PinnedNoteConfiguration"},
      {"configuration": "NoteListConfiguration", "list": {"id": "L:work", "title": "#work"}},
      {"configuration": "NoteListConfiguration", "list": {"id": "L:", "title": "Inbox"}},
      {"configuration": "SomethingElse", "note": {"id": "L:n3"}},
      "noise"]})");
  const std::vector<WidgetConfiguration> widgets = MobileWidgetSelections::readConfigurations(file);
  EXPECT_EQ(widgets.size(), 5u);
  EXPECT_EQ(MobileWidgetSelections::of(widgets, "L"), (MobileWidgetSelections{{"n1"}, {"work"}}));
  EXPECT_EQ(MobileWidgetSelections::of(widgets, "M"), (MobileWidgetSelections{{"n2"}, {}}));
  testing::writeText(file, "{not json");
  EXPECT_THROW((void)MobileWidgetSelections::readConfigurations(file), std::runtime_error);
}

}  // namespace
}  // namespace ravo::app
