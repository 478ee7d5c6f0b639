// Whatever stride and buffer size a caller passes, the scorer stays inside
// the buffer and gives the score a roomy buffer gives.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Matching/FuzzyScore.h"
#include "RavoNotesCore/Support/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::ptrdiff_t stride = static_cast<int8_t>(data[0]);
  std::size_t bufferSize = data[1];
  std::size_t split = data[2];
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  split = std::min(split, rest.size());
  std::u32string pattern = ravo::unicode::scalars(rest.substr(0, split));
  std::u32string text = ravo::unicode::scalars(rest.substr(split));

  std::vector<std::int64_t> roomy(ravo::fuzzyScratchSize(text.size() + 1));
  std::optional<std::int64_t> expected =
      ravo::fuzzyScore(pattern, text, static_cast<std::ptrdiff_t>(text.size() + 1), roomy);

  // An exact-size heap block: ASan reports any write past it.
  std::vector<std::int64_t> tight(bufferSize);
  if (ravo::fuzzyScore(pattern, text, stride, tight) != expected) std::abort();
  return 0;
}
