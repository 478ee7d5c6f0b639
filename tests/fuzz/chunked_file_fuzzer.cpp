// The chunked file reader: raw input never crashes it, and after any change
// to a sealed file it hands out only whole chunks of the original plaintext,
// in order, and finishes only when the file is untouched.
#include <cstdlib>

#include "RavoNotesCore/Crypto/ChunkedCipher.h"
#include "sealing_fuzz_support.h"

using namespace ravo;

namespace {

// Reads the buffer's file; returns what came out and whether it finished.
std::pair<std::string, bool> readAll(fuzzing::BufferFileSystem& files, const SymmetricKey& key) {
  std::string out;
  try {
    ChunkedCipher::VerifiedReader reader("/f", key, "a.qch", files);
    SecureBytes chunk;
    while (reader.nextChunk(chunk)) out.append(asText(chunk));
    return {out, true};
  } catch (const CryptoError&) {
    return {out, false};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SymmetricKey key = fuzzing::fixedKey(9);
  fuzzing::BufferFileSystem files;
  files.content.assign(reinterpret_cast<const char*>(data), size);
  if (readAll(files, key).second) std::abort();  // random bytes cannot authenticate
  try {
    (void)ChunkedCipher::plaintextSize("/f", files);
  } catch (const CryptoError&) {
  }

  // A plaintext of up to three chunks, its length picked by the input.
  std::size_t length = size < 2 ? 0 : ((data[0] << 8 | data[1]) * 3) % (3 * ChunkedCipher::chunkSize + 1);
  std::string plaintext(length, '\0');
  for (std::size_t i = 0; i < length; ++i) plaintext[i] = static_cast<char>(i * 31 + 7);
  fuzzing::CountingRandom random;
  ChunkedCipher::encrypt(asBytes(plaintext), "/out", key, "a.qch", {files, random});
  const std::string original = files.written;
  files.content =
      fuzzing::mutate(original, data + std::min<std::size_t>(size, 2), size - std::min<std::size_t>(size, 2));

  auto [out, finished] = readAll(files, key);
  if (finished != (files.content == original)) std::abort();
  if (plaintext.compare(0, out.size(), out) != 0) std::abort();
  if (!finished && out.size() % ChunkedCipher::chunkSize != 0) std::abort();
  if (finished && out != plaintext) std::abort();
  return 0;
}
