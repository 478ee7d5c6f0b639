#pragma once
// What quick open offers: the target a result opens, the result as the panel
// shows it, and the parsed form of what the user typed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Queries/SidebarScope.h"

namespace ravo {

// A note, a sidebar scope (section or tag), a search text such as "@tagged",
// or a template note.
class QuickOpenTarget {
 public:
  enum class Kind { note, scope, search, templateNote };

  static QuickOpenTarget note(std::string id) { return QuickOpenTarget(Kind::note, std::move(id), std::nullopt); }
  static QuickOpenTarget scope(SidebarScope scope) { return QuickOpenTarget(Kind::scope, {}, std::move(scope)); }
  static QuickOpenTarget search(std::string text) {
    return QuickOpenTarget(Kind::search, std::move(text), std::nullopt);
  }
  static QuickOpenTarget templateNote(std::string id) {
    return QuickOpenTarget(Kind::templateNote, std::move(id), std::nullopt);
  }

  [[nodiscard]] Kind kind() const { return kind_; }
  // The note or template id, or the search text; empty for a scope.
  [[nodiscard]] const std::string& text() const { return text_; }
  // The scope of a scope target.
  [[nodiscard]] const std::optional<SidebarScope>& sidebarScope() const { return scope_; }

  friend bool operator==(const QuickOpenTarget&, const QuickOpenTarget&) = default;

 private:
  QuickOpenTarget(Kind kind, std::string text, std::optional<SidebarScope> scope)
      : kind_(kind), text_(std::move(text)), scope_(std::move(scope)) {}
  Kind kind_;
  std::string text_;
  std::optional<SidebarScope> scope_;
};

struct QuickOpenResult {
  enum class Kind { note, tag, section, search, templateNote };

  QuickOpenTarget target;
  Kind kind;
  std::string title;
  std::optional<std::string> detail;    // "Archive", or the search a listed search runs
  std::optional<std::string> iconName;  // tags only
  std::int64_t score = 0;

  friend bool operator==(const QuickOpenResult&, const QuickOpenResult&) = default;
};

// "note", "tag", "section", "search", "template"; anything else is none.
[[nodiscard]] std::string_view rawValue(QuickOpenResult::Kind kind);
[[nodiscard]] std::optional<QuickOpenResult::Kind> quickOpenKindFromRawValue(std::string_view raw);

// What the typed text asks for, by its first character: "#" tags, "@"
// sidebar sections and searches, "+" or a "/" command word that starts
// "template" templates, anything else notes. `text` follows the prefix.
struct QuickOpenQuery {
  enum class Kind { notes, tags, locations, templates };
  Kind kind = Kind::notes;
  std::string text;

  [[nodiscard]] static QuickOpenQuery parse(std::string_view typed);
  friend bool operator==(const QuickOpenQuery&, const QuickOpenQuery&) = default;
};

}  // namespace ravo
