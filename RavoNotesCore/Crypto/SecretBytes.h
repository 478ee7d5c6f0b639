#pragma once
// Key material and plaintext that wipe themselves.
//
// SymmetricKey holds one 256-bit key; SecureBytes is a byte vector whose every
// allocation (including the ones it leaves behind when it grows) is wiped with
// OPENSSL_cleanse before it goes back to the heap. Use them for anything
// secret: keys, derived keys, opened payloads and decrypted chunks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

class RandomSource;

using ByteView = std::span<const std::uint8_t>;

[[nodiscard]] inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
[[nodiscard]] inline std::string_view asText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Overwrites memory in a way the compiler cannot elide.
void wipeMemory(void* data, std::size_t size) noexcept;
// Wipes a string's characters (not its capacity beyond size()) and clears it.
void wipeString(std::string& text) noexcept;

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  [[nodiscard]] T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipeMemory(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// A 256-bit symmetric key. Copies are independent and each wipes itself when
// destroyed. Comparison runs in constant time. Not synchronised: share a
// const key between threads, or copy it.
class SymmetricKey {
 public:
  static constexpr std::size_t byteCount = 32;

  // A new key from the given random source; throws CryptoError::keyDerivationFailed
  // when the source fails.
  [[nodiscard]] static SymmetricKey generate(RandomSource& random);
  [[nodiscard]] static SymmetricKey generate();
  // The key made of exactly 32 bytes; nothing for any other length.
  [[nodiscard]] static std::optional<SymmetricKey> fromBytes(ByteView bytes);

  SymmetricKey(const SymmetricKey& other) noexcept;
  SymmetricKey& operator=(const SymmetricKey& other) noexcept;
  ~SymmetricKey();

  // The raw key; valid while this object lives.
  [[nodiscard]] std::span<const std::uint8_t, byteCount> bytes() const { return bytes_; }

  friend bool operator==(const SymmetricKey& a, const SymmetricKey& b) noexcept;

 private:
  SymmetricKey() = default;
  std::array<std::uint8_t, byteCount> bytes_{};
};

}  // namespace ravo
