#include "RavoNotesCore/Text/InlineScanner.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/LinkDestination.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/internal/LineCursor.h"

namespace ravo {
namespace {

bool isAsciiLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
bool isAsciiDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
bool isSchemeScalar(char32_t c) {
  return isAsciiLetter(c) || isAsciiDigit(c) || c == U'+' || c == U'-' || c == U'.';
}
bool isAsciiPunctuation(char32_t c) {
  return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') || (c >= U'{' && c <= U'~');
}

struct Bracket {
  int pos;
  bool isImage;
};

// The working state of one scan.
class Scanner {
 public:
  Scanner(std::u32string_view line, bool commentMayContinue, InlineScan& result)
      : s_(line),
        n_(static_cast<int>(line.size())),
        commentMayContinue_(commentMayContinue),
        cursor_(line),
        result_(result) {}

  void run(bool startsInComment, int from) {
    p_ = from;
    if (!startsInComment || continueComment()) {
      while (p_ < n_) step();
    }
    finish();
  }

 private:
  // Returns false when the whole line is inside the comment.
  bool continueComment() {
    int close = searchCommentClose(0);
    if (close < 0) {
      addComment({0, n_}, false);
      result_.endsInComment = true;
      return false;
    }
    addComment({0, close + 3}, false);
    p_ = close + 3;
    return true;
  }

  void step() {
    switch (s_[p_]) {
      case U'!':
        bang();
        break;
      case U'$':
        math();
        break;
      case U':':
        bareURL();
        break;
      case U'<':
        angle();
        break;
      case U'[':
        openBracket();
        break;
      case U'\\':
        if (p_ + 1 < n_ && isAsciiPunctuation(s_[p_ + 1])) {
          add(InlineSpan{.range = {p_, p_ + 2}, .kind = InlineSpan::Kind::escape});
          p_ += 2;
        } else {
          ++p_;
        }
        break;
      case U']':
        closeBracket();
        break;
      case U'`':
        codeSpan();
        break;
      default:
        ++p_;
        break;
    }
  }

  void add(InlineSpan span) {
    floor_ = std::max(floor_, span.range.upperBound);
    result_.spans.push_back(std::move(span));
  }

  void addComment(ScalarRange range, bool isAttachmentMetadata) {
    add(InlineSpan{.range = range, .kind = InlineSpan::Kind::comment, .isAttachmentMetadata = isAttachmentMetadata});
  }

  int searchCommentClose(int from) { return cursor_.nextCommentClose(from); }

  void bang() {
    if (p_ + 1 < n_ && s_[p_ + 1] == U'[') {
      if (p_ + 2 < n_ && s_[p_ + 2] == U'[') {
        ++p_;  // "![[": the '!' is literal and the wiki link is read next
        return;
      }
      pushBracket({p_, true});
      p_ += 2;
      return;
    }
    ++p_;
  }

  void codeSpan() {
    int k = 0;
    while (p_ + k < n_ && s_[p_ + k] == U'`') ++k;
    int o = p_ + k;
    if (!ticks_) ticks_.emplace(s_);
    std::optional<int> c = ticks_->nextRun(k, o);
    if (!c) {
      p_ = o;
      return;
    }
    add(InlineSpan{.range = {p_, *c + k}, .kind = InlineSpan::Kind::code, .content = {o, *c}});
    result_.hasInlineCode = true;
    p_ = *c + k;
  }

  void math() {
    if (p_ + 1 >= n_) {
      ++p_;
      return;
    }
    if (s_[p_ + 1] == U'$') {
      if (noDoubleDollarCloser_) {
        p_ += 2;
        return;
      }
      std::optional<int> e = indexOfScalarSequence(U"$$", s_, p_ + 2);
      if (e && *e > p_ + 2) {
        add(InlineSpan{.range = {p_, *e + 2}, .kind = InlineSpan::Kind::math, .content = {p_ + 2, *e}});
        p_ = *e + 2;
        return;
      }
      noDoubleDollarCloser_ = true;
      p_ += 2;
      return;
    }
    if (isWhitespaceScalar(s_[p_ + 1]) || noSingleDollarCloser_) {
      ++p_;
      return;
    }
    if (p_ + 2 >= n_) {
      noSingleDollarCloser_ = true;
      ++p_;
      return;
    }
    for (int e = p_ + 2; e < n_; ++e) {
      if (s_[e] != U'$') continue;
      if (isWhitespaceScalar(s_[e - 1]) || s_[e - 1] == U'\\') continue;
      if (e + 1 < n_ && (isAsciiDigit(s_[e + 1]) || s_[e + 1] == U'$')) continue;
      add(InlineSpan{.range = {p_, e + 1}, .kind = InlineSpan::Kind::math, .content = {p_ + 1, e}});
      p_ = e + 1;
      return;
    }
    noSingleDollarCloser_ = true;
    ++p_;
  }

  void angle() {
    if (p_ + 3 < n_ && s_[p_ + 1] == U'!' && s_[p_ + 2] == U'-' && s_[p_ + 3] == U'-') {
      bool metadata = metadataComments_.count(p_) > 0;
      if (!noCommentCloseInLine_) {
        int close = searchCommentClose(p_ + 4);
        if (close >= 0) {
          addComment({p_, close + 3}, metadata);
          p_ = close + 3;
          return;
        }
      }
      noCommentCloseInLine_ = true;
      if (commentMayContinue_) {
        addComment({p_, n_}, metadata);
        result_.endsInComment = true;
        p_ = n_;
        return;
      }
      ++p_;
      return;
    }
    autolink();
  }

  void autolink() {
    int q = p_ + 1;
    int b = q;
    while (b < n_ && isSchemeScalar(s_[b]) && b - q <= 32) ++b;
    int scheme = b - q;
    if (b >= n_ || scheme < 2 || scheme > 32 || !isAsciiLetter(s_[q]) || s_[b] != U':') {
      ++p_;
      return;
    }
    int g = b + 1;
    while (g < n_ && s_[g] != U'<' && s_[g] != U'>' && !isWhitespaceScalar(s_[g])) ++g;
    if (g >= n_ || s_[g] != U'>') {
      ++p_;
      return;
    }
    add(InlineSpan{.range = {p_, g + 1}, .kind = InlineSpan::Kind::autolink, .content = {q, g}});
    p_ = g + 1;
  }

  void bareURL() {
    const int p = p_;
    if (!(p + 2 < n_ && s_[p + 1] == U'/' && s_[p + 2] == U'/' && floor_ < p && isSchemeScalar(s_[p - 1]))) {
      ++p_;
      return;
    }
    int st = p;
    while (st - 1 >= floor_ && isSchemeScalar(s_[st - 1])) --st;
    int start = st;
    while (start < p && !isAsciiLetter(s_[start])) ++start;
    if (start >= p) {
      ++p_;
      return;
    }
    int e = p + 3;
    while (e < n_) {
      char32_t c = s_[e];
      if (isWhitespaceScalar(c) || c == U'"' || c == U'<' || c == U'>' || c == U']') break;
      ++e;
    }
    e = InlineScanner::trimmedURLEnd(s_, p + 3, e);
    add(InlineSpan{.range = {start, e}, .kind = InlineSpan::Kind::url});
    p_ = e;
  }

  void openBracket() {
    if (p_ + 1 < n_ && s_[p_ + 1] == U'[') {
      if (std::optional<WikiLinkParser::Link> link = WikiLinkParser::link(p_, s_)) {
        int end = link->end;
        add(InlineSpan{.range = {p_, end}, .kind = InlineSpan::Kind::wikiLink, .display = link->display});
        result_.wikiLinks.push_back(link->ref);
        result_.wikiLinkSpans.push_back(std::move(*link));
        p_ = end;
        return;
      }
    }
    pushBracket({p_, false});
    ++p_;
  }

  void pushBracket(Bracket bracket) {
    if (!bracket.isImage && lowestLink_ < 0) lowestLink_ = static_cast<int>(brackets_.size());
    brackets_.push_back(bracket);
  }

  void closeBracket() {
    const int p = p_;
    if (brackets_.empty()) {
      ++p_;
      return;
    }
    Bracket open = brackets_.back();
    brackets_.pop_back();
    if (lowestLink_ >= static_cast<int>(brackets_.size())) lowestLink_ = -1;
    if (!(p + 1 < n_ && s_[p + 1] == U'(')) {
      ++p_;
      return;
    }
    std::optional<LinkDestination::Scanned> destination = LinkDestination::scan(cursor_, p + 2);
    if (!destination) {
      ++p_;
      return;
    }
    const int c = destination->end;
    std::optional<int> metadataStart;
    bool relative = LinkDestination::isRelativeReference(destination->text);
    if (relative) metadataStart = LinkDestination::metadataCommentStart(cursor_, c);
    bool attachment = relative && (open.isImage || metadataStart.has_value());
    InlineSpan opener{.range = {open.pos, open.pos + (open.isImage ? 2 : 1)}, .kind = InlineSpan::Kind::linkOpen};
    if (open.isImage) {
      opener.dropUntil = c;
    } else if (attachment) {
      opener.dropUntil = c;
      opener.isFile = true;
    }
    add(std::move(opener));
    add(InlineSpan{.range = {p, c}, .kind = InlineSpan::Kind::linkClose});
    if (attachment) {
      if (metadataStart) metadataComments_.insert(*metadataStart);
      AttachmentRef ref;
      std::optional<std::string> decoded = LinkDestination::removingPercentEncoding(destination->text);
      ref.filename = decoded ? std::move(*decoded) : destination->text;
      ref.isImage = open.isImage;
      ref.metadata = LinkDestination::metadata(cursor_, c);
      result_.attachments.push_back(std::move(ref));
      result_.attachmentStarts.push_back(open.pos);
      result_.attachmentDestinations.push_back(destination->range);
    }
    if (!open.isImage) dropLinkBrackets();
    p_ = c;
  }

  // Links do not nest: every open link bracket goes, image brackets stay in
  // order. Only the part of the stack above the lowest link bracket moves,
  // so each bracket is passed over at most once after it was pushed.
  void dropLinkBrackets() {
    if (lowestLink_ < 0) return;
    auto first = brackets_.begin() + lowestLink_;
    brackets_.erase(std::remove_if(first, brackets_.end(), [](const Bracket& b) { return !b.isImage; }),
                    brackets_.end());
    lowestLink_ = -1;
  }

  void finish() {
    auto byStart = [](const InlineSpan& a, const InlineSpan& b) { return a.range.lowerBound < b.range.lowerBound; };
    // Spans mostly arrive in order; the sort (and its buffer) is for the rest.
    if (!std::is_sorted(result_.spans.begin(), result_.spans.end(), byStart)) {
      std::stable_sort(result_.spans.begin(), result_.spans.end(), byStart);
    }
    result_.mask.assign(static_cast<std::size_t>(n_), false);
    // With spans by start, each position is marked once however the spans
    // overlap (an image around its alt text): only past what is marked.
    int marked = 0;
    for (const InlineSpan& span : result_.spans) {
      int lo = std::clamp(span.range.lowerBound, 0, n_);
      int hi = span.kind == InlineSpan::Kind::linkOpen && span.dropUntil ? *span.dropUntil : span.range.upperBound;
      hi = std::clamp(hi, 0, n_);
      for (int i = std::max(lo, marked); i < hi; ++i) result_.mask[i] = true;
      marked = std::max(marked, hi);
    }
  }

  std::u32string_view s_;
  int n_;
  bool commentMayContinue_;
  internal::LineCursor cursor_;
  InlineScan& result_;
  int p_ = 0;
  int floor_ = 0;
  std::vector<Bracket> brackets_;
  int lowestLink_ = -1;  // index in brackets_ of the lowest non-image bracket, or -1
  std::optional<BacktickRuns> ticks_;
  bool noSingleDollarCloser_ = false;
  bool noDoubleDollarCloser_ = false;
  bool noCommentCloseInLine_ = false;
  std::unordered_set<int> metadataComments_;
};

}  // namespace

BacktickRuns::BacktickRuns(std::u32string_view s) {
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < n;) {
    if (s[i] != U'`') {
      ++i;
      continue;
    }
    int start = i;
    while (i < n && s[i] == U'`') ++i;
    startsByLength_[i - start].push_back(start);
  }
}

std::optional<int> BacktickRuns::nextRun(int length, int from) {
  auto list = startsByLength_.find(length);
  if (list == startsByLength_.end()) return std::nullopt;
  std::size_t& index = cursor_[length];
  const std::vector<int>& starts = list->second;
  while (index < starts.size() && starts[index] < from) ++index;
  if (index >= starts.size()) return std::nullopt;
  return starts[index];
}

InlineScan InlineScanner::scan(std::u32string_view line, bool startsInComment, bool commentMayContinue) {
  InlineScan scan;
  scanInto(scan, line, startsInComment, commentMayContinue);
  return scan;
}

void InlineScanner::scanInto(InlineScan& out, std::u32string_view line, bool startsInComment, bool commentMayContinue) {
  out.spans.clear();
  out.wikiLinks.clear();
  out.wikiLinkSpans.clear();
  out.attachments.clear();
  out.attachmentStarts.clear();
  out.attachmentDestinations.clear();
  out.hasInlineCode = false;
  out.endsInComment = false;
  // Every inline construct starts at one of these; a line without any (most
  // prose) has no spans and an all-clear mask.
  static constexpr auto kOpeners = [] {
    std::array<bool, 128> table{};
    for (char c : std::string_view("!$:<[\\]`")) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  auto opensConstruct = [](char32_t c) { return c < 128 && kOpeners[c]; };
  const auto first = static_cast<int>(std::find_if(line.begin(), line.end(), opensConstruct) - line.begin());
  if (!startsInComment && first == static_cast<int>(line.size())) {
    out.mask.assign(line.size(), false);
    return;
  }
  Scanner scanner(line, commentMayContinue, out);
  // The scan only steps over scalars before the first opener.
  scanner.run(startsInComment, startsInComment ? 0 : first);
}

bool InlineScanner::isURLTrailingPunctuation(char32_t c) {
  switch (c) {
    case U'?':
    case U'!':
    case U'.':
    case U',':
    case U':':
    case U'*':
    case U'_':
    case U'~':
      return true;
    default:
      return false;
  }
}

int InlineScanner::trimmedURLEnd(std::u32string_view s, int bodyStart, int e) {
  int opens = 0;
  int closes = 0;
  for (int i = bodyStart; i < e; ++i) {
    if (s[i] == U'(') ++opens;
    if (s[i] == U')') ++closes;
  }
  while (e > bodyStart) {
    char32_t last = s[e - 1];
    if (isURLTrailingPunctuation(last)) {
      --e;
    } else if (last == U')' && closes > opens) {
      --e;
      --closes;
    } else {
      break;
    }
  }
  return e;
}

}  // namespace ravo
