#pragma once
// The icon of a tag: the symbol name the user chose for it, or a default
// picked from the tag's last path component through a keyword table (a tag
// "Meeting" or "réunion" gets the symbol the table gives for that word), and
// the symbols the icon picker offers with its search.
//
// The keyword table comes from the resource file "tagcons.json", installed
// beside the programs (RAVONOTES_TAG_ICONS_FILE may name another file): a
// JSON array of {"symbol": text, "keywords": [text, ...]} objects. A file that
// is missing or malformed is logged once (category "tags") and leaves the
// table empty; the 65 built-in picker symbols and the fallback "number"
// remain, so nothing here ever fails.
//
// The process-wide catalog is loaded once on first use, from any thread;
// afterwards it is read without locking. A Catalog is immutable and may be
// shared between threads.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ravo::TagIcons {

inline constexpr const char* fallbackSymbol = "number";
inline constexpr const char* resourceFileName = "tagcons.json";
inline constexpr const char* fileEnvironmentKey = "RAVONOTES_TAG_ICONS_FILE";

struct Group {
  std::string symbol;
  std::vector<std::string> keywords;
  friend bool operator==(const Group&, const Group&) = default;
};

// NFC, case and diacritics folded without a locale, then spaces (category
// Zs) and tabs trimmed from both ends; line breaks stay.
[[nodiscard]] std::string fold(std::string_view text);

class Catalog {
 public:
  explicit Catalog(std::vector<Group> groups);
  // Reads and decodes a resource file; logs "tagcons.json: <error>" and
  // gives an empty catalog when it cannot.
  [[nodiscard]] static Catalog load(const std::filesystem::path& path);

  // folded keyword -> symbol; a keyword belongs to the first group listing it.
  [[nodiscard]] const std::unordered_map<std::string, std::string>& keywordTable() const { return keywordTable_; }
  // The groups' symbols in file order, then the built-in ones, each once.
  [[nodiscard]] const std::vector<std::string>& pickerSymbols() const { return pickerSymbols_; }

  [[nodiscard]] std::string defaultSymbol(std::string_view tagPath) const;
  [[nodiscard]] std::string symbol(std::string_view tagPath, const std::optional<std::string>& iconName) const;
  // Picker symbols whose name, or one of whose folded keywords, contains the
  // folded search text; all of them for an empty one. In picker order.
  [[nodiscard]] std::vector<std::string> searchSymbols(std::string_view text) const;

 private:
  std::unordered_map<std::string, std::string> keywordTable_;
  std::unordered_map<std::string, std::vector<std::string>> symbolKeywords_;
  std::vector<std::string> pickerSymbols_;
};

// The 65 symbols the picker always offers, in order.
[[nodiscard]] const std::vector<std::string>& builtInSymbols();

// Where the shared catalog is read from: $RAVONOTES_TAG_ICONS_FILE when set
// and not empty, else "tagcons.json" beside the running program.
[[nodiscard]] std::filesystem::path resourcePath();

// The process-wide catalog and its operations.
[[nodiscard]] const Catalog& shared();
[[nodiscard]] inline const std::unordered_map<std::string, std::string>& keywordTable() {
  return shared().keywordTable();
}
[[nodiscard]] inline const std::vector<std::string>& pickerSymbols() {
  return shared().pickerSymbols();
}
[[nodiscard]] inline std::string defaultSymbol(std::string_view tagPath) {
  return shared().defaultSymbol(tagPath);
}
[[nodiscard]] inline std::string symbol(std::string_view tagPath, const std::optional<std::string>& iconName) {
  return shared().symbol(tagPath, iconName);
}
[[nodiscard]] inline std::vector<std::string> searchSymbols(std::string_view text) {
  return shared().searchSymbols(text);
}

}  // namespace ravo::TagIcons
