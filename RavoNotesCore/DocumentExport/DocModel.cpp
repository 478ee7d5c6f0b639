#include "RavoNotesCore/DocumentExport/DocModel.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace ravo {

std::string DocModelError::description() const {
  return "The document model is not valid: " + detail;
}

namespace {

using json = nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw DocModelError(where + ": " + what);
}

const json& object(const json& value, const std::string& where) {
  if (!value.is_object()) fail(where, "expected an object");
  return value;
}

// The value of `key`, or nullptr when it is missing or null.
const json* member(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

const json& required(const json& object, const char* key, const std::string& where) {
  const json* value = member(object, key);
  if (value == nullptr) fail(where + "." + key, "missing");
  return *value;
}

std::string string(const json& value, const std::string& where) {
  if (!value.is_string()) fail(where, "expected a string");
  return value.get<std::string>();
}

bool boolean(const json& value, const std::string& where) {
  if (!value.is_boolean()) fail(where, "expected true or false");
  return value.get<bool>();
}

std::int64_t integer(const json& value, const std::string& where) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      fail(where, "out of range");
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 2^63 is the first double past the range.
    if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
      return static_cast<std::int64_t>(number);
    }
  }
  fail(where, "expected a whole number");
}

double real(const json& value, const std::string& where) {
  if (!value.is_number()) fail(where, "expected a number");
  return value.get<double>();
}

template <typename T, typename Read>
std::optional<T> optional(const json& object, const char* key, const std::string& where, Read read) {
  const json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  return read(*value, where + "." + key);
}

template <typename T, typename Read>
std::vector<T> array(const json& value, const std::string& where, Read read) {
  if (!value.is_array()) fail(where, "expected a list");
  std::vector<T> items;
  items.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) items.push_back(read(value[i], where + "[" + std::to_string(i) + "]"));
  return items;
}

template <typename Kind, std::size_t N>
Kind named(const json& value, const std::string& where, const std::pair<const char*, Kind> (&names)[N]) {
  const std::string text = string(value, where);
  for (const auto& [name, kind] : names) {
    if (text == name) return kind;
  }
  fail(where, "unknown value \"" + text + "\"");
}

template <typename Kind, std::size_t N>
const char* nameOf(Kind kind, const std::pair<const char*, Kind> (&names)[N]) {
  for (const auto& [name, candidate] : names) {
    if (candidate == kind) return name;
  }
  return names[0].first;
}

constexpr std::pair<const char*, DocModel::Block::Kind> blockKinds[] = {
    {"paragraph", DocModel::Block::Kind::paragraph},
    {"code", DocModel::Block::Kind::code},
    {"table", DocModel::Block::Kind::table},
    {"rule", DocModel::Block::Kind::rule},
};
constexpr std::pair<const char*, DocModel::List::Kind> listKinds[] = {
    {"bullet", DocModel::List::Kind::bullet},
    {"ordered", DocModel::List::Kind::ordered},
    {"task", DocModel::List::Kind::task},
};
constexpr std::pair<const char*, DocModel::Cell::Alignment> alignments[] = {
    {"left", DocModel::Cell::Alignment::left},
    {"center", DocModel::Cell::Alignment::center},
    {"right", DocModel::Cell::Alignment::right},
};

DocModel::Run readRun(const json& value, const std::string& where) {
  object(value, where);
  DocModel::Run run;
  run.text = optional<std::string>(value, "text", where, string);
  run.br = optional<bool>(value, "br", where, boolean);
  run.image = optional<std::string>(value, "image", where, string);
  run.alt = optional<std::string>(value, "alt", where, string);
  run.width = optional<double>(value, "width", where, real);
  run.bold = optional<bool>(value, "bold", where, boolean);
  run.italic = optional<bool>(value, "italic", where, boolean);
  run.underline = optional<bool>(value, "underline", where, boolean);
  run.strike = optional<bool>(value, "strike", where, boolean);
  run.code = optional<bool>(value, "code", where, boolean);
  run.superscript = optional<bool>(value, "superscript", where, boolean);
  run.highlight = optional<std::string>(value, "highlight", where, string);
  run.href = optional<std::string>(value, "href", where, string);
  return run;
}

std::vector<DocModel::Run> readRuns(const json& value, const std::string& where) {
  return array<DocModel::Run>(value, where, readRun);
}

DocModel::List readList(const json& value, const std::string& where) {
  object(value, where);
  DocModel::List list;
  list.id = integer(required(value, "id", where), where + ".id");
  list.level = integer(required(value, "level", where), where + ".level");
  list.kind = named(required(value, "kind", where), where + ".kind", listKinds);
  list.start = optional<std::int64_t>(value, "start", where, integer);
  list.continued = optional<bool>(value, "continued", where, boolean);
  return list;
}

DocModel::Cell readCell(const json& value, const std::string& where) {
  object(value, where);
  DocModel::Cell cell;
  cell.runs = readRuns(required(value, "runs", where), where + ".runs");
  cell.header = optional<bool>(value, "header", where, boolean);
  cell.align = optional<DocModel::Cell::Alignment>(
      value, "align", where, [](const json& v, const std::string& w) { return named(v, w, alignments); });
  cell.colSpan = optional<std::int64_t>(value, "colSpan", where, integer);
  cell.rowSpan = optional<std::int64_t>(value, "rowSpan", where, integer);
  return cell;
}

std::vector<DocModel::Cell> readRow(const json& value, const std::string& where) {
  return array<DocModel::Cell>(value, where, readCell);
}

DocModel::Block readBlock(const json& value, const std::string& where) {
  object(value, where);
  DocModel::Block block;
  block.kind = named(required(value, "kind", where), where + ".kind", blockKinds);
  block.heading = optional<std::int64_t>(value, "heading", where, integer);
  block.quote = optional<std::int64_t>(value, "quote", where, integer);
  block.list = optional<DocModel::List>(value, "list", where, readList);
  block.runs = optional<std::vector<DocModel::Run>>(value, "runs", where, readRuns);
  block.text = optional<std::string>(value, "text", where, string);
  block.rows = optional<std::vector<std::vector<DocModel::Cell>>>(
      value, "rows", where,
      [](const json& v, const std::string& w) { return array<std::vector<DocModel::Cell>>(v, w, readRow); });
  return block;
}

template <typename T>
void put(json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

json writeRun(const DocModel::Run& run) {
  json out = json::object();
  put(out, "text", run.text);
  put(out, "br", run.br);
  put(out, "image", run.image);
  put(out, "alt", run.alt);
  put(out, "width", run.width);
  put(out, "bold", run.bold);
  put(out, "italic", run.italic);
  put(out, "underline", run.underline);
  put(out, "strike", run.strike);
  put(out, "code", run.code);
  put(out, "superscript", run.superscript);
  put(out, "highlight", run.highlight);
  put(out, "href", run.href);
  return out;
}

json writeRuns(const std::vector<DocModel::Run>& runs) {
  json out = json::array();
  for (const DocModel::Run& run : runs) out.push_back(writeRun(run));
  return out;
}

json writeCell(const DocModel::Cell& cell) {
  json out = json::object();
  out["runs"] = writeRuns(cell.runs);
  put(out, "header", cell.header);
  if (cell.align) out["align"] = nameOf(*cell.align, alignments);
  put(out, "colSpan", cell.colSpan);
  put(out, "rowSpan", cell.rowSpan);
  return out;
}

json writeBlock(const DocModel::Block& block) {
  json out = json::object();
  out["kind"] = nameOf(block.kind, blockKinds);
  put(out, "heading", block.heading);
  put(out, "quote", block.quote);
  if (block.list) {
    json list = json::object();
    list["id"] = block.list->id;
    list["level"] = block.list->level;
    list["kind"] = nameOf(block.list->kind, listKinds);
    put(list, "start", block.list->start);
    put(list, "continued", block.list->continued);
    out["list"] = std::move(list);
  }
  if (block.runs) out["runs"] = writeRuns(*block.runs);
  put(out, "text", block.text);
  if (block.rows) {
    json rows = json::array();
    for (const auto& row : *block.rows) {
      json cells = json::array();
      for (const DocModel::Cell& cell : row) cells.push_back(writeCell(cell));
      rows.push_back(std::move(cells));
    }
    out["rows"] = std::move(rows);
  }
  return out;
}

}  // namespace

DocModel DocModel::fromJSON(std::string_view text) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw DocModelError("the text is not JSON");
  object(value, "document");
  DocModel model;
  model.blocks = array<Block>(required(value, "blocks", "document"), "blocks", readBlock);
  return model;
}

std::string DocModel::toJSON() const {
  json blocksJSON = json::array();
  for (const Block& block : blocks) blocksJSON.push_back(writeBlock(block));
  json out = json::object();
  out["blocks"] = std::move(blocksJSON);
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace ravo
