#pragma once
// The three output formats of the command line and the output cell.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ravo {

enum class OutputFormat { tsv, csv, json };

namespace outputFormats {
inline constexpr std::array<OutputFormat, 3> allCases = {OutputFormat::tsv, OutputFormat::csv, OutputFormat::json};
}

// "tsv", "csv" or "json".
[[nodiscard]] std::string_view rawValue(OutputFormat format);
// Exactly one of the three raw texts (case-sensitive, untrimmed), else none.
[[nodiscard]] std::optional<OutputFormat> outputFormatFromRaw(std::string_view raw);

// One output cell. Dates arrive as `string` cells already formatted.
class FieldValue {
 public:
  enum class Kind { string, escaped, integer, flag, list, null };

  static FieldValue string(std::string text) { return FieldValue(Kind::string, std::move(text)); }
  // Text already in one-line escaped form; written as it is.
  static FieldValue escaped(std::string text) { return FieldValue(Kind::escaped, std::move(text)); }
  static FieldValue integer(std::int64_t value) { return FieldValue(Kind::integer, value); }
  static FieldValue flag(bool value) { return FieldValue(Kind::flag, value); }
  static FieldValue list(std::vector<std::string> items) { return FieldValue(Kind::list, std::move(items)); }
  static FieldValue null() { return FieldValue(Kind::null, std::monostate{}); }

  [[nodiscard]] Kind kind() const { return kind_; }
  // The payloads; each is only meaningful for its kind.
  [[nodiscard]] const std::string& text() const { return std::get<std::string>(payload_); }
  [[nodiscard]] std::int64_t integerValue() const { return std::get<std::int64_t>(payload_); }
  [[nodiscard]] bool flagValue() const { return std::get<bool>(payload_); }
  [[nodiscard]] const std::vector<std::string>& items() const { return std::get<std::vector<std::string>>(payload_); }

  bool operator==(const FieldValue&) const = default;

 private:
  using Payload = std::variant<std::monostate, std::string, std::int64_t, bool, std::vector<std::string>>;
  FieldValue(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  Payload payload_;
};

using FieldRow = std::vector<FieldValue>;

}  // namespace ravo
