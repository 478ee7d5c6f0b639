#include "RavoNotesCore/Journal/internal/JournalSeal.h"

#include "RavoNotesCore/Crypto/CombinedBox.h"
#include "RavoNotesCore/Crypto/CryptoError.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Crypto/Hkdf.h"
#include "RavoNotesCore/Crypto/Hmac.h"
#include "RavoNotesCore/Crypto/ProtocolLabels.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Support/Base64.h"
#include "RavoNotesCore/Text/JSONString.h"

namespace ravo::journal_internal {
namespace {

// The associated data is a JSON array of ASCII texts, written as a standard
// encoder writes them ("/" as "\/").
constexpr JSONStringStyle aadStyle{JSONStringStyle::ControlEscapes::shortForBackspaceAndFormFeed,
                                   JSONStringStyle::InvalidUTF8::repair};

}  // namespace

std::string associatedData(std::string_view noteId, std::string_view domain) {
  std::string out = "[";
  appendJSONString(out, ProtocolLabels::journal, aadStyle);
  out.push_back(',');
  appendJSONString(out, noteId, aadStyle);
  out.push_back(',');
  appendJSONString(out, domain, aadStyle);
  out.push_back(']');
  return out;
}

std::string recordDigest(std::string_view stored) {
  return base64::encode(crypto::sha256(stored));
}

std::string seal(const SymmetricKey& key, std::string_view plaintext, std::string_view associatedData) {
  try {
    return base64::encode(CombinedBox::seal(key, asBytes(plaintext), asBytes(associatedData)));
  } catch (const CryptoError&) {
    throw JournalProtectionError(JournalProtectionError::Kind::authenticationFailed);
  }
}

std::optional<std::string> open(const SymmetricKey& key, std::string_view base64, std::string_view associatedData) {
  const std::optional<std::vector<std::uint8_t>> combined = base64::decodeStrict(base64);
  if (!combined) return std::nullopt;
  try {
    const std::optional<SecureBytes> opened = CombinedBox::open(key, *combined, asBytes(associatedData));
    if (!opened) return std::nullopt;
    return std::string(asText(*opened));
  } catch (const CryptoError&) {
    return std::nullopt;
  }
}

std::array<std::uint8_t, 32> keyedDigest(const SymmetricKey& key, std::string_view bytes, std::string_view salt,
                                         std::string_view info) {
  const SymmetricKey derived = crypto::hkdfSha256(key.bytes(), asBytes(salt), asBytes(info));
  return crypto::hmacSha256(derived.bytes(), asBytes(bytes));
}

}  // namespace ravo::journal_internal
