#pragma once
// The content-hash check of hash-guarded overwrites.
#include <optional>
#include <string_view>

#include "RavoNotesAutomation/Engine/NoteSections.h"

namespace ravo {

// Passes when `base` (trimmed, lower-cased) equals the content hash of the
// target's text or of the whole note; otherwise throws stale_hash "The note
// changed since it was read. Re-read it and retry." with details
// {"hash": the target's current hash (the whole note's without a target)}.
void checkBaseHash(std::string_view base, const NoteSections& note, const std::optional<NoteSections::Target>& target);

}  // namespace ravo
