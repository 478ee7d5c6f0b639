#include "RavoNotesAutomation/Service/NoteFields.h"

#include <algorithm>
#include <cstdio>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Store/NoteTextEdits.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::string_view rawValue(LocationFilter filter) {
  switch (filter) {
    case LocationFilter::notes:
      return "notes";
    case LocationFilter::trash:
      return "trash";
    case LocationFilter::archive:
      return "archive";
    case LocationFilter::all:
      return "all";
  }
  return "notes";
}

LocationFilter parseLocationFilter(const std::optional<std::string>& text) {
  if (!text) return LocationFilter::notes;
  for (LocationFilter filter :
       {LocationFilter::notes, LocationFilter::trash, LocationFilter::archive, LocationFilter::all}) {
    if (rawValue(filter) == *text) return filter;
  }
  throw AutomationError(ErrorCode::usage, "Invalid location: " + *text);
}

std::optional<std::string> tagFilterKey(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::u32string scalars = unicode::scalars(*value);
  auto strip = [](char32_t c) { return c == U'#' || unicode::isWhitespace(c) || unicode::isNewline(c); };
  std::size_t start = 0, end = scalars.size();
  while (start < end && strip(scalars[start])) ++start;
  while (end > start && strip(scalars[end - 1])) --end;
  if (start == end) return std::nullopt;
  std::string path = unicode::fromScalars(scalars.substr(start, end - start));
  if (auto token = NoteTextEdits::validTagToken(path)) path = token->name;
  std::string key = service_detail::tagKey(path);
  if (key.empty()) return std::nullopt;
  return key;
}

std::vector<std::string> parseFieldList(const std::optional<std::string>& text, const FieldLists& fields) {
  if (!text) return fields.defaultFields;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text->size()) {
    std::size_t comma = text->find(',', start);
    if (comma == std::string::npos) comma = text->size();
    std::string_view piece = trimmedSpacesAndTabs(std::string_view(*text).substr(start, comma - start));
    if (!piece.empty()) pieces.push_back(piece);
    start = comma + 1;
  }
  if (pieces.empty()) return fields.defaultFields;

  std::vector<std::string> result;
  auto add = [&](std::string_view name) {
    if (!contains(result, name)) result.emplace_back(name);
  };
  for (std::string_view piece : pieces) {
    if (piece == "all") {
      for (const auto& name : fields.allFields) add(name);
    } else if (contains(fields.allFields, piece) || contains(fields.extraFields, piece)) {
      add(piece);
    } else {
      throw AutomationError(ErrorCode::usage, "Unknown field: " + std::string(piece) +
                                                  " (valid: " + joined(fields.allFields, ", ") + ")");
    }
  }
  return result;
}

std::string isoTimestamp(std::chrono::system_clock::time_point date) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(date);
  const auto days = floor<std::chrono::days>(seconds);
  const year_month_day ymd{days};
  const hh_mm_ss<std::chrono::seconds> time{seconds - days};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buffer;
}

}  // namespace ravo
