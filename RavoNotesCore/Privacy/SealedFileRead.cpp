#include "RavoNotesCore/Privacy/SealedFileRead.h"

#include "RavoNotesCore/Privacy/NotePrivacyError.h"

namespace ravo::ChunkedCipher {

SecureBytes decrypt(const std::filesystem::path& input, const SymmetricKey& keyEncryptionKey, std::string_view context,
                    std::uint64_t maximumBytes, FileSystem& files) {
  std::uint64_t length = plaintextSize(input, files);
  if (length > maximumBytes) throw NotePrivacyError(NotePrivacyError::Kind::attachmentTooLarge);
  VerifiedReader reader(input, keyEncryptionKey, context, files);
  SecureBytes plaintext;
  plaintext.reserve(length);
  SecureBytes chunk;
  while (reader.nextChunk(chunk)) {
    // The size only promised the length; a file grown meanwhile must not
    // take more than the limit.
    if (chunk.size() > maximumBytes - plaintext.size()) {
      throw NotePrivacyError(NotePrivacyError::Kind::attachmentTooLarge);
    }
    plaintext.insert(plaintext.end(), chunk.begin(), chunk.end());
  }
  return plaintext;
}

}  // namespace ravo::ChunkedCipher
