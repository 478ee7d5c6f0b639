#pragma once
// The short content hash that reads report and hash-checked writes compare:
// the first seven lowercase hexadecimal digits of the SHA-256 of the UTF-8
// bytes ("abc" gives "ba7816b"). Hashing a slice gives the same result as
// hashing the slice as its own text.
#include <string>
#include <string_view>

#include "RavoNotesAutomation/Engine/ByteRange.h"

namespace ravo {

[[nodiscard]] std::string contentHash(std::string_view text);
// The hash of bytes range.start..range.end of text; the range must lie within
// the text.
[[nodiscard]] std::string contentHash(std::string_view text, ByteRange range);

}  // namespace ravo
