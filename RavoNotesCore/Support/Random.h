#pragma once
// Where random bytes come from.
//
// Code that draws names, identifiers or keys takes a RandomSource, so tests
// can make the draw repeatable. systemRandom() is the operating system's
// cryptographically secure generator (through OpenSSL).
//
// Thread-safety: implementations may be used from several threads at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ravo {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `size` bytes. Throws std::runtime_error only when the source fails.
  virtual void fill(void* out, std::size_t size) = 0;

  [[nodiscard]] std::vector<std::uint8_t> bytes(std::size_t size);
  // `size` random bytes as lower-case hexadecimal (2 × size characters).
  [[nodiscard]] std::string hex(std::size_t size);
};

// The secure system generator. Lives for the whole program.
[[nodiscard]] RandomSource& systemRandom();

}  // namespace ravo
