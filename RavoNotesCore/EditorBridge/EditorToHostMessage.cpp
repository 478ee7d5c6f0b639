#include "RavoNotesCore/EditorBridge/EditorToHostMessage.h"

#include <cmath>
#include <functional>
#include <unordered_map>

namespace ravo {
namespace {

using Json = nlohmann::ordered_json;
using namespace EditorMessage;

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

constexpr std::string_view typeNames[] = {"ready",
                                          "changes",
                                          "recoveryText",
                                          "scrollChanged",
                                          "selectionChanged",
                                          "checksum",
                                          "error",
                                          "frozenForClose",
                                          "headingMenu",
                                          "tableMenu",
                                          "calloutMenu",
                                          "completionState",
                                          "currentHeading",
                                          "foldState",
                                          "formatState",
                                          "openLink",
                                          "editLinkRequest",
                                          "insertAttachments",
                                          "pasteAttachments",
                                          "attachmentsRefused",
                                          "cutAttachments",
                                          "quickLook",
                                          "attachmentTap",
                                          "attachmentMenu",
                                          "copyText",
                                          "requestCompletions",
                                          "requestLinkPreview"};
static_assert(std::size(typeNames) == std::variant_size_v<EditorToHostMessage::Payload>);

std::string rangeText(std::int64_t from, std::int64_t to) {
  return std::to_string(from) + "..<" + std::to_string(to);
}

Json textOf(const ChangeSet& changeSet) {
  return Json::parse(changeSet.toJSON());
}

// ---- decoding, one function per message, keys in their fixed order ----

EditorToHostMessage::Payload readRecoveryText(const JSONReader& r) {
  RecoveryText m;
  m.noteId = r.string("noteId");
  m.baseRevision = r.integer("baseRevision");
  if (m.noteId.empty() || m.baseRevision < 0) r.fail("noteId", "Invalid recovery identity");
  m.text = r.string("text");
  return m;
}

EditorToHostMessage::Payload readScrollChanged(const JSONReader& r) {
  ScrollChanged m;
  m.scrollTop = r.number("scrollTop");
  if (!std::isfinite(m.scrollTop) || m.scrollTop < 0) r.fail("scrollTop", "Invalid scroll offset");
  m.noteId = r.string("noteId");
  return m;
}

bool isDigest(const std::optional<std::string>& text) {
  return text && text->size() == 64 && isLowercaseHex(*text);
}

EditorToHostMessage::Payload readFrozenForClose(const JSONReader& r) {
  FrozenForClose m;
  m.requestId = r.string("requestId");
  m.ok = r.boolean("ok");
  m.sha256 = r.optionalString("sha256");
  m.lastAckedTxId = r.optionalString("lastAckedTxId");
  m.reason = readOptionalEnumeration<FreezeFailure>(r, "reason");
  bool consistent = !m.requestId.empty() && !(m.lastAckedTxId && m.lastAckedTxId->empty()) &&
                    (m.ok ? isDigest(m.sha256) && !m.reason : !m.sha256 && m.reason);
  if (!consistent) r.fail("ok", "inconsistent frozenForClose");
  m.noteId = r.string("noteId");
  m.editedSinceLoad = r.boolean("editedSinceLoad");
  return m;
}

EditorToHostMessage::Payload readHeadingMenu(const JSONReader& r) {
  HeadingMenuRequest m;
  m.line = r.integer("line");
  m.level = r.integer("level");
  if (m.line < 1 || m.level < 1 || m.level > 6) {
    r.fail("line", "heading line " + std::to_string(m.line) + " level " + std::to_string(m.level));
  }
  m.noteId = r.string("noteId");
  m.menuId = r.string("menuId");
  if (m.menuId.empty()) r.fail("menuId", "empty menuId");
  m.folded = r.boolean("folded");
  m.rect = CaretRect::fromJSON(r.object("rect"));
  return m;
}

EditorToHostMessage::Payload readTableMenu(const JSONReader& r) {
  TableMenuRequest m;
  m.row = r.integer("row");
  m.column = r.integer("column");
  m.rows = r.integer("rows");
  m.columns = r.integer("columns");
  if (m.row < 0 || m.column < 0 || m.row >= m.rows || m.column >= m.columns) {
    r.fail("row", "table cell " + std::to_string(m.row) + "," + std::to_string(m.column) + " of " +
                      std::to_string(m.rows) + "x" + std::to_string(m.columns));
  }
  m.noteId = r.string("noteId");
  m.menuId = r.string("menuId");
  if (m.menuId.empty()) r.fail("menuId", "empty menuId");
  m.alignment = readOptionalEnumeration<TableAlignment>(r, "alignment");
  m.rect = CaretRect::fromJSON(r.object("rect"));
  return m;
}

EditorToHostMessage::Payload readCalloutMenu(const JSONReader& r) {
  CalloutMenuRequest m;
  m.noteId = r.string("noteId");
  m.menuId = r.string("menuId");
  if (m.menuId.empty()) r.fail("menuId", "empty menuId");
  m.calloutType = readEnumeration<CalloutType>(r, "calloutType");
  m.rect = CaretRect::fromJSON(r.object("rect"));
  return m;
}

EditorToHostMessage::Payload readCurrentHeading(const JSONReader& r) {
  CurrentHeading m;
  m.index = r.optionalInteger("index");
  if (m.index && *m.index < 0) r.fail("index", "negative heading index");
  m.noteId = r.string("noteId");
  return m;
}

EditorToHostMessage::Payload readFormatState(const JSONReader& r) {
  FormatStateChanged m;
  m.state.headingLevel = r.optionalInteger("headingLevel");
  if (m.state.headingLevel && (*m.state.headingLevel < 1 || *m.state.headingLevel > 6)) {
    r.fail("headingLevel", "heading level " + std::to_string(*m.state.headingLevel));
  }
  m.noteId = r.string("noteId");
  std::vector<std::string> path = r.pathTo("active");
  const auto& names = JSONReader::asArray(r.required("active"), path);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string> elementPath = path;
    elementPath.push_back("Index " + std::to_string(i));
    std::string name = JSONReader::asString(names[i], elementPath);
    auto command = fromRawValue<EditorCommandName>(name);
    if (!command) {
      throw DecodingError(DecodingError::Kind::dataCorrupted,
                          "Cannot initialize EditorCommandName from invalid String value " + name, elementPath);
    }
    m.state.active.insert(*command);
  }
  m.state.inTodo = r.boolean("inTodo");
  m.state.inCode = r.boolean("inCode");
  m.state.canIndent = r.boolean("canIndent");
  return m;
}

EditorToHostMessage::Payload readEditLink(const JSONReader& r) {
  EditLinkRequest m;
  m.from = r.integer("from");
  m.to = r.integer("to");
  if (m.from < 0 || m.to < m.from) r.fail("from", "link range " + rangeText(m.from, m.to));
  m.noteId = r.string("noteId");
  m.requestId = r.string("requestId");
  m.title = r.string("title");
  m.url = r.string("url");
  m.editing = r.boolean("editing");
  m.caretRect = CaretRect::fromJSON(r.object("caretRect"));
  return m;
}

EditorToHostMessage::Payload readInsertAttachments(const JSONReader& r) {
  InsertAttachments m;
  m.items = readObjectList<AttachmentUpload>(r, "items", AttachmentUpload::fromJSON);
  m.insertId = r.string("insertId");
  bool fits = !m.items.empty() && !m.insertId.empty();
  std::int64_t total = 0;
  for (const AttachmentUpload& item : m.items) {
    if (!fits) break;
    auto length = static_cast<std::int64_t>(item.dataBase64.size());
    fits = !item.filename.empty() && length <= EditorBridge::maxAttachmentBase64Length;
    total += length;
  }
  if (!fits || total > EditorBridge::maxUploadBase64Length) r.fail("items", "no items, unnamed or too large");
  m.noteId = r.string("noteId");
  return m;
}

EditorToHostMessage::Payload readPasteAttachments(const JSONReader& r) {
  PasteAttachments m;
  m.items = readObjectList<PastedAttachment>(r, "items", pastedAttachmentFromJSON);
  m.insertId = r.string("insertId");
  m.sourceNoteId = r.string("sourceNoteId");
  bool valid = !m.items.empty() && !m.insertId.empty() && !m.sourceNoteId.empty();
  for (const PastedAttachment& item : m.items) {
    valid = valid && item.from >= 0 && item.to >= item.from && !item.filename.empty();
  }
  if (!valid) r.fail("items", "invalid pasted attachments");
  m.noteId = r.string("noteId");
  m.text = r.string("text");
  return m;
}

EditorToHostMessage::Payload readAttachmentsRefused(const JSONReader& r) {
  AttachmentsRefused m;
  m.filenames = r.strings("filenames");
  std::string reason = r.string("reason");
  if (reason != "tooLarge" || m.filenames.empty()) r.fail("reason", "unknown refusal");
  m.noteId = r.string("noteId");
  return m;
}

EditorToHostMessage::Payload readCutAttachments(const JSONReader& r) {
  CutAttachments m;
  m.filenames = r.strings("filenames");
  bool valid = !m.filenames.empty();
  for (const std::string& name : m.filenames) valid = valid && !name.empty();
  if (!valid) r.fail("filenames", "no filenames");
  m.noteId = r.string("noteId");
  return m;
}

template <typename Message>
EditorToHostMessage::Payload readAttachmentRange(const JSONReader& r) {
  Message m;
  m.from = r.integer("from");
  m.to = r.integer("to");
  m.filename = r.string("filename");
  if (m.from < 0 || m.to < m.from || m.filename.empty()) {
    r.fail("to", "range " + rangeText(m.from, m.to) + " or empty filename");
  }
  m.noteId = r.string("noteId");
  m.source = r.string("source");
  return m;
}

bool isWebURL(const std::string& url) {
  std::string prefix;
  for (std::size_t i = 0; i < url.size() && i < 8; ++i) {
    char c = url[i];
    prefix += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return prefix.rfind("http://", 0) == 0 || prefix.rfind("https://", 0) == 0;
}

EditorToHostMessage::Payload readLinkPreview(const JSONReader& r) {
  LinkPreviewRequest m;
  m.requestId = r.string("requestId");
  m.url = r.string("url");
  if (m.requestId.empty() || !isWebURL(m.url) || m.url.size() > 4096) {
    r.fail("url", "invalid link preview request");
  }
  m.noteId = r.string("noteId");
  m.mode = readEnumeration<LinkPreviewMode>(r, "mode");
  return m;
}

using Reader = std::function<EditorToHostMessage::Payload(const JSONReader&)>;

const std::unordered_map<std::string_view, Reader>& readers() {
  static const std::unordered_map<std::string_view, Reader> table = {
      {"ready", [](const JSONReader& r) -> EditorToHostMessage::Payload { return Ready{r.integer("version")}; }},
      {"changes",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         Changes m;
         m.noteId = r.string("noteId");
         m.txId = r.string("txId");
         m.baseRevision = r.integer("baseRevision");
         m.revision = r.integer("revision");
         try {
           m.changeSet = ChangeSet::fromJSONValue(r.required("changeSet"));
         } catch (DecodingError& error) {
           if (error.codingPath.empty()) error.codingPath = r.pathTo("changeSet");
           throw;
         }
         return m;
       }},
      {"recoveryText", readRecoveryText},
      {"scrollChanged", readScrollChanged},
      {"selectionChanged",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         SelectionChanged m;
         m.noteId = r.string("noteId");
         m.anchor = r.integer("anchor");
         m.head = r.integer("head");
         return m;
       }},
      {"checksum",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         return Checksum{r.string("requestId"), r.string("noteId"), r.string("sha256")};
       }},
      {"error",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         EditorMessage::Error m;
         m.message = r.string("message");
         m.stack = r.optionalString("stack");
         return m;
       }},
      {"frozenForClose", readFrozenForClose},
      {"headingMenu", readHeadingMenu},
      {"tableMenu", readTableMenu},
      {"calloutMenu", readCalloutMenu},
      {"completionState",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         CompletionState m;
         m.noteId = r.string("noteId");
         m.kind = readOptionalEnumeration<TypingKind>(r, "kind");
         return m;
       }},
      {"currentHeading", readCurrentHeading},
      {"foldState",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         FoldStateChanged m;
         m.noteId = r.string("noteId");
         m.folds = FoldEntry::valid(r.required("folds"), r.pathTo("folds"));
         return m;
       }},
      {"formatState", readFormatState},
      {"openLink",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         OpenLinkRequest m;
         m.noteId = r.string("noteId");
         m.kind = readEnumeration<LinkKind>(r, "kind");
         m.target = r.string("target");
         m.heading = r.optionalString("heading");
         m.newWindow = r.boolean("newWindow");
         return m;
       }},
      {"editLinkRequest", readEditLink},
      {"insertAttachments", readInsertAttachments},
      {"pasteAttachments", readPasteAttachments},
      {"attachmentsRefused", readAttachmentsRefused},
      {"cutAttachments", readCutAttachments},
      {"quickLook",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         QuickLook m;
         m.filename = r.string("filename");
         if (m.filename.empty()) r.fail("filename", "empty filename");
         m.noteId = r.string("noteId");
         return m;
       }},
      {"attachmentTap", readAttachmentRange<AttachmentTap>},
      {"attachmentMenu", readAttachmentRange<AttachmentMenu>},
      {"copyText",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         CopyText m;
         m.text = r.string("text");
         m.html = r.optionalString("html");
         return m;
       }},
      {"requestCompletions",
       [](const JSONReader& r) -> EditorToHostMessage::Payload {
         CompletionRequest m;
         m.noteId = r.string("noteId");
         m.requestId = r.string("requestId");
         m.kind = readEnumeration<CompletionKind>(r, "kind");
         m.query = r.string("query");
         m.noteTitle = r.optionalString("noteTitle");
         return m;
       }},
      {"requestLinkPreview", readLinkPreview},
  };
  return table;
}

// ---- encoding ----

template <typename T>
void writeIfPresent(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

template <typename Enum>
void writeIfPresent(Json& object, const char* key, const std::optional<Enum>& value) requires std::is_enum_v<Enum> {
  if (value) object[key] = rawValue(*value);
}

template <typename Message>
void writeAttachmentRange(Json& o, const Message& m) {
  o["from"] = m.from;
  o["to"] = m.to;
  o["filename"] = m.filename;
  o["noteId"] = m.noteId;
  o["source"] = m.source;
}

void writePayload(Json& o, const EditorToHostMessage::Payload& payload) {
  std::visit(Overloaded{
                 [&](const Ready& m) { o["version"] = m.version; },
                 [&](const Changes& m) {
                   o["noteId"] = m.noteId;
                   o["txId"] = m.txId;
                   o["baseRevision"] = m.baseRevision;
                   o["revision"] = m.revision;
                   o["changeSet"] = textOf(m.changeSet);
                 },
                 [&](const RecoveryText& m) {
                   o["noteId"] = m.noteId;
                   o["baseRevision"] = m.baseRevision;
                   o["text"] = m.text;
                 },
                 [&](const ScrollChanged& m) {
                   o["scrollTop"] = m.scrollTop;
                   o["noteId"] = m.noteId;
                 },
                 [&](const SelectionChanged& m) {
                   o["noteId"] = m.noteId;
                   o["anchor"] = m.anchor;
                   o["head"] = m.head;
                 },
                 [&](const Checksum& m) {
                   o["requestId"] = m.requestId;
                   o["noteId"] = m.noteId;
                   o["sha256"] = m.sha256;
                 },
                 [&](const EditorMessage::Error& m) {
                   o["message"] = m.message;
                   writeIfPresent(o, "stack", m.stack);
                 },
                 [&](const FrozenForClose& m) {
                   o["requestId"] = m.requestId;
                   o["ok"] = m.ok;
                   writeIfPresent(o, "sha256", m.sha256);
                   writeIfPresent(o, "lastAckedTxId", m.lastAckedTxId);
                   writeIfPresent(o, "reason", m.reason);
                   o["noteId"] = m.noteId;
                   o["editedSinceLoad"] = m.editedSinceLoad;
                 },
                 [&](const HeadingMenuRequest& m) {
                   o["line"] = m.line;
                   o["level"] = m.level;
                   o["noteId"] = m.noteId;
                   o["menuId"] = m.menuId;
                   o["folded"] = m.folded;
                   o["rect"] = m.rect.toJSON();
                 },
                 [&](const TableMenuRequest& m) {
                   o["row"] = m.row;
                   o["column"] = m.column;
                   o["rows"] = m.rows;
                   o["columns"] = m.columns;
                   o["noteId"] = m.noteId;
                   o["menuId"] = m.menuId;
                   writeIfPresent(o, "alignment", m.alignment);
                   o["rect"] = m.rect.toJSON();
                 },
                 [&](const CalloutMenuRequest& m) {
                   o["noteId"] = m.noteId;
                   o["menuId"] = m.menuId;
                   o["calloutType"] = rawValue(m.calloutType);
                   o["rect"] = m.rect.toJSON();
                 },
                 [&](const CompletionState& m) {
                   o["noteId"] = m.noteId;
                   writeIfPresent(o, "kind", m.kind);
                 },
                 [&](const CurrentHeading& m) {
                   writeIfPresent(o, "index", m.index);
                   o["noteId"] = m.noteId;
                 },
                 [&](const FoldStateChanged& m) {
                   o["noteId"] = m.noteId;
                   Json folds = Json::array();
                   for (const FoldEntry& entry : m.folds) folds.push_back(entry.toJSON());
                   o["folds"] = std::move(folds);
                 },
                 [&](const FormatStateChanged& m) {
                   writeIfPresent(o, "headingLevel", m.state.headingLevel);
                   o["noteId"] = m.noteId;
                   Json active = Json::array();
                   for (EditorCommandName name : m.state.active) active.push_back(rawValue(name));
                   o["active"] = std::move(active);
                   o["inTodo"] = m.state.inTodo;
                   o["inCode"] = m.state.inCode;
                   o["canIndent"] = m.state.canIndent;
                 },
                 [&](const OpenLinkRequest& m) {
                   o["noteId"] = m.noteId;
                   o["kind"] = rawValue(m.kind);
                   o["target"] = m.target;
                   writeIfPresent(o, "heading", m.heading);
                   o["newWindow"] = m.newWindow;
                 },
                 [&](const EditLinkRequest& m) {
                   o["from"] = m.from;
                   o["to"] = m.to;
                   o["noteId"] = m.noteId;
                   o["requestId"] = m.requestId;
                   o["title"] = m.title;
                   o["url"] = m.url;
                   o["editing"] = m.editing;
                   o["caretRect"] = m.caretRect.toJSON();
                 },
                 [&](const InsertAttachments& m) {
                   Json items = Json::array();
                   for (const AttachmentUpload& item : m.items) items.push_back(item.toJSON());
                   o["items"] = std::move(items);
                   o["insertId"] = m.insertId;
                   o["noteId"] = m.noteId;
                 },
                 [&](const PasteAttachments& m) {
                   Json items = Json::array();
                   for (const PastedAttachment& item : m.items) items.push_back(toJSON(item));
                   o["items"] = std::move(items);
                   o["insertId"] = m.insertId;
                   o["sourceNoteId"] = m.sourceNoteId;
                   o["noteId"] = m.noteId;
                   o["text"] = m.text;
                 },
                 [&](const AttachmentsRefused& m) {
                   o["filenames"] = m.filenames;
                   o["reason"] = "tooLarge";
                   o["noteId"] = m.noteId;
                 },
                 [&](const CutAttachments& m) {
                   o["filenames"] = m.filenames;
                   o["noteId"] = m.noteId;
                 },
                 [&](const QuickLook& m) {
                   o["filename"] = m.filename;
                   o["noteId"] = m.noteId;
                 },
                 [&](const AttachmentTap& m) { writeAttachmentRange(o, m); },
                 [&](const AttachmentMenu& m) { writeAttachmentRange(o, m); },
                 [&](const CopyText& m) {
                   o["text"] = m.text;
                   writeIfPresent(o, "html", m.html);
                 },
                 [&](const CompletionRequest& m) {
                   o["noteId"] = m.noteId;
                   o["requestId"] = m.requestId;
                   o["kind"] = rawValue(m.kind);
                   o["query"] = m.query;
                   writeIfPresent(o, "noteTitle", m.noteTitle);
                 },
                 [&](const LinkPreviewRequest& m) {
                   o["requestId"] = m.requestId;
                   o["url"] = m.url;
                   o["noteId"] = m.noteId;
                   o["mode"] = rawValue(m.mode);
                 },
             },
             payload);
}

}  // namespace

std::string_view EditorToHostMessage::type() const {
  return typeNames[payload.index()];
}

EditorToHostMessage EditorToHostMessage::fromJSON(const nlohmann::json& object) {
  JSONReader reader(object);
  std::string type = reader.string("type");
  auto found = readers().find(type);
  if (found == readers().end()) reader.fail("type", "unknown editor message type " + type);
  return EditorToHostMessage{found->second(reader)};
}

nlohmann::ordered_json EditorToHostMessage::toJSON() const {
  Json object = Json::object();
  object["type"] = type();
  writePayload(object, payload);
  return object;
}

nlohmann::ordered_json ChangesReply::toJSON() const {
  switch (status) {
    case Status::acked:
      return {{"status", "acked"}, {"revision", revision}};
    case Status::duplicate:
      return {{"status", "duplicate"}, {"revision", revision}};
    case Status::needsFullText:
      return {{"status", "needsFullText"}, {"currentRevision", revision}};
  }
  return {};
}

}  // namespace ravo
