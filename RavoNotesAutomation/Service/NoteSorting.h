#pragma once
// Sort keys of note listings, parsed from a user's text such as
// "modified:asc,title" and turned into the ORDER BY clause of a listing
// query over the note table aliased "n".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Queries/NoteListing.h"

namespace ravo {

struct SortSpec {
  enum class Field { pinned, modified, created, title };
  struct Key {
    Field field = Field::modified;
    bool descending = true;
    friend bool operator==(const Key&, const Key&) = default;
  };

  std::vector<Key> keys;

  // None, an empty text or only separators mean "pinned,modified". A key
  // without ":order" is descending. Throws AutomationError usage for an
  // unknown field or order.
  [[nodiscard]] static SortSpec parse(const std::optional<std::string>& text);

  // The keys as the note listing orders by them.
  [[nodiscard]] std::vector<ListingOrderKey> listingOrder() const;
  // Per key its column and ASC or DESC, then "n.id ASC", joined with ", ".
  [[nodiscard]] std::string orderByClause() const { return listingOrderClause(listingOrder()); }

  friend bool operator==(const SortSpec&, const SortSpec&) = default;
};

[[nodiscard]] std::string_view fieldName(SortSpec::Field field);

}  // namespace ravo
