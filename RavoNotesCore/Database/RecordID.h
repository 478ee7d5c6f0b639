#pragma once
// Record ids: time-ordered UUIDs of version 7 written in lower case.
//
// Bytes 0-5 hold the time in whole milliseconds since 1970 (big-endian, low 48
// bits; a time before 1970 counts as 0), the version nibble is 7, the variant
// bits are 10 and the other 74 bits come from the system's secure random
// source. Text form 8-4-4-4-12 hexadecimal digits, for example
// 0190f3c2-1a7b-7c3d-9e4f-5a6b7c8d9e0f. An id made in a later millisecond
// sorts later as text; within one millisecond the order is random.
// Stateless and thread-safe.
#include <string>

#include "RavoNotesCore/Database/DatabaseDate.h"

namespace ravo {

[[nodiscard]] std::string newTimeOrderedID(Date time);

}  // namespace ravo
