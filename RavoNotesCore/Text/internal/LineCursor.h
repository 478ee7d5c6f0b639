#pragma once
// Forward searches over one line that the inline scanner repeats from many
// starting points (link destinations, link titles, blank runs, comment
// closers). Each search first walks the line directly; once the walks of one
// line have cost more than a few times the line's length, the cursor builds
// an index of the whole line and answers every later search in constant
// time. A line full of unclosed link openers therefore stays linear, while
// ordinary lines never pay for the index.
//
// Positions are scalar indexes. The escape rule is the link grammar's: a '\'
// takes the scalar after it. Searches that honour escapes must start at a
// position that no '\' takes (every caller starts after a non-backslash).
// Not thread-safe; one cursor serves one scan of one line.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ravo::internal {

class LineCursor {
 public:
  explicit LineCursor(std::u32string_view line);
  // `budget`: how many scalars the direct walks may visit before the index is
  // built; 0 builds it on the first search (tests compare both paths).
  LineCursor(std::u32string_view line, long budget);
  ~LineCursor();
  LineCursor(const LineCursor&) = delete;
  LineCursor& operator=(const LineCursor&) = delete;

  [[nodiscard]] std::u32string_view line() const { return s_; }
  [[nodiscard]] int size() const { return n_; }

  // First position at or after `from` that is neither space nor tab (n when none).
  int skipBlanks(int from);
  // First position at or after `from` that is not whitespace (n when none).
  int skipWhitespace(int from);
  // First unescaped `closer` ('"', '\'' or ')') at or after `from`, or -1.
  int nextUnescaped(char32_t closer, int from);
  // First position at or after `from` where "-->" begins, or -1.
  int nextCommentClose(int from);

  // The end of a bare link destination that starts at `from`: the first
  // unescaped whitespace, the line end, or the unescaped ')' that would take
  // the count of open '(' below zero. `balanced` is false when '(' are still
  // open where it stops.
  struct BareEnd {
    int end;
    bool balanced;
  };
  BareEnd bareDestinationEnd(int from);

 private:
  struct Index;
  bool spend(long cost);
  void buildIndex();

  std::u32string_view s_;
  int n_;
  long budget_;
  std::unique_ptr<Index> index_;
};

}  // namespace ravo::internal
