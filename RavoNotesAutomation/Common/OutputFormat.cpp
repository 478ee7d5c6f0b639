#include "RavoNotesAutomation/Common/OutputFormat.h"

namespace ravo {

std::string_view rawValue(OutputFormat format) {
  switch (format) {
    case OutputFormat::tsv:
      return "tsv";
    case OutputFormat::csv:
      return "csv";
    case OutputFormat::json:
      return "json";
  }
  return "tsv";
}

std::optional<OutputFormat> outputFormatFromRaw(std::string_view raw) {
  for (OutputFormat format : outputFormats::allCases) {
    if (rawValue(format) == raw) return format;
  }
  return std::nullopt;
}

}  // namespace ravo
