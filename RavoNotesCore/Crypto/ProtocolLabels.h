#pragma once
// The fixed labels mixed into every sealing, signing, hashing and key
// derivation of the system, so that a value made for one purpose never opens,
// verifies or repeats under another.
//
// These bytes are frozen: data sealed or signed with a label opens only with
// the very same bytes, in every program that carries the core. Never edit a
// label; the known-answer tests fail if one changes. Each label has a fixed
// width that the protocols count on, checked below at compile time. Where a
// caller adds fields after a label it writes the label, a colon, then the
// fields separated by colons.
//
// Contexts the sealing formats are called with, and who builds them:
//   locked note payload       NoteCipher, notes key      the note's id
//   locked attachment file    ChunkedCipher, notes key   "<attachment id>.qch"
//   locked snapshot text      NoteCipher, notes key      snapshot prefix + snapshot id
//   backup copy of the above  ChunkedCipher, backup key  the file's own context
//   synced entity payload     NoteCipher, sync key       syncCipher:account:type:id:version
//   synced attachment blob    ChunkedCipher, sync key    the entity's sync context
//   device name               NoteCipher, sync key       deviceName:account:device
#include <array>
#include <string_view>

namespace ravo::ProtocolLabels {

// AAD of the vault key sealed in the notes-password envelope.
inline constexpr std::string_view envelope = "ravo.note-envelope.1";
// First element of the AAD array of a sealed edit-journal record.
inline constexpr std::string_view journal = "ravo.edit-journal.1";
// First part of the context of sync payloads and attachment blobs.
inline constexpr std::string_view syncCipher = "ravo.sync-enc.1";
// First part of the texts naming a sync account and one of its keys.
inline constexpr std::string_view account = "ravo.account-key.1";
// First part of the text binding the fields of one device transfer.
inline constexpr std::string_view transfer = "ravo.key-transfer.1";
// HKDF-SHA256 info for the transfer key from the devices' key agreement.
inline constexpr std::string_view transferKey = "ravo.key-transfer-kdf.1";
// HKDF-SHA256 info (empty salt) for a key from the transfer words.
inline constexpr std::string_view transferWords = "ravo.key-transfer-words.1";
// First part of the context of an encrypted device name.
inline constexpr std::string_view deviceName = "ravo.device-name-enc.1";
// First part of the text whose SHA-256 names a sync conflict copy.
inline constexpr std::string_view conflict = "ravo.conflictcopy.1";
// First line of the signed text of a private sync server request.
inline constexpr std::string_view request = "ravo.api-request.1";
// First line of the signed text proving a recovery key.
inline constexpr std::string_view recovery = "ravo.key-recovery.1";
// First part of the text whose keyed HMAC-SHA256 gives a synced entity's id.
inline constexpr std::string_view semanticID = "ravo.semantic-entity.1";

inline constexpr std::array<std::string_view, 12> all = {envelope, journal,     syncCipher,    account,
                                                         transfer, transferKey, transferWords, deviceName,
                                                         conflict, request,     recovery,      semanticID};

}  // namespace ravo::ProtocolLabels

namespace ravo::internal {

consteval bool labelsAreDistinctAscii() {
  for (std::size_t i = 0; i < ProtocolLabels::all.size(); ++i) {
    for (char c : ProtocolLabels::all[i]) {
      if (c < 0x21 || c > 0x7E || c == ':') return false;
    }
    for (std::size_t j = i + 1; j < ProtocolLabels::all.size(); ++j) {
      if (ProtocolLabels::all[i] == ProtocolLabels::all[j]) return false;
    }
  }
  return true;
}

static_assert(ProtocolLabels::envelope.size() == 20);
static_assert(ProtocolLabels::journal.size() == 19);
static_assert(ProtocolLabels::syncCipher.size() == 15);
static_assert(ProtocolLabels::account.size() == 18);
static_assert(ProtocolLabels::transfer.size() == 19);
static_assert(ProtocolLabels::transferKey.size() == 23);
static_assert(ProtocolLabels::transferWords.size() == 25);
static_assert(ProtocolLabels::deviceName.size() == 22);
static_assert(ProtocolLabels::conflict.size() == 19);
static_assert(ProtocolLabels::request.size() == 18);
static_assert(ProtocolLabels::recovery.size() == 19);
static_assert(ProtocolLabels::semanticID.size() == 22);
static_assert(labelsAreDistinctAscii(), "labels must be distinct printable ASCII without colons");

}  // namespace ravo::internal
