#include "RavoNotesAutomation/Service/NoteSorting.h"

#include <array>

#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {
namespace {

constexpr std::array<SortSpec::Field, 4> allFields = {SortSpec::Field::pinned, SortSpec::Field::modified,
                                                      SortSpec::Field::created, SortSpec::Field::title};

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = trimmedSpacesAndTabs(text.substr(start, comma - start));
    if (!piece.empty()) out.push_back(piece);
    start = comma + 1;
  }
  return out;
}

SortSpec::Key parseKey(std::string_view piece) {
  const std::size_t colon = piece.find(':');
  const std::string_view fieldPart = piece.substr(0, colon);
  const std::string field = asciiLowercased(fieldPart);
  SortSpec::Key key;
  bool known = false;
  for (SortSpec::Field candidate : allFields) {
    if (fieldName(candidate) == field) {
      key.field = candidate;
      known = true;
    }
  }
  if (!known) {
    throw AutomationError(ErrorCode::usage, "invalid sort field: " + std::string(fieldPart) +
                                                " (valid: pinned, modified, created, title)");
  }
  if (colon == std::string_view::npos) return key;
  const std::string_view orderPart = piece.substr(colon + 1);
  const std::string order = asciiLowercased(orderPart);
  if (order == "asc") {
    key.descending = false;
  } else if (order != "desc") {
    throw AutomationError(ErrorCode::usage, "invalid sort order: " + std::string(orderPart) + " (valid: asc, desc)");
  }
  return key;
}

}  // namespace

std::string_view fieldName(SortSpec::Field field) {
  switch (field) {
    case SortSpec::Field::pinned:
      return "pinned";
    case SortSpec::Field::modified:
      return "modified";
    case SortSpec::Field::created:
      return "created";
    case SortSpec::Field::title:
      return "title";
  }
  return "modified";
}

SortSpec SortSpec::parse(const std::optional<std::string>& text) {
  const std::string source = text.value_or("pinned,modified");
  std::vector<std::string_view> keys = pieces(source);
  if (keys.empty()) keys = {"pinned", "modified"};
  SortSpec spec;
  for (std::string_view piece : keys) spec.keys.push_back(parseKey(piece));
  return spec;
}

std::vector<ListingOrderKey> SortSpec::listingOrder() const {
  std::vector<ListingOrderKey> order;
  order.reserve(keys.size());
  for (const Key& key : keys) {
    ListingOrderKey::Column column = ListingOrderKey::Column::modified;
    switch (key.field) {
      case Field::pinned:
        column = ListingOrderKey::Column::pinned;
        break;
      case Field::modified:
        column = ListingOrderKey::Column::modified;
        break;
      case Field::created:
        column = ListingOrderKey::Column::created;
        break;
      case Field::title:
        column = ListingOrderKey::Column::title;
        break;
    }
    order.push_back({column, key.descending});
  }
  return order;
}

}  // namespace ravo
