#include <gtest/gtest.h>

#include <limits>

#include "RavoNotesCore/EditorBridge/EditorToHostMessage.h"
#include "RavoNotesCore/EditorBridge/HostToEditorMessage.h"

namespace ravo {
namespace {

using nlohmann::json;
namespace H = HostMessage;

std::string encoded(HostToEditorMessage::Payload payload) {
  return HostToEditorMessage{std::move(payload)}.toJSON().dump();
}

TEST(HostToEditorMessageTest, WritesEachCaseInItsKeyOrder) {
  std::vector<FoldEntry> folds(10'001, FoldEntry{1, "0123abcd"});
  EditorTypography typography{.fontHeading = std::string(101, 'h'), .fontCode = std::string(100, 'c')};
  struct Case {
    HostToEditorMessage::Payload message;
    std::string expected;
  };
  const Case cases[] = {
      {H::Focus{}, R"({"type":"focus"})"},
      {H::LoadNote{"n", "Text", 4, false, {}, {}, {}},
       R"({"type":"loadNote","noteId":"n","text":"Text","revision":4,"readOnly":false})"},
      {H::LoadNote{"n", "", 1, true, SelectionRange{5, 2}, 0.5, std::vector<FoldEntry>{}},
       R"({"type":"loadNote","noteId":"n","text":"","revision":1,"readOnly":true,"selection":{"anchor":5,"head":2},"scrollTop":0.5,"foldState":[]})"},
      {H::ApplyExternalChange{"n", 3, ChangeSet::fromJSON(R"([2,[1,"x"]])")},
       R"({"type":"applyExternalChange","noteId":"n","revision":3,"changeSet":[2,[1,"x"]]})"},
      {H::ApplyCommand{EditorCommandName::bold, {}}, R"({"type":"applyCommand","name":"bold"})"},
      {H::ApplyCommand{EditorCommandName::heading, std::map<std::string, CommandArgument>{}},
       R"({"type":"applyCommand","name":"heading","args":{}})"},
      {H::ApplyCommand{EditorCommandName::heading,
                       std::map<std::string, CommandArgument>{{"level", {std::int64_t{2}}}}},
       R"({"type":"applyCommand","name":"heading","args":{"level":2}})"},
      {H::LinkPreview{LinkPreviewReply{"r", "https://a", {}, {}, {}}},
       R"({"type":"linkPreview","requestId":"r","url":"https://a"})"},
      {H::SetSettings{}, R"({"type":"setSettings"})"},
      {H::SetSettings{EditorSettings{.theme = TokenMap{{"color-text", "#000000"}}}},
       R"({"type":"setSettings","theme":{}})"},
      {H::SetSettings{
           EditorSettings{.hideMarkdown = true, .typography = typography, .appearance = EditorAppearance::dark}},
       R"({"type":"setSettings","hideMarkdown":true,"typography":{"fontCode":")" + std::string(100, 'c') +
           R"("},"appearance":"dark"})"},
      {H::FreezeForClose{"r", "n"}, R"({"type":"freezeForClose","requestId":"r","noteId":"n"})"},
      {H::Unfreeze{"r", "n"}, R"({"type":"unfreeze","requestId":"r","noteId":"n"})"},
      {H::SearchHighlight{"n", "q", {}}, R"({"type":"searchHighlight","noteId":"n","query":"q","terms":[]})"},
      {H::CompletionResults{"r", {CompletionItem{"#work", "work", {}, "tag"}}},
       R"({"type":"completionResults","requestId":"r","items":[{"label":"#work","insert":"work","icon":"tag"}]})"},
      {H::TagIcons{{{"work", "briefcase"}}}, R"({"type":"tagIcons","icons":{"work":"briefcase"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(encoded(c.message), c.expected);
  }
  json cut = HostToEditorMessage{H::LoadNote{"n", "", 1, false, {}, {}, folds}}.toJSON();
  EXPECT_EQ(cut["foldState"].size(), 10'000u);
  folds.resize(10'000);
  json whole = HostToEditorMessage{H::LoadNote{"n", "", 1, false, {}, {}, folds}}.toJSON();
  EXPECT_EQ(whole["foldState"].size(), 10'000u);
  EXPECT_THROW((void)encoded(H::LoadNote{"n", "", 1, false, {}, std::numeric_limits<double>::infinity(), {}}),
               std::invalid_argument);
}

struct Refusal {
  std::string json;
  std::string description;
  std::string path;
};

TEST(EditorToHostMessageTest, ChecksReportTheFirstFaultAtItsKey) {
  const std::string rect = R"("rect":{"x":0,"y":0,"width":1,"height":1})";
  const std::string digest(64, 'a');
  const Refusal cases[] = {
      {R"({"type":"Ready","version":7})", "unknown editor message type Ready", "type"},
      {R"({"type":" ready","version":7})", "unknown editor message type  ready", "type"},
      {R"({"type":"scrollChanged","scrollTop":-1})", "Invalid scroll offset", "scrollTop"},
      {R"({"type":"recoveryText","noteId":"","baseRevision":1})", "Invalid recovery identity", "noteId"},
      {R"({"type":"recoveryText","noteId":"n","baseRevision":-1})", "Invalid recovery identity", "noteId"},
      {R"({"type":"headingMenu","line":0,"level":1})", "heading line 0 level 1", "line"},
      {R"({"type":"headingMenu","line":3,"level":7})", "heading line 3 level 7", "line"},
      {R"({"type":"headingMenu","line":1,"level":6,"noteId":"n","menuId":""})", "empty menuId", "menuId"},
      {R"({"type":"tableMenu","row":1,"column":0,"rows":1,"columns":1})", "table cell 1,0 of 1x1", "row"},
      {R"({"type":"tableMenu","row":0,"column":0,"rows":1,"columns":1,"noteId":"n","menuId":"m","alignment":"middle",)" +
           rect + "}",
       "Cannot initialize TableAlignment from invalid String value middle", "alignment"},
      {R"({"type":"currentHeading","index":-1})", "negative heading index", "index"},
      {R"({"type":"formatState","headingLevel":0})", "heading level 0", "headingLevel"},
      {R"({"type":"formatState","noteId":"n","active":["bold","strikethrough"],"inTodo":false,"inCode":false,"canIndent":false})",
       "Cannot initialize EditorCommandName from invalid String value strikethrough", "active.Index 1"},
      {R"({"type":"editLinkRequest","from":5,"to":4})", "link range 5..<4", "from"},
      {R"({"type":"attachmentTap","from":0,"to":1,"filename":""})", "range 0..<1 or empty filename", "to"},
      {R"({"type":"attachmentMenu","from":-1,"to":1,"filename":"a"})", "range -1..<1 or empty filename", "to"},
      {R"({"type":"insertAttachments","items":[],"insertId":"i"})", "no items, unnamed or too large", "items"},
      {R"({"type":"insertAttachments","items":[{"filename":"","dataBase64":""}],"insertId":"i"})",
       "no items, unnamed or too large", "items"},
      {R"({"type":"pasteAttachments","items":[{"from":0,"to":1,"filename":"a"}],"insertId":"i","sourceNoteId":""})",
       "invalid pasted attachments", "items"},
      {R"({"type":"attachmentsRefused","filenames":["a"],"reason":"TooLarge"})", "unknown refusal", "reason"},
      {R"({"type":"attachmentsRefused","filenames":[],"reason":"tooLarge"})", "unknown refusal", "reason"},
      {R"({"type":"cutAttachments","filenames":["a",""]})", "no filenames", "filenames"},
      {R"({"type":"quickLook","filename":""})", "empty filename", "filename"},
      {R"({"type":"frozenForClose","requestId":"r","ok":true,"sha256":")" + std::string(64, 'A') + R"("})",
       "inconsistent frozenForClose", "ok"},
      {R"({"type":"frozenForClose","requestId":"r","ok":true,"sha256":")" + std::string(63, 'a') + R"("})",
       "inconsistent frozenForClose", "ok"},
      {R"({"type":"frozenForClose","requestId":"r","ok":true,"sha256":")" + digest + R"(","reason":"timeout"})",
       "inconsistent frozenForClose", "ok"},
      {R"({"type":"frozenForClose","requestId":"r","ok":false,"sha256":")" + digest + R"(","reason":"timeout"})",
       "inconsistent frozenForClose", "ok"},
      {R"({"type":"frozenForClose","requestId":"r","ok":false,"lastAckedTxId":"","reason":"timeout"})",
       "inconsistent frozenForClose", "ok"},
      {R"({"type":"requestLinkPreview","requestId":"","url":"https://a"})", "invalid link preview request", "url"},
      {R"({"type":"requestLinkPreview","requestId":"r","url":"ftp://a"})", "invalid link preview request", "url"},
      {R"({"type":"requestLinkPreview","requestId":"r","url":"https://)" + std::string(4089, 'a') + R"("})",
       "invalid link preview request", "url"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 160));
    try {
      (void)EditorToHostMessage::fromJSON(json::parse(c.json));
      ADD_FAILURE() << "decoded";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
      EXPECT_EQ(error.description(), c.description);
      EXPECT_EQ(error.pathText(), c.path);
    }
  }
}

TEST(EditorToHostMessageTest, MissingAndMistypedKeysUseTheOrdinaryKinds) {
  struct Case {
    std::string json;
    DecodingError::Kind kind;
    std::string path;
  };
  const Case cases[] = {
      {R"({"version":7})", DecodingError::Kind::keyNotFound, "type"},
      {R"({"type":7})", DecodingError::Kind::typeMismatch, "type"},
      {R"({"type":"ready","version":"7"})", DecodingError::Kind::typeMismatch, "version"},
      {R"({"type":"ready","version":null})", DecodingError::Kind::valueNotFound, "version"},
      {R"({"type":"ready","version":7.5})", DecodingError::Kind::typeMismatch, "version"},
      {R"({"type":"foldState","noteId":"n","folds":{}})", DecodingError::Kind::typeMismatch, "folds"},
      {R"({"type":"calloutMenu","noteId":"n","menuId":"m","calloutType":"note","rect":{"x":0,"y":0,"width":1}})",
       DecodingError::Kind::keyNotFound, "rect.height"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      (void)EditorToHostMessage::fromJSON(json::parse(c.json));
      ADD_FAILURE() << "decoded";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind, c.kind);
      EXPECT_EQ(error.pathText(), c.path);
    }
  }
}

TEST(EditorToHostMessageTest, AttachmentLimitsAreCheckedAtTheBoundary) {
  auto message = [](std::vector<std::int64_t> sizes) {
    json items = json::array();
    for (std::int64_t size : sizes) items.push_back({{"filename", "f"}, {"dataBase64", std::string(size, 'A')}});
    return json{{"type", "insertAttachments"}, {"items", items}, {"insertId", "i"}, {"noteId", "n"}};
  };
  const std::int64_t item = EditorBridge::maxAttachmentBase64Length;
  EXPECT_NO_THROW((void)EditorToHostMessage::fromJSON(message({item, item})));
  EXPECT_THROW((void)EditorToHostMessage::fromJSON(message({item, item, 1})), DecodingError);
  EXPECT_THROW((void)EditorToHostMessage::fromJSON(message({item + 1})), DecodingError);
}

TEST(EditorToHostMessageTest, EveryMessageRoundTrips) {
  const std::string rect = R"({"x":1.5,"y":2,"width":3,"height":4})";
  const std::string digest(64, 'b');
  const std::string messages[] = {
      R"({"type":"ready","version":6})",
      R"({"type":"changes","noteId":"n","txId":"t","baseRevision":1,"revision":2,"changeSet":[3,[0,"ab"]]})",
      R"({"type":"recoveryText","noteId":"n","baseRevision":0,"text":"x"})",
      R"({"type":"scrollChanged","scrollTop":-0.0,"noteId":"n"})",
      R"({"type":"selectionChanged","noteId":"n","anchor":4,"head":1})",
      R"({"type":"checksum","requestId":"r","noteId":"n","sha256":"x"})",
      R"({"type":"error","message":"m"})",
      R"({"type":"frozenForClose","requestId":"r","ok":true,"sha256":")" + digest +
          R"(","lastAckedTxId":"t","noteId":"n","editedSinceLoad":true})",
      R"({"type":"frozenForClose","requestId":"r","ok":false,"reason":"composing","noteId":"n","editedSinceLoad":false})",
      R"({"type":"headingMenu","line":1,"level":6,"noteId":"n","menuId":"m","folded":true,"rect":)" + rect + "}",
      R"({"type":"tableMenu","row":0,"column":0,"rows":1,"columns":1,"noteId":"n","menuId":"m","rect":)" + rect + "}",
      R"({"type":"calloutMenu","noteId":"n","menuId":"m","calloutType":"caution","rect":)" + rect + "}",
      R"({"type":"completionState","noteId":"n","kind":"wikiLink"})",
      R"({"type":"currentHeading","noteId":"n"})",
      R"({"type":"foldState","noteId":"n","folds":[{"line":2,"hash":"00000000"}]})",
      R"({"type":"formatState","noteId":"n","active":["bold","italic"],"inTodo":true,"inCode":false,"canIndent":true})",
      R"({"type":"openLink","noteId":"n","kind":"wiki","target":"T","heading":"H","newWindow":false})",
      R"({"type":"editLinkRequest","from":2,"to":2,"noteId":"n","requestId":"r","title":"t","url":"u","editing":false,"caretRect":)" +
          rect + "}",
      R"({"type":"insertAttachments","items":[{"filename":"a.png","dataBase64":"AAAA"}],"insertId":"i","noteId":"n"})",
      R"({"type":"pasteAttachments","items":[{"from":0,"to":3,"filename":"a"}],"insertId":"i","sourceNoteId":"s","noteId":"n","text":"t"})",
      R"({"type":"attachmentsRefused","filenames":["big.mov"],"reason":"tooLarge","noteId":"n"})",
      R"({"type":"cutAttachments","filenames":["a"],"noteId":"n"})",
      R"({"type":"quickLook","filename":"a","noteId":"n"})",
      R"({"type":"attachmentTap","from":0,"to":0,"filename":"a","noteId":"n","source":"s"})",
      R"({"type":"attachmentMenu","from":1,"to":2,"filename":"a","noteId":"n","source":"s"})",
      R"({"type":"copyText","text":"t","html":"<b>t</b>"})",
      R"({"type":"requestCompletions","noteId":"n","requestId":"r","kind":"emoji","query":"sm"})",
      R"({"type":"requestLinkPreview","requestId":"r","url":"HTTPS://a","noteId":"n","mode":"paste"})",
  };
  std::set<std::string> types;
  for (const std::string& text : messages) {
    SCOPED_TRACE(text);
    EditorToHostMessage message = EditorToHostMessage::fromJSON(json::parse(text));
    types.emplace(message.type());
    EXPECT_EQ(EditorToHostMessage::fromJSON(json::parse(message.toJSON().dump())), message);
  }
  EXPECT_EQ(types.size(), std::variant_size_v<EditorToHostMessage::Payload>);

  auto format = EditorToHostMessage::fromJSON(json::parse(
      R"({"type":"formatState","noteId":"n","active":["bold","bold"],"inTodo":false,"inCode":false,"canIndent":false,"extra":1})"));
  EXPECT_EQ(std::get<EditorMessage::FormatStateChanged>(format.payload).state.active.size(), 1u);
}

TEST(ChangesReplyTest, Forms) {
  EXPECT_EQ(ChangesReply::acked(3).toJSON().dump(), R"({"status":"acked","revision":3})");
  EXPECT_EQ(ChangesReply::duplicate(3).toJSON().dump(), R"({"status":"duplicate","revision":3})");
  EXPECT_EQ(ChangesReply::needsFullText(12).toJSON().dump(), R"({"status":"needsFullText","currentRevision":12})");
}

}  // namespace
}  // namespace ravo
