#pragma once
#include <cstdint>
#include <string>

namespace ravo {

// One attachment link inside pasted text: its half-open range in UTF-16 code
// units of the pasted text and the file name it named in the source note.
struct PastedAttachment {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::string filename;

  friend bool operator==(const PastedAttachment&, const PastedAttachment&) = default;
};

}  // namespace ravo
