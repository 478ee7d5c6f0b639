#pragma once
// The error of the three sealing formats: the sealed blob (NoteCipher), the
// chunked file cipher (ChunkedCipher) and the notes-password envelope
// (CryptoEnvelope). Plain cases without payload; the application words each
// case itself and logs the case name.
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class CryptoError : public Error {
 public:
  enum class Kind {
    wrongPassword,        // a password-derived key does not open the envelope
    tampered,             // authentication failed: wrong key or context, changed bytes
    truncated,            // a chunk-sealed file ends before its last chunk
    malformed,            // a magic, size, version or parameter is not as required
    keyDerivationFailed,  // the password derivation or the random source failed
    emptyPassword,        // an empty password where a new one is set
  };

  explicit CryptoError(Kind kind) : kind(kind) {}

  // A plain default naming the case; user-facing wording belongs to the caller.
  [[nodiscard]] std::string description() const override;
  // The case name ("tampered"), used as the log code.
  [[nodiscard]] std::string_view caseName() const;

  Kind kind;

  friend bool operator==(const CryptoError& a, const CryptoError& b) { return a.kind == b.kind; }
};

}  // namespace ravo
