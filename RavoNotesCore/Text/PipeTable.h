#pragma once
// Pipe-table line tests: whether a line can be a table row, where its cell
// borders are, and how many cells a delimiter row has. A row may sit inside
// block quotes and may be a list item. Positions are scalar indexes into one
// line. Pure functions, safe on any thread.
#include <optional>
#include <string_view>
#include <vector>

namespace ravo::PipeTable {

struct Row {
  int quoteDepth = 0;       // block-quote markers before the row
  int indent = 0;           // column width from the quote prefix to the opening pipe (tab 4)
  bool isListItem = false;  // a list marker precedes the opening pipe
  int openPipe = 0;         // position of the first '|'
  int end = 0;              // position after the last '|'
  friend bool operator==(const Row&, const Row&) = default;
};

// The row shape of a line that begins (after quotes and a list marker) and
// ends with '|', or nothing.
[[nodiscard]] std::optional<Row> row(std::u32string_view line);
// Ascending positions of the unmasked '|' in from..<to when the first is at
// `from` and the last at to-1; nothing otherwise.
[[nodiscard]] std::optional<std::vector<int>> pipePositions(std::u32string_view line, int from, int to);
// Cells of a delimiter row (‘| :--- | ---: |’), or -1 when it is none.
[[nodiscard]] int delimiterCellCount(std::u32string_view line, int openPipe, int end);

}  // namespace ravo::PipeTable
