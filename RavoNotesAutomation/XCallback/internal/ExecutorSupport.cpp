#include "RavoNotesAutomation/XCallback/internal/ExecutorSupport.h"

#include <algorithm>
#include <array>

#include "RavoNotesCore/Support/Base64.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::xcallback_detail {
namespace {

std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string withoutWhitespace(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = std::min(sequenceLength(byte), text.size() - i);
    const std::string_view character = text.substr(i, length);
    bool blank = false;
    if (byte < 0x80) {
      blank = byte == ' ' || (byte >= '\t' && byte <= '\r');
    } else {
      const std::u32string scalars = unicode::scalars(character);
      blank = scalars.size() == 1 && (unicode::isWhitespace(scalars[0]) || unicode::isNewline(scalars[0]));
    }
    if (!blank) kept += character;
    i += length;
  }
  return kept;
}

std::optional<std::string> base64Decoded(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view digits = text.substr(0, text.size() - padding);
  if (!std::ranges::all_of(digits, base64::isDigit)) return std::nullopt;
  return base64::decodeLenient(digits);
}

}  // namespace ravo::xcallback_detail
