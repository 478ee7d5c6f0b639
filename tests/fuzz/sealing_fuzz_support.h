#pragma once
// Shared pieces of the sealing-format fuzzers: a fixed key, a repeatable
// random source and the mutation of a sealed value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Random.h"
#include "tests/TestSupport/BufferFileSystem.h"

namespace ravo::fuzzing {

inline SymmetricKey fixedKey(std::uint8_t fill) {
  std::uint8_t bytes[32];
  std::memset(bytes, fill, sizeof bytes);
  return *SymmetricKey::fromBytes(bytes);
}

// A counter stream: fuzz runs must repeat exactly.
class CountingRandom final : public RandomSource {
 public:
  void fill(void* out, std::size_t size) override {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(next_++ * 167 + 13);
  }

 private:
  std::uint32_t next_ = 0;
};

using BufferFileSystem = testing::BufferFileSystem;

// Applies one edit chosen by the fuzzer's bytes to a sealed value: flip bits,
// cut, extend, or overwrite a run.
inline std::string mutate(std::string sealed, const std::uint8_t* data, std::size_t size) {
  if (size < 5) return sealed;
  std::size_t at = ((data[1] << 16) | (data[2] << 8) | data[3]) % (sealed.size() + 1);
  const std::uint8_t* rest = data + 4;
  std::size_t restSize = size - 4;
  switch (data[0] % 4) {
    case 0:
      if (at < sealed.size()) sealed[at] = static_cast<char>(sealed[at] ^ (rest[0] | 1));
      break;
    case 1:
      sealed.resize(at);
      break;
    case 2:
      sealed.append(reinterpret_cast<const char*>(rest), restSize);
      break;
    default:
      for (std::size_t i = 0; i < restSize && at + i < sealed.size(); ++i) sealed[at + i] = static_cast<char>(rest[i]);
      break;
  }
  return sealed;
}

}  // namespace ravo::fuzzing
