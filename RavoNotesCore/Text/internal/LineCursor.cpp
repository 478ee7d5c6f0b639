#include "RavoNotesCore/Text/internal/LineCursor.h"

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo::internal {

struct LineCursor::Index {
  std::vector<int> nextNonBlank;
  std::vector<int> nextNonWhitespace;
  std::array<std::vector<int>, 3> nextCloser;  // '"', '\'', ')'
  std::vector<int> nextCommentClose;
  std::vector<int> nextStop;      // unescaped whitespace or n
  std::vector<int> closingParen;  // bare destination closer, or -1
  std::vector<int> depth;         // open '(' before each position (unescaped), n + 1 entries
};

namespace {

int closerSlot(char32_t closer) {
  return closer == U'"' ? 0 : closer == U'\'' ? 1 : 2;
}

}  // namespace

LineCursor::LineCursor(std::u32string_view line)
    : s_(line), n_(static_cast<int>(line.size())), budget_(4L * static_cast<long>(line.size()) + 256) {}

LineCursor::LineCursor(std::u32string_view line, long budget)
    : s_(line), n_(static_cast<int>(line.size())), budget_(budget) {
  if (budget_ <= 0) buildIndex();
}

LineCursor::~LineCursor() = default;

bool LineCursor::spend(long cost) {
  if (index_) return false;
  budget_ -= cost;
  if (budget_ >= 0) return true;
  buildIndex();
  return false;
}

void LineCursor::buildIndex() {
  auto index = std::make_unique<Index>();
  const int n = n_;
  std::vector<bool> escaped(static_cast<std::size_t>(n), false);
  for (int i = 0; i < n;) {
    if (s_[i] == U'\\') {
      if (i + 1 < n) escaped[i + 1] = true;
      i += 2;
    } else {
      ++i;
    }
  }
  index->depth.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    int step = 0;
    if (!escaped[i] && s_[i] == U'(') step = 1;
    if (!escaped[i] && s_[i] == U')') step = -1;
    index->depth[i + 1] = index->depth[i] + step;
  }
  auto sized = [n](std::vector<int>& v) { v.assign(static_cast<std::size_t>(n) + 1, -1); };
  sized(index->nextNonBlank);
  sized(index->nextNonWhitespace);
  for (auto& v : index->nextCloser) sized(v);
  sized(index->nextCommentClose);
  sized(index->nextStop);
  sized(index->closingParen);
  index->nextNonBlank[n] = n;
  index->nextNonWhitespace[n] = n;
  index->nextStop[n] = n;
  // Positions where the depth after a ')' equals a value, seen from the right:
  // the closer for a start at depth d is the next ')' leaving depth d - 1.
  std::vector<int> nextAtDepth(static_cast<std::size_t>(2 * n + 3), -1);
  auto slot = [n](int depth) { return static_cast<std::size_t>(depth + n + 1); };
  for (int i = n - 1; i >= 0; --i) {
    char32_t c = s_[i];
    index->nextNonBlank[i] = (c == U' ' || c == U'\t') ? index->nextNonBlank[i + 1] : i;
    index->nextNonWhitespace[i] = isWhitespaceScalar(c) ? index->nextNonWhitespace[i + 1] : i;
    for (int k = 0; k < 3; ++k) index->nextCloser[k][i] = index->nextCloser[k][i + 1];
    if (!escaped[i] && (c == U'"' || c == U'\'' || c == U')')) index->nextCloser[closerSlot(c)][i] = i;
    index->nextCommentClose[i] =
        (c == U'-' && i + 2 < n && s_[i + 1] == U'-' && s_[i + 2] == U'>') ? i : index->nextCommentClose[i + 1];
    index->nextStop[i] = (!escaped[i] && isWhitespaceScalar(c)) ? i : index->nextStop[i + 1];
    if (!escaped[i] && c == U')') nextAtDepth[slot(index->depth[i + 1])] = i;
    index->closingParen[i] = nextAtDepth[slot(index->depth[i] - 1)];
  }
  index_ = std::move(index);
}

int LineCursor::skipBlanks(int from) {
  if (from >= n_) return n_;
  if (index_) return index_->nextNonBlank[from];
  int i = from;
  while (i < n_ && (s_[i] == U' ' || s_[i] == U'\t')) ++i;
  spend(i - from);
  return i;
}

int LineCursor::skipWhitespace(int from) {
  if (from >= n_) return n_;
  if (index_) return index_->nextNonWhitespace[from];
  int i = from;
  while (i < n_ && isWhitespaceScalar(s_[i])) ++i;
  spend(i - from);
  return i;
}

int LineCursor::nextUnescaped(char32_t closer, int from) {
  if (from >= n_) return -1;
  if (index_) return index_->nextCloser[closerSlot(closer)][from];
  int i = from;
  int found = -1;
  while (i < n_) {
    if (s_[i] == closer) {
      found = i;
      break;
    }
    i += (s_[i] == U'\\' && i + 1 < n_) ? 2 : 1;
  }
  spend(i - from);
  return found;
}

int LineCursor::nextCommentClose(int from) {
  if (from >= n_) return -1;
  if (index_) return index_->nextCommentClose[from];
  int i = from;
  int found = -1;
  for (; i + 2 < n_; ++i) {
    if (s_[i] == U'-' && s_[i + 1] == U'-' && s_[i + 2] == U'>') {
      found = i;
      break;
    }
  }
  spend(i - from);
  return found;
}

LineCursor::BareEnd LineCursor::bareDestinationEnd(int from) {
  if (from >= n_) return {n_, true};
  if (index_) {
    int stop = index_->nextStop[from];
    int paren = index_->closingParen[from];
    if (paren >= 0 && paren < stop) return {paren, true};
    return {stop, index_->depth[stop] == index_->depth[from]};
  }
  int i = from;
  int open = 0;
  while (i < n_) {
    char32_t c = s_[i];
    if (c == U'\\') {
      i += (i + 1 < n_) ? 2 : 1;
      continue;
    }
    if (isWhitespaceScalar(c)) break;
    if (c == U'(') {
      ++open;
    } else if (c == U')') {
      if (open == 0) break;
      --open;
    }
    ++i;
  }
  spend(i - from);
  return {std::min(i, n_), open == 0};
}

}  // namespace ravo::internal
