#pragma once
// A half-open range of positions in a line's array of Unicode scalars.
// Every line-level rule of the note dialect counts in scalars, 0-based.
#include <ostream>

namespace ravo {

struct ScalarRange {
  int lowerBound = 0;
  int upperBound = 0;

  [[nodiscard]] int count() const { return upperBound - lowerBound; }
  [[nodiscard]] bool isEmpty() const { return upperBound <= lowerBound; }
  [[nodiscard]] bool contains(int position) const { return position >= lowerBound && position < upperBound; }
  friend bool operator==(const ScalarRange&, const ScalarRange&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const ScalarRange& range) {
  return out << range.lowerBound << "..<" << range.upperBound;
}

}  // namespace ravo
