#include "RavoNotesCore/Database/CaptureSource.h"

namespace ravo {

namespace {
constexpr std::pair<CaptureSource, std::string_view> names[] = {
    {CaptureSource::share, "share"},           {CaptureSource::voice, "voice"},
    {CaptureSource::lockscreen, "lockscreen"}, {CaptureSource::shortcut, "shortcut"},
    {CaptureSource::command, "command"},       {CaptureSource::mcp, "mcp"},
};
}  // namespace

std::string_view rawValue(CaptureSource source) {
  for (const auto& [value, name] : names) {
    if (value == source) return name;
  }
  return "share";
}

std::optional<CaptureSource> captureSourceFromRawValue(std::string_view text) {
  for (const auto& [value, name] : names) {
    if (name == text) return value;
  }
  return std::nullopt;
}

}  // namespace ravo
