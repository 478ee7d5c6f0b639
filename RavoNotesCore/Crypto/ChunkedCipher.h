#pragma once
// The chunked file cipher: files of any size sealed as a stream of
// independently authenticated 64 KiB chunks, so memory stays bounded and a
// read stops at the first damaged chunk. Used for locked notes' attachment
// files, their backup copies and sync attachment blobs.
//
// Layout:
//   0    4   magic "QCH1"
//   4    8   nonce prefix, random for every file
//   12   12  nonce of the wrapped file key
//   24   32  a fresh 256-bit file key, AES-256-GCM under the key-encryption key
//   56   16  tag of the wrapped file key
//   72   ... chunk records 0, 1, 2, ...
// The wrapped key's associated data is magic + prefix + the context's UTF-8
// bytes. Record i is the AES-256-GCM ciphertext of plaintext chunk i followed
// by its 16-byte tag, under the file key, with
//   nonce = prefix + i (4 bytes big-endian)
//   AAD   = the 72 header bytes + i (4 bytes big-endian) + 0x01 if last else 0x00.
// Every chunk but the last holds exactly 65,536 bytes; the last holds 0 to
// 65,536, so an empty plaintext is one record of a bare tag (an 88-byte file).
// Order, count and end of the chunks are all authenticated: a record moved,
// swapped, duplicated, cut inside or followed by extra bytes reads as
// tampered; a file cut after a whole record reads as truncated.
//
// Every file produced goes through writeAtomically: a 0600 temporary file
// ".<name>.<UUID>.tmp" beside the output, synced, renamed over the output,
// then the folder synced. A failure leaves the output as it was and no
// temporary file. Plaintext is never written to disk by the re-sealing calls.
//
// Errors: CryptoError for format and authentication failures (see each call);
// file system failures pass on as std::system_error. All calls run on the
// caller's thread and share no state.
//
// The bounded in-memory read, whose refusal is a NotePrivacyError, lives with
// the locked-note code (Privacy/SealedFileRead.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "RavoNotesCore/Crypto/CryptoError.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Random.h"

namespace ravo::ChunkedCipher {

inline constexpr std::string_view magic = "QCH1";
inline constexpr std::size_t chunkSize = 65'536;
inline constexpr std::size_t headerSize = 72;
inline constexpr std::size_t tagSize = 16;
inline constexpr std::size_t recordSize = chunkSize + tagSize;
inline constexpr std::uint64_t smallestFileSize = headerSize + tagSize;

// Where a call does its file work and draws its randomness.
struct Environment {
  FileSystem& files = realFileSystem();
  RandomSource& random = systemRandom();
};

// Seals the input file into output. Failures opening the input pass on before
// anything is written; keyDerivationFailed when the random source fails;
// malformed when the temporary file cannot be created.
void encrypt(const std::filesystem::path& input, const std::filesystem::path& output,
             const SymmetricKey& keyEncryptionKey, std::string_view context, Environment environment = {});
// Seals bytes into output.
void encrypt(ByteView data, const std::filesystem::path& output, const SymmetricKey& keyEncryptionKey,
             std::string_view context, Environment environment = {});

// Opens input into output. Every opening failure (malformed, tampered,
// truncated) of the header and first record happens before output exists;
// a later failure leaves no output.
void decrypt(const std::filesystem::path& input, const std::filesystem::path& output,
             const SymmetricKey& keyEncryptionKey, std::string_view context, Environment environment = {});

// Re-seals under the same key with a new context, or under a new key and
// context. The new file has a new prefix and file key.
void reencrypt(const std::filesystem::path& input, const std::filesystem::path& output,
               const SymmetricKey& keyEncryptionKey, std::string_view fromContext, std::string_view toContext,
               Environment environment = {});
void reencrypt(const std::filesystem::path& input, const std::filesystem::path& output, const SymmetricKey& fromKey,
               const SymmetricKey& toKey, std::string_view fromContext, std::string_view toContext,
               Environment environment = {});

// Re-seals while proving the plaintext is `expectedLength` bytes whose
// SHA-256 is `expectedSHA256` (lowercase hex, compared exactly). tampered when
// either differs (the length as soon as a chunk passes it). checkCancellation
// runs before each chunk; whatever it throws passes on, leaving no output.
void reencryptVerified(const std::filesystem::path& input, const std::filesystem::path& output,
                       const SymmetricKey& fromKey, const SymmetricKey& toKey, std::string_view fromContext,
                       std::string_view toContext, std::int64_t expectedLength, std::string_view expectedSHA256,
                       const std::function<void()>& checkCancellation = {}, Environment environment = {});

// The plaintext length implied by the file's size alone (nothing is read or
// authenticated). truncated when the size is unavailable or under 88 bytes.
[[nodiscard]] std::uint64_t plaintextSize(const std::filesystem::path& input, FileSystem& files = realFileSystem());

// Writes output through `body` on a temporary file, then syncs, renames over
// output and syncs the folder (see the top of this file). malformed when the
// temporary file cannot be created; every other failure passes on.
void writeAtomically(const std::filesystem::path& output, const std::function<void(FileSystem::File&)>& body,
                     Environment environment = {});

// The reading side: one object per read of one file, for one caller at a
// time. Construction opens the file, authenticates the header and reads the
// first record ahead (malformed, tampered, truncated; open failures pass on).
class VerifiedReader {
 public:
  VerifiedReader(const std::filesystem::path& input, const SymmetricKey& keyEncryptionKey, std::string_view context,
                 FileSystem& files = realFileSystem());
  ~VerifiedReader();
  VerifiedReader(const VerifiedReader&) = delete;
  VerifiedReader& operator=(const VerifiedReader&) = delete;

  // Opens the next chunk into `chunk` (replacing its contents) and returns
  // true, or returns false once the last chunk was opened. Throws tampered or
  // truncated (see the top of this file); never hands out bytes that failed
  // authentication. A reader that threw must not be used again.
  [[nodiscard]] bool nextChunk(SecureBytes& chunk);
  [[nodiscard]] bool done() const { return done_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool done_ = false;
};

}  // namespace ravo::ChunkedCipher
