#pragma once
// Standard Base64 (RFC 4648, section 4: "+/" alphabet, "=" padding).
//
// Decoding is strict: the text must be what `encode` would write for some
// bytes. No white space or line breaks, a length that is a multiple of four,
// at most two "=" and only at the end, and unused bits of the last group
// zero. Anything else decodes to nothing, so one byte string has exactly one
// accepted spelling.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::base64 {

[[nodiscard]] std::string encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decodeStrict(std::string_view text);

// Base64 as pages and mail write it: every character outside the alphabet
// (line breaks, blanks, padding) is skipped. A lone character left over at the
// end cannot carry a byte: nothing.
[[nodiscard]] std::optional<std::string> decodeLenient(std::string_view text);

// True when `c` is one of the alphabet's 64 digits (not the "=" padding).
[[nodiscard]] bool isDigit(char c);

}  // namespace ravo::base64
