#include "RavoNotesCore/Crypto/Hkdf.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <array>
#include <memory>

#include "RavoNotesCore/Crypto/CryptoError.h"

namespace ravo::crypto {
namespace {

struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextFree {
  void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

[[noreturn]] void refuse() {
  throw CryptoError(CryptoError::Kind::keyDerivationFailed);
}

// OpenSSL takes the buffers as non-const void pointers but only reads them;
// an empty span may have no data pointer at all.
void* readOnly(ByteView bytes) {
  static std::uint8_t none = 0;
  return bytes.empty() ? &none : const_cast<std::uint8_t*>(bytes.data());
}

}  // namespace

SymmetricKey hkdfSha256(ByteView inputKeyMaterial, ByteView salt, ByteView info) {
  const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) refuse();
  const std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(kdf.get()));
  if (!context) refuse();
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, readOnly(inputKeyMaterial), inputKeyMaterial.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, readOnly(salt), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, readOnly(info), info.size()),
      OSSL_PARAM_construct_end(),
  };
  std::array<std::uint8_t, SymmetricKey::byteCount> out{};
  if (EVP_KDF_derive(context.get(), out.data(), out.size(), params) != 1) {
    wipeMemory(out.data(), out.size());
    refuse();
  }
  std::optional<SymmetricKey> key = SymmetricKey::fromBytes(out);
  wipeMemory(out.data(), out.size());
  return *key;
}

}  // namespace ravo::crypto
