#include "RavoNotesCore/Text/NoteType.h"

#include <algorithm>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

std::string_view NoteTypes::rawValue(NoteType type) {
  switch (type) {
    case NoteType::idea:
      return "idea";
    case NoteType::log:
      return "log";
    case NoteType::reference:
      return "reference";
  }
  return "idea";
}

std::string_view NoteTypes::tagName(NoteType type) {
  switch (type) {
    case NoteType::idea:
      return "idea";
    case NoteType::log:
      return "log";
    case NoteType::reference:
      return "ref";
  }
  return "idea";
}

std::string_view NoteTypes::displayName(NoteType type) {
  switch (type) {
    case NoteType::idea:
      return "Idea";
    case NoteType::log:
      return "Log";
    case NoteType::reference:
      return "Reference";
  }
  return "Idea";
}

std::optional<NoteType> NoteTypes::fromRawValue(std::string_view raw) {
  for (NoteType type : allCases) {
    if (rawValue(type) == raw) return type;
  }
  return std::nullopt;
}

std::optional<NoteType> NoteTypes::reserved(std::string_view tagPath) {
  std::string key = NoteParser::tagKey(tagPath);
  for (NoteType type : allCases) {
    if (tagName(type) == key) return type;
  }
  return std::nullopt;
}

bool NoteTypes::isReservedWorkspace(std::string_view path) {
  return reserved(path).has_value();
}

std::optional<NoteType> NoteTypes::of(const std::vector<std::string>& directTags) {
  for (const std::string& path : directTags) {
    if (std::optional<NoteType> type = reserved(path)) return type;
  }
  return std::nullopt;
}

namespace {

std::string withCRLF(std::string text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

bool onlyWhitespace(std::u32string_view line) {
  return std::all_of(line.begin(), line.end(), [](char32_t c) { return isWhitespaceScalar(c); });
}

}  // namespace

std::string NoteTypeText::setting(std::optional<NoteType> type, std::string_view text) {
  const bool crlf = text.find("\r\n") != std::string_view::npos;
  std::string t = TextNormalization::normalizeLineEndings(text);
  NoteParser::Builder parsed = NoteParser::Builder::parse(t);
  std::vector<NoteParser::TagOccurrence> typed;
  for (const NoteParser::TagOccurrence& occurrence : parsed.tagOccurrences) {
    if (NoteTypes::reserved(occurrence.name)) typed.push_back(occurrence);
  }
  std::stable_sort(typed.begin(), typed.end(), [](const auto& a, const auto& b) {
    return a.line != b.line ? a.line < b.line : a.range.lowerBound < b.range.lowerBound;
  });

  if (typed.empty()) {
    if (!type) return std::string(text);
    while (!t.empty() && t.back() == '\n') t.pop_back();
    std::string tag = "#" + std::string(NoteTypes::tagName(*type));
    std::string result = t.empty() ? tag : t + "\n\n" + tag;
    return crlf ? withCRLF(std::move(result)) : result;
  }
  if (typed.size() == 1 && type && NoteTypes::reserved(typed[0].name) == type) return std::string(text);

  // Lines split at every line feed, as scalars; line 0 keeps a leading BOM,
  // which the parser's line 0 does not hold.
  std::vector<std::u32string> lines;
  {
    std::u32string all = unicode::scalars(t);
    std::size_t start = 0;
    while (true) {
      std::size_t lf = all.find(U'\n', start);
      lines.push_back(all.substr(start, lf == std::u32string::npos ? std::u32string::npos : lf - start));
      if (lf == std::u32string::npos) break;
      start = lf + 1;
    }
  }
  const bool bom = !lines.empty() && !lines[0].empty() && lines[0][0] == 0xFEFF;
  auto shifted = [&](int line, ScalarRange range) {
    if (line == 0 && bom) return ScalarRange{range.lowerBound + 1, range.upperBound + 1};
    return range;
  };

  std::optional<NoteParser::TagOccurrence> keep;
  std::vector<NoteParser::TagOccurrence> removals;
  for (std::size_t k = 0; k < typed.size(); ++k) {
    if (k == 0 && type) {
      keep = typed[0];
    } else {
      removals.push_back(typed[k]);
    }
  }

  std::vector<bool> emptied(lines.size(), false);
  for (auto& [lineIndex, group] : NoteParser::tagOccurrencesByLine(removals)) {
    if (lineIndex < 0 || lineIndex >= static_cast<int>(lines.size())) continue;
    std::u32string& line = lines[lineIndex];
    std::sort(group.begin(), group.end(),
              [](const auto& a, const auto& b) { return a.range.lowerBound > b.range.lowerBound; });
    for (const NoteParser::TagOccurrence& occurrence : group) {
      ScalarRange r = shifted(lineIndex, occurrence.range);
      int lo = std::clamp(r.lowerBound, 0, static_cast<int>(line.size()));
      int hi = std::clamp(r.upperBound, lo, static_cast<int>(line.size()));
      if (lo > 0 && isWhitespaceScalar(line[lo - 1])) {
        --lo;
      } else if (hi < static_cast<int>(line.size()) && isWhitespaceScalar(line[hi])) {
        ++hi;
      }
      line.erase(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
    }
    int from = (lineIndex == 0 && bom) ? 1 : 0;
    if (isEffectivelyEmptyLine(line, from, static_cast<int>(line.size()))) {
      line.clear();
      emptied[lineIndex] = true;
    }
  }

  std::vector<bool> dropped(lines.size(), false);
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    if (!emptied[i]) continue;
    dropped[i] = true;
    bool last = i == count - 1;
    bool nextBlank = !last && (emptied[i + 1] || onlyWhitespace(lines[i + 1]));
    if ((last || nextBlank) && i > 0 && !dropped[i - 1] && onlyWhitespace(lines[i - 1])) dropped[i - 1] = true;
  }

  if (keep && type && NoteTypes::reserved(keep->name) != type) {
    std::u32string& line = lines[keep->line];
    ScalarRange r = shifted(keep->line, keep->range);
    int lo = std::clamp(r.lowerBound, 0, static_cast<int>(line.size()));
    int hi = std::clamp(r.upperBound, lo, static_cast<int>(line.size()));
    line.replace(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo),
                 unicode::scalars("#" + std::string(NoteTypes::tagName(*type))));
  }

  std::string result;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (dropped[i]) continue;
    if (!first) result.push_back('\n');
    first = false;
    result += unicode::fromScalars(lines[i]);
  }
  return crlf ? withCRLF(std::move(result)) : result;
}

std::optional<std::string> NoteTypeText::settingIfEffective(std::optional<NoteType> type, std::string_view text) {
  std::string result = setting(type, text);
  if (NoteTypes::of(NoteParser::metadata(result).tags) != type) return std::nullopt;
  return result;
}

std::optional<NoteTypeText::Change> NoteTypeText::smallestChange(std::string_view oldText, std::string_view newText) {
  if (oldText == newText || unicode::nfc(oldText) == unicode::nfc(newText)) return std::nullopt;
  std::u32string a = unicode::scalars(oldText);
  std::u32string b = unicode::scalars(newText);
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t maxSuffix = std::min(a.size(), b.size()) - prefix;
  std::size_t suffix = 0;
  while (suffix < maxSuffix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
  auto units = [](std::u32string_view s) {
    std::int64_t n = 0;
    for (char32_t c : s) n += c > 0xFFFF ? 2 : 1;
    return n;
  };
  std::u32string_view old(a);
  std::u32string_view fresh(b);
  Change change;
  change.from = units(old.substr(0, prefix));
  std::u32string_view expect = old.substr(prefix, a.size() - suffix - prefix);
  change.to = change.from + units(expect);
  change.expect = unicode::fromScalars(expect);
  change.text = unicode::fromScalars(fresh.substr(prefix, b.size() - suffix - prefix));
  return change;
}

}  // namespace ravo
