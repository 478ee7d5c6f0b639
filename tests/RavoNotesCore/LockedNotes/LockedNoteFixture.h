#pragma once
// A library with a notes password and an open access, plus helpers to put
// files into notes' attachment folders and to search the whole library
// folder for bytes that must not be there in the clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo::testing {

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void writeWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every regular file below `root` that holds `needle`, relative to root.
inline std::vector<std::string> filesHolding(const std::filesystem::path& root, std::string_view needle) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if (readWholeFile(entry.path()).find(needle) != std::string::npos) {
      found.push_back(std::filesystem::relative(entry.path(), root).string());
    }
  }
  return found;
}

// Recognisable bytes of one attachment: `marker` repeated to `size` bytes.
inline std::string attachmentBytes(std::string_view marker, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += marker;
  bytes.resize(size);
  return bytes;
}

class LockedNoteTest : public StoreTest {
 protected:
  static constexpr std::int64_t fast = CryptoEnvelope::minimumIterations;

  LockedNoteTest() {
    const CryptoEnvelope envelope = CryptoEnvelope::wrapVaultKey(key_, "pw", fast, systemRandom());
    const std::string json = envelope.json();
    database_.pool()->write([&](Database& db) {
      db.execute("INSERT INTO crypto_envelope(id, envelope) VALUES(1, ?)", {Blob(json.begin(), json.end())});
    });
    access_ = std::make_shared<LockedNoteAccess>(store_, key_, envelope);
  }

  std::filesystem::path folderOf(const std::string& noteId) const { return paths_.attachments() / noteId; }

  void putFile(const std::string& noteId, const std::string& name, std::string_view bytes) {
    writeWholeFile(folderOf(noteId) / name, bytes);
  }

  // A note of `text` with `files` in its folder, then locked.
  Note makeLocked(const std::string& text, const std::map<std::string, std::string>& files = {}) {
    Note note = make(text);
    for (const auto& [name, bytes] : files) putFile(note.id, name, bytes);
    access_->lock(note.id);
    return *store_.note(note.id);
  }

  // File names in the note's attachment folder, sorted.
  std::vector<std::string> folderNames(const std::string& noteId) const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folderOf(noteId))) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folderOf(noteId))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool hasMarker(const std::string& noteId) {
    return scalar<bool>("SELECT EXISTS(SELECT 1 FROM privacy_transition WHERE noteId = ?)", {noteId});
  }

  std::int64_t searchHits(const std::string& word) {
    return scalar<std::int64_t>("SELECT count(*) FROM note_fts WHERE note_fts MATCH ?", {word});
  }

  LockedNotePayload payloadOf(const std::string& noteId) {
    return LockedNoteAccess::openPayload(*store_.note(noteId), key_);
  }

  SymmetricKey key_ = SymmetricKey::generate();
  std::shared_ptr<LockedNoteAccess> access_;
  NotePrivacy privacy_{store_};
};

}  // namespace ravo::testing
