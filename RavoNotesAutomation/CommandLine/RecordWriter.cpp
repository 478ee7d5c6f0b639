#include "RavoNotesAutomation/CommandLine/RecordWriter.h"

#include "RavoNotesAutomation/Common/TextEscapes.h"

namespace ravo::RecordWriter {
namespace {

std::string joinItems(const std::vector<std::string>& items, bool escapeEach) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += escapeEach ? TextEscapes::escape(items[i]) : items[i];
  }
  return out;
}

std::string rawTSVCell(const FieldValue& cell) {
  switch (cell.kind()) {
    case FieldValue::Kind::string:
      return TextEscapes::escape(cell.text());
    case FieldValue::Kind::escaped:
      return cell.text();
    case FieldValue::Kind::integer:
      return std::to_string(cell.integerValue());
    case FieldValue::Kind::flag:
      return cell.flagValue() ? "yes" : "no";
    case FieldValue::Kind::list:
      return joinItems(cell.items(), true);
    case FieldValue::Kind::null:
      return {};
  }
  return {};
}

std::string rawCSVCell(const FieldValue& cell) {
  switch (cell.kind()) {
    case FieldValue::Kind::string:
    case FieldValue::Kind::escaped:
      return cell.text();
    case FieldValue::Kind::integer:
      return std::to_string(cell.integerValue());
    case FieldValue::Kind::flag:
      return cell.flagValue() ? "yes" : "no";
    case FieldValue::Kind::list:
      return joinItems(cell.items(), false);
    case FieldValue::Kind::null:
      return {};
  }
  return {};
}

// Cells of the terminal formats never carry a control character that could
// drive a terminal (TextEscapes::showControls).
std::string tsvCell(const FieldValue& cell) {
  return TextEscapes::showControls(rawTSVCell(cell));
}

std::string csvCell(const FieldValue& cell) {
  return TextEscapes::showControls(rawCSVCell(cell));
}

std::string quoted(const std::string& cell) {
  if (!needsQuoting(cell)) return cell;
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void appendCSVLine(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += quoted(cells[i]);
  }
  out += '\n';
}

JSONValue rowObject(const FieldRow& row, const std::vector<std::string>& fields) {
  std::vector<std::pair<std::string, FieldValue>> pairs;
  for (std::size_t i = 0; i < row.size() && i < fields.size(); ++i) pairs.emplace_back(fields[i], row[i]);
  return jsonObject(pairs);
}

void appendTSVRow(std::string& out, const FieldRow& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += '\t';
    out += tsvCell(row[i]);
  }
  out += '\n';
}

void appendCSVRow(std::string& out, const FieldRow& row) {
  std::vector<std::string> cells;
  cells.reserve(row.size());
  for (const FieldValue& cell : row) cells.push_back(csvCell(cell));
  appendCSVLine(out, cells);
}

}  // namespace

std::string tsv(const std::vector<FieldRow>& rows) {
  std::string out;
  for (const FieldRow& row : rows) appendTSVRow(out, row);
  return out;
}

std::string csv(const std::vector<std::string>& header, const std::vector<FieldRow>& rows) {
  std::string out;
  appendCSVLine(out, header);
  for (const FieldRow& row : rows) appendCSVRow(out, row);
  return out;
}

bool needsQuoting(std::string_view cell) {
  return cell.find_first_of("\n\r\",") != std::string_view::npos;
}

JSONValue jsonValue(const FieldValue& cell) {
  switch (cell.kind()) {
    case FieldValue::Kind::string:
    case FieldValue::Kind::escaped:
      return JSONValue(cell.text());
    case FieldValue::Kind::integer:
      return JSONValue(cell.integerValue());
    case FieldValue::Kind::flag:
      return JSONValue(cell.flagValue() ? "yes" : "no");
    case FieldValue::Kind::list: {
      JSONValue::Array items;
      for (const std::string& item : cell.items()) items.emplace_back(item);
      return JSONValue(std::move(items));
    }
    case FieldValue::Kind::null:
      return JSONValue();
  }
  return JSONValue();
}

JSONValue jsonObject(const std::vector<std::pair<std::string, FieldValue>>& pairs) {
  JSONValue::Object members;
  members.reserve(pairs.size());
  for (const auto& [name, cell] : pairs) members.emplace_back(name, jsonValue(cell));
  return JSONValue(std::move(members));
}

std::string jsonLine(const JSONValue& value) {
  std::string out;
  value.write(out, /*sortedKeys=*/false);
  out += '\n';
  return out;
}

void writeRecords(const std::vector<FieldRow>& rows, const std::vector<std::string>& fields, OutputFormat format,
                  const std::optional<std::string>& emptyMessage, const CLIIO& io) {
  writeRecords(
      rows.size(), [&](std::size_t i) { return rows[i]; }, fields, format, emptyMessage, io);
}

void writeRecords(std::size_t count, const std::function<FieldRow(std::size_t)>& rowAt,
                  const std::vector<std::string>& fields, OutputFormat format,
                  const std::optional<std::string>& emptyMessage, const CLIIO& io) {
  if (count == 0) {
    if (format == OutputFormat::json) {
      io.write("[]\n");
    } else if (emptyMessage) {
      io.writeError(*emptyMessage + "\n");
    }
    return;
  }
  std::string text;
  if (format == OutputFormat::csv) appendCSVLine(text, fields);
  if (format == OutputFormat::json) text += '[';
  for (std::size_t i = 0; i < count; ++i) {
    const FieldRow row = rowAt(i);
    switch (format) {
      case OutputFormat::tsv:
        appendTSVRow(text, row);
        break;
      case OutputFormat::csv:
        appendCSVRow(text, row);
        break;
      case OutputFormat::json:
        // The compact form of one array of the row objects.
        if (i > 0) text += ',';
        rowObject(row, fields).write(text, /*sortedKeys=*/false);
        break;
    }
  }
  if (format == OutputFormat::json) text += "]\n";
  io.write(text);
}

void writeRecord(const FieldRow& row, const std::vector<std::string>& fields, OutputFormat format, const CLIIO& io) {
  switch (format) {
    case OutputFormat::tsv:
      io.write(tsv({row}));
      break;
    case OutputFormat::csv:
      io.write(csv(fields, {row}));
      break;
    case OutputFormat::json:
      io.write(jsonLine(rowObject(row, fields)));
      break;
  }
}

void writeCount(std::int64_t count, OutputFormat format, const CLIIO& io) {
  switch (format) {
    case OutputFormat::tsv:
      io.write(std::to_string(count) + "\n");
      break;
    case OutputFormat::csv:
      io.write("count\n" + std::to_string(count) + "\n");
      break;
    case OutputFormat::json:
      io.write(jsonLine(JSONValue::object({{"count", count}})));
      break;
  }
}

}  // namespace ravo::RecordWriter
