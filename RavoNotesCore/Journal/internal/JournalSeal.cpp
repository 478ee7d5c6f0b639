// Plain pairs only: no notes key type exists yet to seal with, so the
// sealing calls cannot be reached; they refuse rather than write plain text.
#include "RavoNotesCore/Journal/internal/JournalSeal.h"

#include <openssl/evp.h>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Journal/JournalRecords.h"

namespace ravo::journal_internal {

std::string associatedData(std::string_view noteId, std::string_view domain) {
  auto quoted = [](std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\' || c == '/') out.push_back('\\');
      out.push_back(c);
    }
    return out + "\"";
  };
  return "[" + quoted("ravo.edit-journal.1") + "," + quoted(noteId) + "," + quoted(domain) + "]";
}

std::string recordDigest(std::string_view stored) {
  const auto digest = crypto::sha256(stored);
  unsigned char out[64] = {};
  const int n = EVP_EncodeBlock(out, digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

std::string seal(const SymmetricKey&, std::string_view, std::string_view) {
  throw JournalProtectionError(JournalProtectionError::Kind::authenticationFailed);
}
std::optional<std::string> open(const SymmetricKey&, std::string_view, std::string_view) {
  return std::nullopt;
}
std::array<std::uint8_t, 32> keyedDigest(const SymmetricKey&, std::string_view, std::string_view, std::string_view) {
  throw JournalProtectionError(JournalProtectionError::Kind::authenticationFailed);
}

}  // namespace ravo::journal_internal
