#pragma once
// The marker files that unfinished recovery steps leave in the journal
// folder, as far as the launch recovery and the quarantine read them: their
// names, and whether a marker file is damaged (its content does not decode as
// a marker of its kind, or does not lead back to its own file name).
//
// Names (all digests 64 lowercase hex digits of SHA-256 over UTF-8):
//   ".retirement-" + pair hash + ".json"        a planned removal of a recovered pair
//   ".discard-" + pair hash + ".json"           a prepared discard of a pair
//   ".variant-confirm-" + id hash + ".json"     a confirmed variant retirement under way
//   ".variant-aborted-" + id hash + ".json"     the kept sources of an aborted one
// where the id hash is over the note id and the pair hash over the note id,
// one NUL and the pair's suffix ("" for the note's current files).
//
// Contents (compact JSON objects; byte fields standard Base64; keys not
// listed are ignored, optional ones may be missing):
//   retirement: noteId, suffix, recoveryId, journalHash, baseHash, isProtected?
//   discard:    noteId, suffix, stateKey, recoveryID?, generation?, journal, base
//               (journal and base: {device, inode, size, seconds, nanoseconds})
//   confirm:    noteId, stateKey, stateBytes, sources [{name, hash}], ids,
//               protected, sourceRevision?, abortedBytes?
//   aborted:    noteId, files
//
// Pure functions; never throw except where said.
#include <string>
#include <string_view>

namespace ravo::RecoveryMarkers {

inline constexpr std::string_view retirementPrefix = ".retirement-";
inline constexpr std::string_view confirmPrefix = ".variant-confirm-";
inline constexpr std::string_view discardPrefix = ".discard-";
inline constexpr std::string_view abortedPrefix = ".variant-aborted-";

[[nodiscard]] std::string idHash(std::string_view noteId);
[[nodiscard]] std::string pairHash(std::string_view noteId, std::string_view suffix);

[[nodiscard]] std::string retirementName(std::string_view noteId, std::string_view suffix);
[[nodiscard]] std::string discardName(std::string_view noteId, std::string_view suffix);
[[nodiscard]] std::string confirmName(std::string_view noteId);
[[nodiscard]] std::string abortedName(std::string_view noteId);

// One of the four prefixes, exactly 64 lowercase hex digits, ".json".
[[nodiscard]] bool isRecoveryMarkerName(std::string_view name);

// True when `bytes` are not a sound marker of the kind the file name's
// prefix names, for that very name. A name with none of the prefixes is
// judged as a confirmation marker.
[[nodiscard]] bool isDamaged(std::string_view bytes, std::string_view fileName);

[[nodiscard]] bool isDamagedRetirementMarker(std::string_view bytes, std::string_view fileName);
[[nodiscard]] bool isDamagedDiscardMarker(std::string_view bytes, std::string_view fileName);
[[nodiscard]] bool isStrayConfirmationMarker(std::string_view bytes, std::string_view fileName);
[[nodiscard]] bool isStrayAbortedMarker(std::string_view bytes, std::string_view fileName);

}  // namespace ravo::RecoveryMarkers
