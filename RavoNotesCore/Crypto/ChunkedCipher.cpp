#include "RavoNotesCore/Crypto/ChunkedCipher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Crypto/internal/AesGcm.h"
#include "RavoNotesCore/Crypto/internal/Randomness.h"

namespace ravo::ChunkedCipher {
namespace {

using internal::gcmNonceSize;
using internal::gcmTagSize;

constexpr std::size_t prefixOffset = 4;
constexpr std::size_t prefixSize = 8;
constexpr std::size_t wrappedKeyOffset = prefixOffset + prefixSize;  // 12
constexpr std::uint32_t lastIndex = UINT32_MAX;
static_assert(wrappedKeyOffset + gcmNonceSize + SymmetricKey::byteCount + gcmTagSize == headerSize);

[[noreturn]] void fail(CryptoError::Kind kind) {
  throw CryptoError(kind);
}

// A chunk source hands out successive plaintext pieces and an empty piece
// once there is nothing more. A piece stays valid until the source has been
// called twice more (the writer looks one piece ahead).
using ChunkSource = std::function<ByteView()>;

// Two buffers taken in turn, so a piece outlives the next call.
class AlternatingBuffers {
 public:
  SecureBytes& next() {
    flip_ = !flip_;
    return buffers_[flip_ ? 1 : 0];
  }

 private:
  SecureBytes buffers_[2];
  bool flip_ = false;
};

std::vector<std::uint8_t> headerAssociatedData(const std::uint8_t* prefix, std::string_view context) {
  std::vector<std::uint8_t> aad(magic.size() + prefixSize + context.size());
  std::memcpy(aad.data(), magic.data(), magic.size());
  std::memcpy(aad.data() + magic.size(), prefix, prefixSize);
  if (!context.empty()) std::memcpy(aad.data() + magic.size() + prefixSize, context.data(), context.size());
  return aad;
}

void putBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Nonce and associated data of one chunk, rebuilt in place for each index.
class ChunkParameters {
 public:
  explicit ChunkParameters(const std::uint8_t* header) {
    std::memcpy(nonce_.data(), header + prefixOffset, prefixSize);
    std::memcpy(aad_.data(), header, headerSize);
  }
  void set(std::uint32_t index, bool last) {
    putBigEndian(nonce_.data() + prefixSize, index);
    putBigEndian(aad_.data() + headerSize, index);
    aad_[headerSize + 4] = last ? 0x01 : 0x00;
  }
  [[nodiscard]] const std::uint8_t* nonce() const { return nonce_.data(); }
  [[nodiscard]] ByteView aad() const { return aad_; }

 private:
  std::array<std::uint8_t, gcmNonceSize> nonce_{};
  std::array<std::uint8_t, headerSize + 5> aad_{};
};

// Reads until `size` bytes or the end of the file; returns the count.
std::size_t readFully(FileSystem::File& file, std::uint8_t* buffer, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    std::size_t got = file.read(buffer + total, size - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

void readRecord(FileSystem::File& file, SecureBytes& record) {
  record.resize(recordSize);
  record.resize(readFully(file, record.data(), recordSize));
}

std::string uuidText(RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  internal::drawRandom(random, bytes);
  return crypto::uuidFromRandomBytes(bytes);
}

void encryptToFile(const std::filesystem::path& output, const SymmetricKey& keyEncryptionKey, std::string_view context,
                   const ChunkSource& source, Environment environment) {
  std::array<std::uint8_t, headerSize> header{};
  std::memcpy(header.data(), magic.data(), magic.size());
  internal::drawRandom(environment.random, {header.data() + prefixOffset, prefixSize});
  SymmetricKey fileKey = SymmetricKey::generate(environment.random);
  std::uint8_t* wrapped = header.data() + wrappedKeyOffset;
  internal::drawRandom(environment.random, {wrapped, gcmNonceSize});
  internal::AesGcm(keyEncryptionKey)
      .seal(wrapped, headerAssociatedData(header.data() + prefixOffset, context), fileKey.bytes(),
            wrapped + gcmNonceSize, wrapped + gcmNonceSize + SymmetricKey::byteCount);

  writeAtomically(
      output,
      [&](FileSystem::File& file) {
        file.write(asText(header));
        internal::AesGcm cipher(fileKey);
        ChunkParameters parameters(header.data());
        std::vector<std::uint8_t> record;
        ByteView current = source();
        for (std::uint32_t index = 0;; ++index) {
          ByteView next = source();
          bool last = next.empty();
          parameters.set(index, last);
          record.resize(current.size() + gcmTagSize);
          cipher.seal(parameters.nonce(), parameters.aad(), current, record.data(), record.data() + current.size());
          file.write(asText(record));
          if (last) return;
          if (index == lastIndex) fail(CryptoError::Kind::malformed);
          current = next;
        }
      },
      environment);
}

// Hands out the plaintext chunks of a reader, skipping empty ones.
ChunkSource readerSource(VerifiedReader& reader, AlternatingBuffers& buffers) {
  return [&reader, &buffers]() -> ByteView {
    SecureBytes& piece = buffers.next();
    while (reader.nextChunk(piece)) {
      if (!piece.empty()) return piece;
    }
    return {};
  };
}

}  // namespace

struct VerifiedReader::State {
  std::unique_ptr<FileSystem::File> file;
  std::array<std::uint8_t, headerSize> header{};
  std::optional<internal::AesGcm> cipher;
  std::optional<ChunkParameters> parameters;
  SecureBytes current;
  SecureBytes next;
  std::uint32_t counter = 0;
};

VerifiedReader::VerifiedReader(const std::filesystem::path& input, const SymmetricKey& keyEncryptionKey,
                               std::string_view context, FileSystem& files)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.file = files.open(input, FileSystem::OpenMode::read);
  if (readFully(*s.file, s.header.data(), headerSize) < headerSize) fail(CryptoError::Kind::malformed);
  if (!std::equal(magic.begin(), magic.end(), s.header.begin())) fail(CryptoError::Kind::malformed);

  const std::uint8_t* wrapped = s.header.data() + wrappedKeyOffset;
  SecureBytes rawKey(SymmetricKey::byteCount);
  if (!internal::AesGcm(keyEncryptionKey)
           .open(wrapped, headerAssociatedData(s.header.data() + prefixOffset, context),
                 {wrapped + gcmNonceSize, SymmetricKey::byteCount}, wrapped + gcmNonceSize + SymmetricKey::byteCount,
                 rawKey.data())) {
    fail(CryptoError::Kind::tampered);
  }
  s.cipher.emplace(*SymmetricKey::fromBytes(rawKey));
  s.parameters.emplace(s.header.data());

  readRecord(*s.file, s.current);
  if (s.current.empty()) fail(CryptoError::Kind::truncated);
}

VerifiedReader::~VerifiedReader() {
  if (state_ && state_->file) {
    try {
      state_->file->close();
    } catch (...) {
      // Nothing was written through this handle; a failed close loses nothing.
    }
  }
}

bool VerifiedReader::nextChunk(SecureBytes& chunk) {
  if (done_) return false;
  State& s = *state_;
  readRecord(*s.file, s.next);
  bool last = s.next.empty();
  if (s.current.size() < gcmTagSize) fail(last ? CryptoError::Kind::truncated : CryptoError::Kind::tampered);

  std::size_t length = s.current.size() - gcmTagSize;
  ByteView ciphertext(s.current.data(), length);
  const std::uint8_t* tag = s.current.data() + length;
  s.parameters->set(s.counter, last);
  if (!last) {
    // Opened in place and handed over by swapping buffers, so a chunk is
    // never copied. A failure wipes the record.
    if (!s.cipher->open(s.parameters->nonce(), s.parameters->aad(), ciphertext, tag, s.current.data())) {
      chunk.clear();
      fail(CryptoError::Kind::tampered);
    }
    if (s.counter == lastIndex) fail(CryptoError::Kind::malformed);
    ++s.counter;
    s.current.resize(length);
    std::swap(chunk, s.current);
    std::swap(s.current, s.next);
    return true;
  }
  // The last record keeps its ciphertext for the second attempt below.
  chunk.resize(length);
  if (!s.cipher->open(s.parameters->nonce(), s.parameters->aad(), ciphertext, tag, chunk.data())) {
    chunk.clear();
    if (last) {
      // A record that opens as "not last" means the file was cut right after it.
      SecureBytes probe(length);
      s.parameters->set(s.counter, false);
      if (s.cipher->open(s.parameters->nonce(), s.parameters->aad(), ciphertext, tag, probe.data())) {
        fail(CryptoError::Kind::truncated);
      }
    }
    fail(CryptoError::Kind::tampered);
  }
  done_ = true;
  return true;
}

void writeAtomically(const std::filesystem::path& output, const std::function<void(FileSystem::File&)>& body,
                     Environment environment) {
  FileSystem& files = environment.files;
  std::filesystem::path folder = output.parent_path();
  std::filesystem::path temporary =
      folder / ("." + output.filename().string() + "." + uuidText(environment.random) + ".tmp");
  std::unique_ptr<FileSystem::File> file;
  try {
    file = files.open(temporary, FileSystem::OpenMode::createNew, 0600);
  } catch (const std::system_error&) {
    fail(CryptoError::Kind::malformed);
  }
  try {
    body(*file);
    file->sync();
    file->close();
    files.rename(temporary, output);
    files.syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
  } catch (...) {
    try {
      file->close();
    } catch (...) {
    }
    try {
      files.unlink(temporary);
    } catch (...) {
    }
    throw;
  }
}

void encrypt(const std::filesystem::path& input, const std::filesystem::path& output,
             const SymmetricKey& keyEncryptionKey, std::string_view context, Environment environment) {
  std::unique_ptr<FileSystem::File> file = environment.files.open(input, FileSystem::OpenMode::read);
  AlternatingBuffers buffers;
  auto source = [&file, &buffers]() -> ByteView {
    SecureBytes& piece = buffers.next();
    piece.resize(chunkSize);
    piece.resize(readFully(*file, piece.data(), chunkSize));
    return piece;
  };
  try {
    encryptToFile(output, keyEncryptionKey, context, source, environment);
  } catch (...) {
    try {
      file->close();
    } catch (...) {
    }
    throw;
  }
  try {
    file->close();
  } catch (...) {
    // Read only; a failed close loses nothing.
  }
}

void encrypt(ByteView data, const std::filesystem::path& output, const SymmetricKey& keyEncryptionKey,
             std::string_view context, Environment environment) {
  std::size_t offset = 0;
  auto source = [&]() -> ByteView {
    ByteView piece = data.subspan(offset, std::min(chunkSize, data.size() - offset));
    offset += piece.size();
    return piece;
  };
  encryptToFile(output, keyEncryptionKey, context, source, environment);
}

void decrypt(const std::filesystem::path& input, const std::filesystem::path& output,
             const SymmetricKey& keyEncryptionKey, std::string_view context, Environment environment) {
  VerifiedReader reader(input, keyEncryptionKey, context, environment.files);
  writeAtomically(
      output,
      [&](FileSystem::File& file) {
        SecureBytes chunk;
        while (reader.nextChunk(chunk)) file.write(asText(chunk));
      },
      environment);
}

void reencrypt(const std::filesystem::path& input, const std::filesystem::path& output,
               const SymmetricKey& keyEncryptionKey, std::string_view fromContext, std::string_view toContext,
               Environment environment) {
  reencrypt(input, output, keyEncryptionKey, keyEncryptionKey, fromContext, toContext, environment);
}

void reencrypt(const std::filesystem::path& input, const std::filesystem::path& output, const SymmetricKey& fromKey,
               const SymmetricKey& toKey, std::string_view fromContext, std::string_view toContext,
               Environment environment) {
  VerifiedReader reader(input, fromKey, fromContext, environment.files);
  AlternatingBuffers buffers;
  encryptToFile(output, toKey, toContext, readerSource(reader, buffers), environment);
}

void reencryptVerified(const std::filesystem::path& input, const std::filesystem::path& output,
                       const SymmetricKey& fromKey, const SymmetricKey& toKey, std::string_view fromContext,
                       std::string_view toContext, std::int64_t expectedLength, std::string_view expectedSHA256,
                       const std::function<void()>& checkCancellation, Environment environment) {
  if (expectedLength < 0) fail(CryptoError::Kind::tampered);
  VerifiedReader reader(input, fromKey, fromContext, environment.files);
  crypto::Sha256 digest;
  std::uint64_t count = 0;
  bool finished = false;
  AlternatingBuffers buffers;
  auto source = [&]() -> ByteView {
    SecureBytes& piece = buffers.next();
    while (!finished) {
      if (checkCancellation) checkCancellation();
      if (!reader.nextChunk(piece)) {
        bool matches =
            count == static_cast<std::uint64_t>(expectedLength) && crypto::hexLower(digest.finish()) == expectedSHA256;
        if (!matches) fail(CryptoError::Kind::tampered);
        finished = true;
        break;
      }
      if (piece.size() > static_cast<std::uint64_t>(expectedLength) - count) fail(CryptoError::Kind::tampered);
      count += piece.size();
      digest.update(piece.data(), piece.size());
      if (!piece.empty()) return piece;
    }
    return {};
  };
  encryptToFile(output, toKey, toContext, source, environment);
}

std::uint64_t plaintextSize(const std::filesystem::path& input, FileSystem& files) {
  std::optional<FileStatus> status;
  try {
    status = files.status(input, /*follow=*/true);
  } catch (const std::system_error&) {
    fail(CryptoError::Kind::truncated);
  }
  if (!status || status->size < smallestFileSize) fail(CryptoError::Kind::truncated);
  std::uint64_t body = status->size - headerSize;
  return body - tagSize * ((body + recordSize - 1) / recordSize);
}

}  // namespace ravo::ChunkedCipher
