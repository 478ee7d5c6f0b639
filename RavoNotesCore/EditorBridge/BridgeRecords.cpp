#include "RavoNotesCore/EditorBridge/BridgeRecords.h"

namespace ravo {

bool isLowercaseHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

nlohmann::ordered_json CaretRect::toJSON() const {
  return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

CaretRect CaretRect::fromJSON(const JSONReader& reader) {
  CaretRect rect;
  rect.x = reader.number("x");
  rect.y = reader.number("y");
  rect.width = reader.number("width");
  rect.height = reader.number("height");
  return rect;
}

nlohmann::ordered_json SelectionRange::toJSON() const {
  return {{"anchor", anchor}, {"head", head}};
}

SelectionRange SelectionRange::fromJSON(const JSONReader& reader) {
  SelectionRange range;
  range.anchor = reader.integer("anchor");
  range.head = reader.integer("head");
  return range;
}

std::optional<FoldEntry> FoldEntry::make(std::int64_t line, std::string hash) {
  FoldEntry entry{line, std::move(hash)};
  if (!entry.isValid()) return std::nullopt;
  return entry;
}

bool FoldEntry::isValid() const {
  return line > 0 && hash.size() == 8 && isLowercaseHex(hash);
}

nlohmann::ordered_json FoldEntry::toJSON() const {
  return {{"line", line}, {"hash", hash}};
}

FoldEntry FoldEntry::fromJSON(const JSONReader& reader) {
  std::int64_t line = reader.integer("line");
  std::string hash = reader.string("hash");
  std::optional<FoldEntry> entry = make(line, hash);
  if (!entry) reader.fail("line", "fold entry " + std::to_string(line) + " " + hash);
  return std::move(*entry);
}

std::vector<FoldEntry> FoldEntry::valid(const nlohmann::json& value, const std::vector<std::string>& path) {
  const auto& array = JSONReader::asArray(value, path);
  std::vector<FoldEntry> entries;
  for (const nlohmann::json& element : array) {
    if (entries.size() >= EditorBridge::maxFolds) break;
    try {
      entries.push_back(fromJSON(JSONReader(element)));
    } catch (const DecodingError&) {
      // An unusable element is stepped over; JSON elements can always be skipped.
    }
  }
  return entries;
}

nlohmann::ordered_json CommandArgument::toJSON() const {
  return std::visit([](const auto& payload) { return nlohmann::ordered_json(payload); }, value);
}

CommandArgument CommandArgument::fromJSON(const nlohmann::json& json, const std::vector<std::string>& path) {
  if (json.is_boolean()) return CommandArgument{json.get<bool>()};
  if (json.is_number_integer()) return CommandArgument{JSONReader::asInteger(json, path)};
  return CommandArgument{JSONReader::asString(json, path)};
}

nlohmann::ordered_json AttachmentUpload::toJSON() const {
  return {{"filename", filename}, {"dataBase64", dataBase64}};
}

AttachmentUpload AttachmentUpload::fromJSON(const JSONReader& reader) {
  AttachmentUpload upload;
  upload.filename = reader.string("filename");
  upload.dataBase64 = reader.string("dataBase64");
  return upload;
}

nlohmann::ordered_json toJSON(const PastedAttachment& attachment) {
  return {{"from", attachment.from}, {"to", attachment.to}, {"filename", attachment.filename}};
}

PastedAttachment pastedAttachmentFromJSON(const JSONReader& reader) {
  PastedAttachment attachment;
  attachment.from = reader.integer("from");
  attachment.to = reader.integer("to");
  attachment.filename = reader.string("filename");
  return attachment;
}

nlohmann::ordered_json CompletionItem::toJSON() const {
  nlohmann::ordered_json object = {{"label", label}, {"insert", insert}};
  if (detail) object["detail"] = *detail;
  if (icon) object["icon"] = *icon;
  return object;
}

CompletionItem CompletionItem::fromJSON(const JSONReader& reader) {
  CompletionItem item;
  item.label = reader.string("label");
  item.insert = reader.string("insert");
  item.detail = reader.optionalString("detail");
  item.icon = reader.optionalString("icon");
  return item;
}

}  // namespace ravo
