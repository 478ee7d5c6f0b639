#pragma once
// Writes command results (lists of records, single records and counts) as
// TSV, CSV or JSON. Each result's text is built whole in memory and handed
// to standard output in one write; nothing is streamed row by row. Stateless.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CLIIO.h"
#include "RavoNotesAutomation/Common/OutputFormat.h"
#include "RavoNotesAutomation/JSON/JSONValue.h"

namespace ravo::RecordWriter {

// Rows as tab-separated lines without a header; string cells escaped.
[[nodiscard]] std::string tsv(const std::vector<FieldRow>& rows);
// A header line and the rows, comma-separated, quoted where needed, LF-ended.
[[nodiscard]] std::string csv(const std::vector<std::string>& header, const std::vector<FieldRow>& rows);
// True when the cell holds a line feed, carriage return, double quote or comma.
[[nodiscard]] bool needsQuoting(std::string_view cell);
// An object of the pairs, in order; flags become "yes"/"no" strings.
[[nodiscard]] JSONValue jsonObject(const std::vector<std::pair<std::string, FieldValue>>& pairs);
// The JSON value of one cell.
[[nodiscard]] JSONValue jsonValue(const FieldValue& cell);
// Compact JSON text followed by one line feed.
[[nodiscard]] std::string jsonLine(const JSONValue& value);

// A list result. With no rows: "[]" in json; in tsv and csv nothing on
// standard output and `emptyMessage` (when given) on standard error.
void writeRecords(const std::vector<FieldRow>& rows, const std::vector<std::string>& fields, OutputFormat format,
                  const std::optional<std::string>& emptyMessage, const CLIIO& io);
// The same for `count` rows made one at a time by `rowAt(0)`, `rowAt(1)`, ...
// in order, so a long list never holds all its rows at once. The text is
// still written in one write.
void writeRecords(std::size_t count, const std::function<FieldRow(std::size_t)>& rowAt,
                  const std::vector<std::string>& fields, OutputFormat format,
                  const std::optional<std::string>& emptyMessage, const CLIIO& io);
// A single record: one line in tsv, header and line in csv, a bare object in json.
void writeRecord(const FieldRow& row, const std::vector<std::string>& fields, OutputFormat format, const CLIIO& io);
// A count: "N\n" in tsv, "count\nN\n" in csv, {"count":N} in json.
void writeCount(std::int64_t count, OutputFormat format, const CLIIO& io);

}  // namespace ravo::RecordWriter
