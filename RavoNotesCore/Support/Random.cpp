#include "RavoNotesCore/Support/Random.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace ravo {

namespace {

class SystemRandom final : public RandomSource {
 public:
  void fill(void* out, std::size_t size) override {
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
      int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
      if (RAND_bytes(bytes, chunk) != 1) {
        char text[256];
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        throw std::runtime_error(std::string("secure random bytes are unavailable: ") + text);
      }
      bytes += chunk;
      size -= static_cast<std::size_t>(chunk);
    }
  }
};

}  // namespace

std::vector<std::uint8_t> RandomSource::bytes(std::size_t size) {
  std::vector<std::uint8_t> out(size);
  fill(out.data(), size);
  return out;
}

std::string RandomSource::hex(std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::vector<std::uint8_t> raw = bytes(size);
  std::string out;
  out.reserve(2 * size);
  for (std::uint8_t byte : raw) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
  return out;
}

RandomSource& systemRandom() {
  static SystemRandom source;
  return source;
}

}  // namespace ravo
