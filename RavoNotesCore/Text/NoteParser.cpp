// The note parser's single pass.
#include "RavoNotesCore/Text/NoteParser.h"

#include <algorithm>
#include <memory>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/PipeTable.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "RavoNotesCore/Text/internal/Graphemes.h"

namespace ravo::NoteParser {
namespace {

constexpr std::size_t kTitleLimit = 500;
constexpr std::size_t kSubtitleLimit = 300;

// The lines of a text as views into one buffer of scalars, and the same
// lines as UTF-8 for byte searches. An LF or CR byte is never part of a
// multi-byte sequence (nor swallowed by a bad one), so splitting the bytes
// gives the same lines as splitting the scalars.
struct LineViews {
  // Room for one scalar per byte, left uninitialised: every scalar a view
  // covers is written before it is read.
  std::unique_ptr<char32_t[]> scalars;
  std::vector<std::u32string_view> lines;
  std::vector<std::string_view> byteLines;
  std::string_view body;  // the text without a leading byte order mark

  // The index of the line that holds body[offset].
  [[nodiscard]] int lineOf(std::size_t offset) const {
    const char* at = body.data() + offset;
    auto after = std::upper_bound(byteLines.begin(), byteLines.end(), at,
                                  [](const char* p, std::string_view line) { return p < line.data(); });
    return static_cast<int>(after - byteLines.begin()) - 1;
  }

  // The last line that holds `needle` and satisfies `accept`, or -1; the
  // bytes are searched backwards so a text without the needle costs one scan.
  template <typename Accept>
  [[nodiscard]] int lastLineWith(std::string_view needle, Accept accept) const {
    std::size_t from = std::string_view::npos;
    while (true) {
      const std::size_t found = body.rfind(needle, from);
      if (found == std::string_view::npos) return -1;
      const int line = lineOf(found);
      if (accept(line)) return line;
      const auto start = static_cast<std::size_t>(byteLines[line].data() - body.data());
      if (start == 0) return -1;
      from = start - 1;
    }
  }

  explicit LineViews(std::string_view text) : scalars(std::make_unique_for_overwrite<char32_t[]>(text.size())) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    body = text;
    const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    lines.reserve(count);
    byteLines.reserve(count);
    char32_t* to = scalars.get();
    std::size_t start = 0;
    while (true) {
      std::size_t lf = text.find('\n', start);
      std::size_t end = lf == std::string_view::npos ? text.size() : lf;
      std::size_t trimmed = (end > start && text[end - 1] == '\r') ? end - 1 : end;
      std::string_view bytes = text.substr(start, trimmed - start);
      char32_t* lineEnd = unicode::decodeScalars(bytes, to);
      lines.emplace_back(to, static_cast<std::size_t>(lineEnd - to));
      byteLines.push_back(bytes);
      to = lineEnd;
      if (lf == std::string_view::npos) break;
      start = lf + 1;
    }
  }
};

enum class Block { normal, math, fence };

struct Table {
  int quoteDepth = 0;
  int indent = 0;
};

// A fence closer still owed after its fence ended by leaving a list item.
struct Pending {
  bool active = false;
  char32_t fenceChar = U'`';
  int length = 3;
};

enum class ShapeKind { ordinary, comment, tableRow };

class Pass {
 public:
  Pass(Builder& builder, const LineFilter& filter) : b_(builder), filter_(filter) {}

  void run(std::string_view text) {
    LineViews views(text);
    const std::vector<std::u32string_view>& lines = views.lines;
    const int count = static_cast<int>(lines.size());
    const int lastCommentEnd = views.lastLineWith("-->", [](int) { return true; });
    const int lastMathFence = views.lastLineWith("$$", [&](int line) { return lineEquals(lines[line], U"$$"); });
    const std::optional<int> frontMatter = frontMatterLineCount(lines);
    const int bodyStart = frontMatter.value_or(0);
    if (frontMatter) {
      for (int i = 1; i < *frontMatter - 1; ++i) {
        if (containsNonWhitespace(lines[i])) b_.searchLines.push_back(unicode::fromScalars(lines[i]));
      }
    }

    Block block = Block::normal;
    FenceOpening fence;
    bool inComment = false;
    std::optional<Table> table;
    Pending pendingCloser;

    for (int I = bodyStart; I < count; ++I) {
      std::u32string_view line = lines[I];
      const bool isTitle = I == bodyStart;
      if (inComment) {
        inComment = scanLine(I, line, true, I < lastCommentEnd, false, ShapeKind::comment);
        table.reset();
        continue;
      }
      if (block == Block::math) {
        if (lineEquals(line, U"$$")) {
          block = Block::normal;
        } else {
          blockText(line, 0);
        }
        continue;
      }
      if (block == Block::fence) {
        FenceLine result = closesFence(line, fence);
        if (result.kind == FenceLine::Kind::closed) {
          block = Block::normal;
          continue;
        }
        if (result.kind == FenceLine::Kind::content) {
          blockText(line, result.contentStart);
          continue;
        }
        block = Block::normal;
        if (result.leftListItem) pendingCloser = Pending{true, fence.fenceChar, fence.length};
      }
      if (continuesTable(line, table) || startsTable(lines, I, table)) {
        b_.tableRowLines.push_back(I + 1);
        if (filter_ && !filter_(line)) continue;
        scanLine(I, line, false, false, isTitle, ShapeKind::tableRow);
        inComment = false;
        continue;
      }
      table.reset();
      if (pendingCloser.active && isClosingFenceRun(line, 0, pendingCloser.fenceChar, pendingCloser.length)) {
        pendingCloser = Pending{};
        continue;
      }
      if (std::optional<FenceOpening> opening = codeFenceOpening(line)) {
        block = Block::fence;
        fence = *opening;
        b_.hasCode = true;
        pendingCloser = Pending{};
        countTodo(opening->todo, I + 1);
        continue;
      }
      if (I < lastMathFence && lineEquals(line, U"$$")) {
        block = Block::math;
        continue;
      }
      if (filter_ && !filter_(line) && line.find(U"<!--") == std::u32string_view::npos) continue;
      inComment = scanLine(I, line, false, I < lastCommentEnd, isTitle, ShapeKind::ordinary);
    }
  }

 private:
  // A line inside a math block or a code fence: search text and subtitle only.
  void blockText(std::u32string_view line, int from) {
    std::u32string_view text = line.substr(static_cast<std::size_t>(std::min<int>(from, line.size())));
    if (b_.collectSearch && containsNonWhitespace(text)) b_.searchLines.push_back(unicode::fromScalars(text));
    if (!b_.previewFull) appendSubtitle(collapsingWhitespaceToUtf8(text));
  }

  bool continuesTable(std::u32string_view line, std::optional<Table>& table) {
    if (!table) return false;
    std::optional<PipeTable::Row> row = PipeTable::row(line);
    if (!row || row->quoteDepth != table->quoteDepth || row->isListItem || row->indent < table->indent) return false;
    return PipeTable::pipePositions(line, row->openPipe, row->end).has_value();
  }

  bool startsTable(const std::vector<std::u32string_view>& lines, int I, std::optional<Table>& table) {
    if (I + 1 >= static_cast<int>(lines.size())) return false;
    std::optional<PipeTable::Row> row = PipeTable::row(lines[I]);
    if (!row) return false;
    std::optional<PipeTable::Row> next = PipeTable::row(lines[I + 1]);
    if (!next || next->quoteDepth != row->quoteDepth || next->isListItem || next->indent < row->indent) return false;
    int cells = PipeTable::delimiterCellCount(lines[I + 1], next->openPipe, next->end);
    if (cells < 1) return false;
    std::optional<std::vector<int>> pipes = PipeTable::pipePositions(lines[I], row->openPipe, row->end);
    if (!pipes || static_cast<int>(pipes->size()) - 1 != cells) return false;
    table = Table{row->quoteDepth, row->indent};
    return true;
  }

  // Returns whether the line ends inside an unclosed comment.
  bool scanLine(int I, std::u32string_view line, bool startsInComment, bool commentMayContinue, bool isTitle,
                ShapeKind kind) {
    InlineScan& scan = scan_;
    InlineScanner::scanInto(scan, line, startsInComment, commentMayContinue);
    LineShape shape = kind == ShapeKind::comment    ? commentLineShape(line)
                      : kind == ShapeKind::tableRow ? tableRowShape(line)
                                                    : lineShape(line);
    std::vector<TagScanner::Match> matches = TagScanner::matches(line, scan.mask, kind == ShapeKind::tableRow);
    for (const TagScanner::Match& match : matches) {
      b_.tagOccurrences.push_back(TagOccurrence{I, match.range, match.name});
      // A name seen before has its key in the set already; the key costs normalisation.
      if (!seenTagNames_.insert(match.name).second) continue;
      if (b_.tagKeys.insert(tagKey(match.name)).second) b_.tags.push_back(match.name);
    }
    for (std::size_t k = 0; k < scan.wikiLinks.size(); ++k) {
      b_.wikiLinks.push_back(scan.wikiLinks[k]);
      if (k < scan.wikiLinkSpans.size()) b_.wikiLinkOccurrences.push_back(WikiLinkOccurrence{I, scan.wikiLinkSpans[k]});
    }
    std::size_t attachments =
        std::min({scan.attachments.size(), scan.attachmentStarts.size(), scan.attachmentDestinations.size()});
    for (std::size_t k = 0; k < attachments; ++k) {
      b_.attachmentOccurrences.push_back(RecordedAttachment{I, scan.attachmentStarts[k], scan.attachments[k].filename,
                                                            scan.attachmentDestinations[k]});
    }
    for (const AttachmentRef& ref : scan.attachments) {
      if (b_.attachmentNames.insert(ref.filename).second) b_.attachments.push_back(ref);
    }
    if (scan.hasInlineCode) b_.hasInlineCode = true;
    countTodo(shape.todo, I + 1);

    using Mode = InlineScan::VisibleTextMode;
    auto visible = [&](Mode mode) {
      return scan.visibleScalars(line, shape.contentStart, shape.contentEnd, matches, shape.pipesAsSpaces, mode);
    };
    if (isTitle) b_.title = finishTitle(visible(Mode::display));
    if (b_.collectSearch) {
      // Collapsed text is empty exactly when the line was all whitespace.
      std::string s = collapsingWhitespaceToUtf8(visible(Mode::search));
      if (!s.empty()) b_.searchLines.push_back(std::move(s));
    }
    std::optional<std::string> prose;
    auto proseText = [&]() -> const std::string& {
      if (!prose) prose = collapsingWhitespaceToUtf8(visible(Mode::prose));
      return *prose;
    };
    if (b_.collectProse) {
      b_.proseLines.push_back(ProseLine{I, std::u32string(line), blockedMask(scan, matches, line.size()), proseText()});
    }
    if (!b_.previewFull || shape.headingLevel > 0) {
      const std::string& t = proseText();
      if (shape.headingLevel > 0) {
        if (!t.empty()) {
          b_.headings.push_back(HeadingRef{shape.headingLevel, t, I + 1});
        } else {
          b_.emptyHeadingLevels.push_back(shape.headingLevel);
          b_.emptyHeadingLines.push_back(I + 1);
        }
      }
      if (!isTitle) appendSubtitle(t);
    }
    return scan.endsInComment;
  }

  void countTodo(TodoMark mark, int lineNumber) {
    if (mark == TodoMark::open) {
      ++b_.openTodos;
      b_.todoLines.push_back(TodoLine{lineNumber, false});
    } else if (mark == TodoMark::done) {
      ++b_.doneTodos;
      b_.todoLines.push_back(TodoLine{lineNumber, true});
    }
  }

  void appendSubtitle(const std::string& t) {
    if (t.empty() || b_.previewFull) return;
    // Counting one past the limit tells a subtitle that must be cut from one that fits exactly.
    std::size_t remaining = kSubtitleLimit + 1 - std::min(kSubtitleLimit, b_.subtitleCharacterCount);
    if (b_.subtitle.empty()) {
      b_.subtitle = t;
      b_.subtitleCharacterCount = characterCount(t, remaining);
    } else {
      // Counted as " " + t: a combining mark at the start of t joins the space.
      // The space itself joins the last character only after a prepend mark.
      std::size_t added = characterCount(" " + t, remaining + 1);
      if (endsWithPrepend(b_.subtitle)) --added;
      b_.subtitle.push_back(' ');
      b_.subtitle += t;
      b_.subtitleCharacterCount += added;
    }
    if (b_.subtitleCharacterCount >= kSubtitleLimit) b_.previewFull = true;
  }

  // Characters (grapheme clusters) of a piece, counted no further than
  // `limit`. Collapsed pieces hold no CR or LF, so ASCII counts by bytes.
  static std::size_t characterCount(std::string_view piece, std::size_t limit) {
    bool ascii = true;
    for (char c : piece) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (ascii) return std::min(piece.size(), limit);
    return internal::graphemeCountUpTo(piece, limit);
  }

  static bool endsWithPrepend(std::string_view text) {
    if (text.empty() || static_cast<unsigned char>(text.back()) < 0x80) return false;
    std::u32string last = unicode::scalars(text.substr(text.size() - std::min<std::size_t>(4, text.size())));
    return !last.empty() && internal::isPrepend(last.back());
  }

  Builder& b_;
  const LineFilter& filter_;
  std::set<std::string> seenTagNames_;
  InlineScan scan_;  // one line's scan, reused so its lists are allocated once
};

}  // namespace

std::string tagKey(std::string_view name) {
  return CanonicalKey::make(name);
}

Builder Builder::parse(std::string_view text, bool collectSearch, bool collectProse, const LineFilter& lineFilter) {
  Builder builder;
  builder.collectSearch = collectSearch;
  builder.collectProse = collectProse;
  Pass(builder, lineFilter).run(text);
  return builder;
}

namespace {

// Builds the metadata from a builder's results; `Source` is `const Builder&`
// to copy them or `Builder&&` to move them.
template <typename Source>
NoteMetadata makeMetadata(Source&& b) {
  NoteMetadata m;
  m.title = std::forward<Source>(b).title;
  m.subtitle = std::forward<Source>(b).subtitle;
  if (b.subtitleCharacterCount > kSubtitleLimit) {
    std::u32string cut = unicode::scalars(internal::prefixGraphemes(m.subtitle, kSubtitleLimit));
    while (!cut.empty() && isWhitespaceScalar(cut.back())) cut.pop_back();
    m.subtitle = unicode::fromScalars(cut);
  }
  m.tags = std::forward<Source>(b).tags;
  m.openTodos = b.openTodos;
  m.doneTodos = b.doneTodos;
  m.wikiLinks = std::forward<Source>(b).wikiLinks;
  m.headings = std::forward<Source>(b).headings;
  m.attachments = std::forward<Source>(b).attachments;
  m.hasCode = b.hasCode;
  m.hasInlineCode = b.hasInlineCode;
  m.isEmpty = m.title.empty() && m.subtitle.empty() && m.attachments.empty();
  return m;
}

}  // namespace

NoteMetadata Builder::metadata() const& {
  return makeMetadata(*this);
}

NoteMetadata Builder::metadata() && {
  return makeMetadata(std::move(*this));
}

NoteMetadata metadata(std::string_view text) {
  return Builder::parse(text).metadata();
}

std::string finishTitle(std::u32string_view visible) {
  std::size_t b = 0;
  std::size_t e = visible.size();
  while (b < e && isWhitespaceScalar(visible[b])) ++b;
  while (e > b && isWhitespaceScalar(visible[e - 1])) --e;
  std::string trimmed = unicode::fromScalars(visible.substr(b, e - b));
  if (e - b <= kTitleLimit) return trimmed;
  return internal::prefixGraphemes(trimmed, kTitleLimit);
}

std::vector<bool> blockedMask(const InlineScan& scan, const std::vector<TagScanner::Match>& matches,
                              std::size_t lineLength) {
  std::vector<bool> blocked = scan.mask;
  blocked.resize(lineLength, false);
  auto mark = [&](int lo, int hi) {
    for (int i = std::max(lo, 0); i < hi && i < static_cast<int>(lineLength); ++i) blocked[i] = true;
  };
  for (const TagScanner::Match& match : matches) mark(match.range.lowerBound, match.range.upperBound);
  std::vector<int> opens;
  for (const InlineSpan& span : scan.spans) {
    if (span.kind == InlineSpan::Kind::linkOpen) {
      opens.push_back(span.range.lowerBound);
    } else if (span.kind == InlineSpan::Kind::linkClose && !opens.empty()) {
      int start = opens.back();
      opens.pop_back();
      if (opens.empty()) mark(start, span.range.upperBound);
    }
  }
  return blocked;
}

}  // namespace ravo::NoteParser
