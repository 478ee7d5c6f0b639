#pragma once
// Tag paths and their written tokens as the automation layer shows them.
#include <string>
#include <string_view>

namespace ravo::service_detail {

// The token (NoteTextEdits::validTagToken), or "#" + path when none can be built.
[[nodiscard]] std::string tokenOrFallback(std::string_view path);
// The tag key: NFC, case-folded without a locale, NFC again.
[[nodiscard]] std::string tagKey(std::string_view path);

}  // namespace ravo::service_detail
