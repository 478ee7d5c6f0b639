#include "RavoNotesAutomation/Engine/EditEngine.h"

#include <algorithm>
#include <unordered_set>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/FindMatches.h"
#include "RavoNotesAutomation/Engine/NoteTextQueries.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

constexpr std::string_view confirmHint = "List them in expectedRemovedAttachments to confirm.";

bool isBlankByte(char c) {
  return c == '\t' || c == '\x0B' || c == '\x0C' || c == '\r' || c == ' ';
}

bool isBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), isBlankByte);
}

bool isContentLine(const LineTable& lines, std::size_t line) {
  return !isBlank(EditEngine::lineBytes(lines, line));
}

// The first line whose start is at least `offset`.
std::size_t firstLineStartingAtOrAfter(const LineTable& lines, std::int64_t offset) {
  return static_cast<std::size_t>(std::lower_bound(lines.starts.begin(), lines.starts.end(), offset) -
                                  lines.starts.begin());
}

// Bytes become the result text; a cut that split a UTF-8 sequence would show
// up here as invalid UTF-8, which is repaired (and counted) rather than kept.
std::string decodeRepairing(std::string bytes) {
  if (unicode::isValidUtf8(bytes)) return bytes;
  ++engine_detail::utf8RepairCount();
  return unicode::fromScalars(unicode::scalars(bytes));
}

AutomationError sectionHeadingError(std::int64_t level) {
  return AutomationError(ErrorCode::usage, "The new content has to start with the section's own heading (a level-" +
                                               std::to_string(level) + " heading)");
}

JSONValue stringArray(const std::vector<std::string>& names) {
  JSONValue::Array array;
  for (const auto& name : names) array.emplace_back(name);
  return JSONValue(std::move(array));
}

}  // namespace

std::uint64_t& engine_detail::utf8RepairCount() {
  thread_local std::uint64_t count = 0;
  return count;
}

// MARK: - Lines

LineTable EditEngine::lineStarts(std::string_view text) {
  LineTable lines{text, {0}};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') lines.starts.push_back(static_cast<std::int64_t>(i + 1));
  }
  return lines;
}

std::string_view EditEngine::lineEnding(const LineTable& lines) {
  const std::size_t firstFeed = lines.bytes.find('\n');
  if (firstFeed != std::string_view::npos && firstFeed > 0 && lines.bytes[firstFeed - 1] == '\r') return "\r\n";
  return "\n";
}

std::string_view EditEngine::lineBytes(const LineTable& lines, std::size_t line) {
  const auto start = static_cast<std::size_t>(lines.starts[line]);
  auto end = static_cast<std::size_t>(lines.endOf(line));
  if (end > start && lines.bytes[end - 1] == '\n') --end;
  if (end > start && lines.bytes[end - 1] == '\r') --end;
  return lines.bytes.substr(start, end - start);
}

std::optional<std::int64_t> EditEngine::firstContentLineStart(const LineTable& lines, std::int64_t lower,
                                                              std::int64_t upper) {
  if (lower == upper) return std::nullopt;
  for (std::size_t line = firstLineStartingAtOrAfter(lines, lower); line < lines.count() && lines.starts[line] < upper;
       ++line) {
    if (isContentLine(lines, line)) return lines.starts[line];
  }
  return std::nullopt;
}

std::optional<std::int64_t> EditEngine::lastContentLineEnd(const LineTable& lines, std::int64_t lower,
                                                           std::int64_t upper) {
  if (lower == upper) return std::nullopt;
  std::size_t after = firstLineStartingAtOrAfter(lines, upper);
  if (after == 0) return std::nullopt;
  for (std::size_t line = after - 1;; --line) {
    if (lines.starts[line] < lower) break;
    if (isContentLine(lines, line)) return std::min(lines.endOf(line), upper);
    if (line == 0) break;
  }
  return std::nullopt;
}

bool EditEngine::isFootnoteDefinition(const LineTable& lines, std::size_t line) {
  std::string_view content = lineBytes(lines, line);
  std::size_t spaces = 0;
  while (spaces < 3 && spaces < content.size() && content[spaces] == ' ') ++spaces;
  content.remove_prefix(spaces);
  if (!content.starts_with("[^")) return false;
  const std::size_t close = content.find(']', 2);
  if (close == std::string_view::npos || close == 2 || close + 1 >= content.size()) return false;
  return content[close + 1] == ':';
}

std::int64_t EditEngine::insertionOffset(bool atEnd, std::string_view text, const LineTable& lines,
                                         TagPosition tagPosition) {
  const std::size_t n = lines.count();
  const std::int64_t bodyStart = engine_detail::bodyStartLine(text);
  if (bodyStart < 0 || static_cast<std::size_t>(bodyStart) >= n) return lines.byteCount();
  const auto t = static_cast<std::size_t>(bodyStart);

  std::unordered_set<std::int64_t> tagLines;
  for (std::int64_t line : engine_detail::tagOnlyLines(text)) tagLines.insert(line);
  auto isTagLine = [&](std::size_t line) { return tagLines.count(static_cast<std::int64_t>(line)) > 0; };

  // Tag lines right under the title.
  std::size_t lastLeadingTag = t;
  std::size_t afterTags = t + 1;
  while (afterTags < n && isTagLine(afterTags)) lastLeadingTag = afterTags++;

  // Footnote definitions and their indented continuations.
  std::vector<bool> footnote(n, false);
  bool inFootnote = false;
  for (std::size_t line = t; line < n; ++line) {
    std::string_view content = lineBytes(lines, line);
    if (isBlank(content)) continue;
    if (isFootnoteDefinition(lines, line)) {
      inFootnote = true;
    } else if (inFootnote) {
      inFootnote = content.starts_with('\t') || content.starts_with("    ");
    } else {
      inFootnote = false;
    }
    footnote[line] = inFootnote;
  }

  const std::size_t lowerLine = tagPosition == TagPosition::bottom ? t : lastLeadingTag;
  std::size_t lastContent = lowerLine;
  for (std::size_t line = n - 1; line > lowerLine; --line) {
    if (isBlank(lineBytes(lines, line)) || isTagLine(line) || footnote[line]) continue;
    lastContent = line;
    break;
  }

  if (atEnd) return lastContent + 1 < n ? lines.starts[lastContent + 1] : lines.byteCount();
  if (tagPosition == TagPosition::bottom && lastContent == t) {
    return t + 1 < n ? lines.starts[t + 1] : lines.byteCount();
  }
  return afterTags < n ? lines.starts[afterTags] : lines.byteCount();
}

// MARK: - Insert

EditEngine::Inserted EditEngine::insert(std::string_view content, InsertPosition position,
                                        const std::optional<NoteSections::Target>& target, const NoteSections& note,
                                        TagPosition tagPosition) {
  const std::string& text = note.text();
  const LineTable lines = lineStarts(text);
  const bool atEnd = position == InsertPosition::end;
  std::int64_t offset = 0;
  if (!target) {
    offset = insertionOffset(atEnd, text, lines, tagPosition);
  } else {
    const ByteRange range = note.range(*target);
    if (atEnd) {
      offset = lastContentLineEnd(lines, range.start, range.end).value_or(range.start);
    } else if (target->kind == NoteSections::Target::Kind::section) {
      offset = note.sections()[target->index].headingEnd;
    } else {
      offset = range.start;
    }
  }
  if (content.empty()) return {text, offset};

  const std::string_view separator = lineEnding(lines);
  std::string inserted;
  if (offset > 0 && text[static_cast<std::size_t>(offset - 1)] != '\n') inserted += separator;
  const auto leading = static_cast<std::int64_t>(inserted.size());
  inserted += content;
  if (inserted.back() != '\n') inserted += separator;

  std::string result;
  result.reserve(text.size() + inserted.size());
  result.append(text, 0, static_cast<std::size_t>(offset));
  result += inserted;
  result.append(text, static_cast<std::size_t>(offset));
  return {decodeRepairing(std::move(result)), offset + leading};
}

// MARK: - Replace

std::string EditEngine::replaceSection(std::string_view content, const NoteSections& note,
                                       const std::optional<NoteSections::Target>& target) {
  if (!target) return std::string(content);
  if (!content.empty()) {
    const std::optional<std::int64_t> heading = engine_detail::firstLineHeadingLevel(content);
    if (target->kind == NoteSections::Target::Kind::section) {
      const std::int64_t level = note.sections()[target->index].level;
      if (!heading || *heading != level) throw sectionHeadingError(level);
    } else if (heading) {
      throw AutomationError(ErrorCode::usage, "Preamble content must not begin with a heading");
    }
  }

  const std::string& text = note.text();
  const ByteRange range = note.range(*target);
  std::int64_t start = range.start;
  std::int64_t end = range.end;
  std::string replacement(content);
  if (!content.empty()) {
    const LineTable old = lineStarts(text);
    const LineTable fresh = lineStarts(content);
    const auto length = static_cast<std::int64_t>(content.size());
    const auto firstFresh = firstContentLineStart(fresh, 0, length);
    if (firstFresh && *firstFresh == 0) {
      start = firstContentLineStart(old, range.start, range.end).value_or(range.start);
    }
    const auto lastFresh = lastContentLineEnd(fresh, 0, length);
    if (lastFresh && *lastFresh == length) {
      end = lastContentLineEnd(old, range.start, range.end).value_or(range.end);
    }
    // Keep the line break before what follows even when the content has none.
    if (!content.ends_with('\n') && start < end && text[static_cast<std::size_t>(end - 1)] == '\n') {
      const bool crlf = end - 2 >= start && text[static_cast<std::size_t>(end - 2)] == '\r';
      replacement += crlf ? "\r\n" : "\n";
    }
  }
  std::string result;
  result.reserve(text.size() + replacement.size());
  result.append(text, 0, static_cast<std::size_t>(start));
  result += replacement;
  result.append(text, static_cast<std::size_t>(end));
  return decodeRepairing(std::move(result));
}

// MARK: - Batch edits

EditEngine::Change EditEngine::change(const EditAction& action, ByteRange match) {
  switch (action.kind) {
    case EditAction::Kind::replace:
      return {match, action.text};
    case EditAction::Kind::insertAfter:
      return {{match.end, match.end}, action.text};
    case EditAction::Kind::insertBefore:
      return {{match.start, match.start}, action.text};
    case EditAction::Kind::remove:
      return {match, {}};
  }
  return {match, {}};
}

std::int64_t EditEngine::mapOffset(std::int64_t offset, const std::vector<Change>& changes) {
  std::int64_t shift = 0;
  for (const Change& c : changes) {
    if (offset < c.range.start) break;
    if (offset == c.range.start && !c.range.isEmpty()) break;
    if (c.range.contains(offset)) return c.range.start + shift;
    shift += static_cast<std::int64_t>(c.insert.size()) - c.range.length();
  }
  return offset + shift;
}

EditEngine::Applied EditEngine::apply(const std::vector<EditSpec>& edits, const NoteSections& note,
                                      const std::optional<NoteSections::Target>& target) {
  std::string current = note.text();
  std::optional<ByteRange> scope;
  if (target) scope = note.range(*target);

  std::vector<bool> matched(edits.size(), false);
  Applied applied;
  for (std::size_t index = 0; index < edits.size(); ++index) {
    const EditSpec& edit = edits[index];
    MatchOptions options;
    options.range = scope;
    options.caseInsensitive = edit.ignoreCase;
    options.wholeWord = edit.word;
    if (!edit.all) options.limit = 1;
    const std::vector<ByteRange> matches = findMatches(edit.find, current, options);
    if (matches.empty()) continue;
    matched[index] = true;

    std::vector<Change> changes;
    changes.reserve(matches.size());
    for (const ByteRange& match : matches) changes.push_back(change(edit.action, match));
    for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
      current.replace(static_cast<std::size_t>(c->range.start), static_cast<std::size_t>(c->range.length()), c->insert);
    }
    for (auto& [earlier, offset] : applied.offsets) offset = mapOffset(offset, changes);
    std::int64_t offset = matches.front().start;
    if (edit.action.kind == EditAction::Kind::insertBefore)
      offset += static_cast<std::int64_t>(edit.action.text.size());
    applied.offsets.emplace_back(index, offset);
    if (scope) {
      for (const Change& c : changes) scope->end += static_cast<std::int64_t>(c.insert.size()) - c.range.length();
    }
    current = decodeRepairing(std::move(current));
  }

  const auto unmatched = static_cast<std::size_t>(std::count(matched.begin(), matched.end(), false));
  if (unmatched > 0) {
    JSONValue::Array report;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      report.push_back(JSONValue(JSONValue::Object{{"index", JSONValue(i)}, {"matched", JSONValue(bool(matched[i]))}}));
    }
    throw AutomationError(ErrorCode::notFound,
                          "No match for " + std::to_string(unmatched) + " of " + std::to_string(edits.size()) +
                              " edits; nothing was written.",
                          JSONValue(JSONValue::Object{{"edits", JSONValue(std::move(report))}}));
  }
  applied.text = std::move(current);
  return applied;
}

// MARK: - Attachments

std::string EditEngine::attachmentKey(std::string_view name) {
  return unicode::lowercased(unicode::nfc(name));
}

std::vector<std::string> EditEngine::droppedAttachments(std::string_view oldText, std::string_view newText) {
  std::unordered_set<std::string> kept;
  for (const auto& name : engine_detail::attachmentNames(newText)) kept.insert(attachmentKey(name));
  std::vector<std::string> dropped;
  std::unordered_set<std::string> seen;
  for (const auto& name : engine_detail::attachmentNames(oldText)) {
    std::string key = attachmentKey(name);
    if (kept.count(key) || !seen.insert(std::move(key)).second) continue;
    dropped.push_back(name);
  }
  return dropped;
}

AutomationError EditEngine::attachmentsDroppedError(const std::vector<std::string>& names, std::string_view hint) {
  return AutomationError(ErrorCode::attachmentsRemoved,
                         "Attachments would be dropped: " + joined(names, ", ") + ". " + std::string(hint),
                         JSONValue(JSONValue::Object{{"removed", stringArray(names)}}));
}

void EditEngine::confirmDroppedAttachments(const std::vector<std::string>& dropped,
                                           const std::optional<std::vector<std::string>>& expected) {
  std::unordered_set<std::string> droppedKeys;
  for (const auto& name : dropped) droppedKeys.insert(attachmentKey(name));
  std::unordered_set<std::string> expectedKeys;
  if (expected) {
    for (const auto& name : *expected) expectedKeys.insert(attachmentKey(name));
  }
  if (droppedKeys == expectedKeys) return;
  if (!dropped.empty()) throw attachmentsDroppedError(dropped, confirmHint);
  throw AutomationError(ErrorCode::attachmentsRemoved,
                        "No attachment would be dropped, but expectedRemovedAttachments names: " +
                            joined(expected.value_or(std::vector<std::string>{}), ", ") + ".",
                        JSONValue(JSONValue::Object{{"removed", JSONValue(JSONValue::Array{})}}));
}

// MARK: - Changed fields

JSONValue EditEngine::changedFields(const JSONValue& before, const JSONValue& after) {
  const JSONValue::Object* afterMembers = after.objectValue();
  if (afterMembers == nullptr) return JSONValue::emptyObject();
  JSONValue::Object changed;
  for (const auto& [key, value] : *afterMembers) {
    if (key == "content") continue;
    const JSONValue* old = before.member(key);
    if (old == nullptr || !old->equals(value)) changed.emplace_back(key, value);
  }
  std::stable_sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return JSONValue(std::move(changed));
}

}  // namespace ravo
