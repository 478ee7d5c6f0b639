#pragma once
// A range of UTF-8 byte offsets into a note text: start inclusive, end
// exclusive, both counted from 0. Every offset the reading and editing engine
// accepts or reports is of this kind.
#include <cstdint>

namespace ravo {

struct ByteRange {
  std::int64_t start = 0;
  std::int64_t end = 0;

  [[nodiscard]] std::int64_t length() const { return end - start; }
  [[nodiscard]] bool isEmpty() const { return start == end; }
  // True when start <= offset < end.
  [[nodiscard]] bool contains(std::int64_t offset) const { return start <= offset && offset < end; }

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace ravo
