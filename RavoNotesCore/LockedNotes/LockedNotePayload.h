#pragma once
// The content of a locked note: its text and the map from the attachment
// names its text uses to the sealed files that hold them, sealed as one
// NoteCipher blob in the note row's `encryptedPayload` with the note id as
// context.
//
// JSON form (member order free, unknown members ignored):
//   {"version":1,"text":"...","attachments":{"photo.png":"<id>.qch"},
//    "attachmentIDs":{"photo.png":"<id>"}}
// "attachmentIDs" is left out when absent. A stored name is an attachment id
// (UUID text) followed by ".qch".
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

struct LockedNotePayload {
  static constexpr std::string_view sealedSuffix = ".qch";

  std::int64_t version = 1;
  std::string text;
  std::map<std::string, std::string> attachments;                   // name -> stored name
  std::optional<std::map<std::string, std::string>> attachmentIDs;  // name -> attachment id

  LockedNotePayload() = default;
  LockedNotePayload(const LockedNotePayload&) = default;
  LockedNotePayload(LockedNotePayload&&) noexcept = default;
  LockedNotePayload& operator=(const LockedNotePayload&) = default;
  LockedNotePayload& operator=(LockedNotePayload&&) noexcept = default;
  // The text is plaintext: wiped when the payload goes.
  ~LockedNotePayload();

  // attachmentIDs when present, otherwise each name mapped to its stored name
  // without the suffix (an empty id for a stored name under 4 characters).
  [[nodiscard]] std::map<std::string, std::string> resolvedAttachmentIDs() const;

  [[nodiscard]] std::string json() const;
  // Throws DecodingError for JSON that is not this form; checks nothing else.
  [[nodiscard]] static LockedNotePayload fromJSON(std::string_view text);

  friend bool operator==(const LockedNotePayload&, const LockedNotePayload&) = default;
};

}  // namespace ravo
