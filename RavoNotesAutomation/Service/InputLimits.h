#pragma once
// Sizes that no real note id or search query reaches. Checking them first
// refuses hostile input cheaply, before it reaches the database, and keeps
// megabytes of it out of error messages.
#include <cstddef>
#include <string>
#include <string_view>

namespace ravo::InputLimits {

// Note ids are 36 characters; imported ids are a little longer.
inline constexpr std::size_t maxNoteIdBytes = 256;
// A query holds at most 256 operands; this leaves each of them room.
inline constexpr std::size_t maxQueryBytes = 16384;
// How much of a caller's text an error message repeats.
inline constexpr std::size_t maxEchoedBytes = 120;

// Whether `id` could name a note at all: not longer than maxNoteIdBytes and
// free of NUL.
[[nodiscard]] bool couldBeNoteId(std::string_view id);

// Throws usage ("The search query is longer than 16384 bytes") when the query
// is too long to be one.
void checkQuery(std::string_view query);

// `text` for an error message: whole when short, else its first
// maxEchoedBytes bytes (never splitting a UTF-8 sequence) and "…".
[[nodiscard]] std::string echoed(std::string_view text);

}  // namespace ravo::InputLimits
