#pragma once
// The components the programs are built from, with their licence and notice
// texts, read from "Acknowledgements.json" beside the programs.
//
// A catalogue is loaded once and never changes; copies may be read from any
// thread. Loading throws; every read is pure and never fails.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class AcknowledgementsCatalog {
 public:
  static constexpr const char* resourceName = "Acknowledgements";
  static constexpr std::int64_t supportedSchemaVersion = 1;
  // Names another catalogue file in place of the one beside the programs.
  static constexpr const char* fileEnvironmentKey = "RAVONOTES_ACKNOWLEDGEMENTS_FILE";

  struct Entry {
    enum class Kind { npm, native, asset };

    std::string name;
    std::string version;
    Kind kind = Kind::native;
    std::string licence;
    std::optional<std::string> licenceExpression;
    std::string copyright;
    std::optional<std::string> copyrightBlock;
    std::string textId;
    std::optional<std::string> noticeId;
    std::string source;
    std::optional<std::string> sourceCode;
    std::string usedIn;
    std::optional<std::string> note;

    // "<kind>:<name>@<version>"; not necessarily unique.
    [[nodiscard]] std::string id() const;
    // "<name> <version>", or the name alone without a version.
    [[nodiscard]] std::string title() const;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // "npm", "native", "asset"; exact, case-sensitive.
  [[nodiscard]] static std::string_view rawValue(Entry::Kind kind);
  [[nodiscard]] static std::optional<Entry::Kind> kindFromRawValue(std::string_view text);

  // A file of a later format than this build reads.
  class LoadError : public Error {
   public:
    explicit LoadError(std::int64_t schemaVersion) : schemaVersion(schemaVersion) {}
    // "The Acknowledgements list has format <n>, which this version cannot read."
    [[nodiscard]] std::string description() const override;
    std::int64_t schemaVersion;
    friend bool operator==(const LoadError& a, const LoadError& b) { return a.schemaVersion == b.schemaVersion; }
  };

  // The document could not be read or decoded (missing file, bad JSON, a
  // missing or mistyped key, an unknown kind). The whole load fails.
  class DecodingError : public Error {
   public:
    enum class Kind { fileMissing, unreadable, invalid };
    DecodingError(Kind kind, std::string detail) : kind(kind), detail(std::move(detail)) {}
    // fileMissing: "Acknowledgements.json is missing from the app."; the
    // others name what was wrong.
    [[nodiscard]] std::string description() const override;
    Kind kind;
    std::string detail;
  };

  // Decodes a document; throws DecodingError, then LoadError for a schema
  // version above the supported one (all entries are decoded first).
  [[nodiscard]] static AcknowledgementsCatalog fromJSON(std::string_view bytes);
  // Reads the file; DecodingError::fileMissing when there is none.
  [[nodiscard]] static AcknowledgementsCatalog fromFile(const std::filesystem::path& path);
  // $RAVONOTES_ACKNOWLEDGEMENTS_FILE when set and not empty, else
  // "Acknowledgements.json" beside the running program.
  [[nodiscard]] static std::filesystem::path resourcePath();
  [[nodiscard]] static AcknowledgementsCatalog fromResources() { return fromFile(resourcePath()); }

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  // The entry's licence text with every "{{copyright}}" replaced by its
  // copyright block (when present) or copyright; none without a text.
  [[nodiscard]] std::optional<std::string> licenceText(const Entry& entry) const;
  // The notice text as stored; none without a notice id or text.
  [[nodiscard]] std::optional<std::string> noticeText(const Entry& entry) const;
  [[nodiscard]] std::vector<Entry> entriesWithoutLicenceText() const;
  // Entries holding every white-space separated term of the query, folded
  // for case and diacritics, in name, version, licence, licence expression,
  // copyright or use; all entries for an empty query. File order.
  [[nodiscard]] std::vector<Entry> search(std::string_view query) const;

 private:
  std::vector<Entry> entries_;
  std::map<std::string, std::string> texts_;
};

}  // namespace ravo
