#pragma once
// How a note was captured, stored as text in note.captureSource (NULL when
// the note has no capture source).
#include <optional>
#include <string_view>

#include "RavoNotesCore/Database/DatabaseValue.h"

namespace ravo {

enum class CaptureSource { share, voice, lockscreen, shortcut, command, mcp };

[[nodiscard]] std::string_view rawValue(CaptureSource source);
// Nothing for any text but the six raw values.
[[nodiscard]] std::optional<CaptureSource> captureSourceFromRawValue(std::string_view text);

template <>
struct DatabaseValueConvertible<CaptureSource> {
  static std::optional<CaptureSource> decode(const DatabaseValue& value) {
    auto text = value.text();
    return text ? captureSourceFromRawValue(*text) : std::nullopt;
  }
};

}  // namespace ravo
