// The visible text of a stretch of a line and the emphasis delimiters it drops.
#include <algorithm>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/InlineScanner.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo {
namespace {

// Only this many of the most recent open runs are considered for a closer,
// which keeps a line full of unmatched delimiters linear.
constexpr int kOpenerLookback = 64;

bool isDelimiter(char32_t c) {
  return c == U'*' || c == U'_' || c == U'~' || c == U'=';
}

bool isValidRun(char32_t c, int length) {
  switch (c) {
    case U'*':
    case U'_':
      return length >= 1 && length <= 3;
    case U'~':
      return length == 1 || length == 2;
    case U'=':
      return length == 2;
    default:
      return false;
  }
}

struct OpenRun {
  char32_t scalar;
  int start;
  int length;
};

}  // namespace

bool InlineScan::isHighlightColorMarker(char32_t c) {
  return c == 0x1F7E2 || c == 0x1F534 || c == 0x1F535 || c == 0x1F7E1 || c == 0x1F7E3;
}

std::vector<bool> InlineScan::emphasisDelimiters(std::u32string_view s, int from, int to,
                                                 const std::vector<bool>& blocked) {
  std::vector<bool> drop(static_cast<std::size_t>(std::max(0, to - from)), false);
  auto isBlocked = [&](int i) { return blocked[static_cast<std::size_t>(i - from)]; };
  std::vector<OpenRun> stack;
  int i = from;
  while (i < to) {
    if (isBlocked(i) || !isDelimiter(s[i])) {
      ++i;
      continue;
    }
    const char32_t c = s[i];
    const int start = i;
    while (i < to && s[i] == c && !isBlocked(i)) ++i;
    const int end = i;
    const int length = end - start;
    if (!isValidRun(c, length)) continue;
    const bool hasPrev = start > from;
    const bool hasNext = end < to;
    const char32_t prev = hasPrev ? s[start - 1] : U'\0';
    const char32_t next = hasNext ? s[end] : U'\0';
    bool canOpen = hasNext && !isWhitespaceScalar(next) && (c != U'_' || !hasPrev || !isWordScalar(prev));
    bool canClose = hasPrev && !isWhitespaceScalar(prev) && (c != U'_' || !hasNext || !isWordScalar(next));
    if (canClose) {
      int lowest = std::max(0, static_cast<int>(stack.size()) - kOpenerLookback);
      int found = -1;
      for (int k = static_cast<int>(stack.size()) - 1; k >= lowest; --k) {
        if (stack[k].scalar == c && stack[k].length == length) {
          found = k;
          break;
        }
      }
      if (found >= 0) {
        const OpenRun& opener = stack[found];
        for (int k = 0; k < opener.length; ++k) drop[opener.start + k - from] = true;
        for (int k = start; k < end; ++k) drop[k - from] = true;
        if (c == U'=') {
          int marker = opener.start + opener.length;
          if (marker < to && !isBlocked(marker) && isHighlightColorMarker(s[marker])) {
            drop[marker - from] = true;
            if (marker + 1 < end && marker + 1 < to && s[marker + 1] == 0xFE0F) drop[marker + 1 - from] = true;
          }
        }
        stack.resize(static_cast<std::size_t>(found));
        continue;
      }
    }
    if (canOpen) stack.push_back(OpenRun{c, start, length});
  }
  return drop;
}

std::u32string InlineScan::visibleScalars(std::u32string_view s, int from, int to,
                                          const std::vector<TagScanner::Match>& tagMatches, bool pipesAsSpaces,
                                          VisibleTextMode mode) const {
  std::u32string out;
  to = std::min(to, static_cast<int>(s.size()));
  from = std::max(from, 0);
  if (from >= to) return out;
  out.reserve(static_cast<std::size_t>(to - from));

  // Most stretches hold no delimiter at all, and then nothing is dropped.
  std::vector<bool> drop;
  if (std::any_of(s.begin() + from, s.begin() + to, isDelimiter)) {
    std::vector<bool> blocked(static_cast<std::size_t>(to - from), false);
    for (int i = from; i < to; ++i) blocked[i - from] = i < static_cast<int>(mask.size()) && mask[i];
    for (const TagScanner::Match& match : tagMatches) {
      int lo = std::max(match.range.lowerBound, from);
      int hi = std::min(match.range.upperBound, to);
      for (int i = lo; i < hi; ++i) blocked[i - from] = true;
    }
    drop = emphasisDelimiters(s, from, to, blocked);
  }

  const bool display = mode == VisibleTextMode::display;
  std::size_t spanIndex = 0;
  std::size_t tagIndex = 0;
  int o = from;
  while (o < to) {
    while (spanIndex < spans.size() && spans[spanIndex].range.lowerBound < o) ++spanIndex;
    if (spanIndex < spans.size() && spans[spanIndex].range.lowerBound == o) {
      const InlineSpan& span = spans[spanIndex];
      auto writeRange = [&](int lo, int hi) {
        lo = std::max(lo, o);
        hi = std::min(hi, to);
        if (lo < hi) out.append(s.substr(lo, hi - lo));
      };
      int next = span.range.upperBound;
      switch (span.kind) {
        case InlineSpan::Kind::code:
        case InlineSpan::Kind::math:
        case InlineSpan::Kind::autolink:
          writeRange(span.content.lowerBound, span.content.upperBound);
          break;
        case InlineSpan::Kind::comment:
          if (display && !span.isAttachmentMetadata) writeRange(span.range.lowerBound, span.range.upperBound);
          break;
        case InlineSpan::Kind::wikiLink:
          out += unicode::scalars(span.display);
          break;
        case InlineSpan::Kind::linkOpen:
          if (!(display && span.isFile) && span.dropUntil) next = *span.dropUntil;
          break;
        case InlineSpan::Kind::escape:
          if (o + 1 < static_cast<int>(s.size())) out.push_back(s[o + 1]);
          break;
        case InlineSpan::Kind::url:
          writeRange(span.range.lowerBound, span.range.upperBound);
          break;
        case InlineSpan::Kind::linkClose:
          break;
      }
      o = std::max(next, o + 1);
      continue;
    }
    int stop = spanIndex < spans.size() ? std::min(spans[spanIndex].range.lowerBound, to) : to;
    if (!display) {
      while (tagIndex < tagMatches.size() && tagMatches[tagIndex].range.lowerBound < o) ++tagIndex;
      if (tagIndex < tagMatches.size() && tagMatches[tagIndex].range.lowerBound == o) {
        const TagScanner::Match& match = tagMatches[tagIndex];
        if (mode == VisibleTextMode::search) out += unicode::scalars(match.name);
        o = std::max(match.range.upperBound, o + 1);
        continue;
      }
      if (tagIndex < tagMatches.size()) stop = std::min(stop, tagMatches[tagIndex].range.lowerBound);
    }
    if (drop.empty() && !pipesAsSpaces) {
      // Plain text up to the next span or tag is copied as it stands.
      out.append(s.substr(o, stop - o));
      o = stop;
      continue;
    }
    if (drop.empty() || !drop[o - from]) out.push_back(pipesAsSpaces && s[o] == U'|' ? U' ' : s[o]);
    ++o;
  }
  return out;
}

std::string InlineScan::visibleText(std::u32string_view line, int from, int to,
                                    const std::vector<TagScanner::Match>& tagMatches, bool pipesAsSpaces,
                                    VisibleTextMode mode) const {
  return unicode::fromScalars(visibleScalars(line, from, to, tagMatches, pipesAsSpaces, mode));
}

}  // namespace ravo
