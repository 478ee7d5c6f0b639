// Keeping the library's folders in step with the database: files of deleted
// notes, and attachment files that no note refers to any more.
#include "RavoNotesCore/Store/NoteFileCleanup.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Journal/EditJournal.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("store");
  return instance;
}

std::vector<std::string> listNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  if (error) names.clear();
  return names;
}

void removeLogged(std::string_view noteId, const std::filesystem::path& item) {
  if (!fs::existsNoFollow(item)) return;
  std::error_code error;
  std::filesystem::remove_all(item, error);
  if (error) {
    logger().error("note " + std::string(noteId) + ": could not remove " + log::privateValue(item.filename().string()) +
                   ": " + error.message());
  }
}

// A journal with content that was not folded into the database yet.
bool hasPendingJournal(std::string_view noteId, const std::filesystem::path& journalFolder) {
  const std::string entries = std::string(noteId) + ".jsonl";
  const std::string setAside = entries + ".unreplayed";
  for (const auto& name : listNames(journalFolder)) {
    if (name != entries && name.rfind(setAside, 0) != 0) continue;
    struct stat info {};
    if (::stat((journalFolder / name).c_str(), &info) == 0 && info.st_size > 0) return true;
  }
  return false;
}

std::optional<Date> contentModificationDate(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                         std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Deletes soft-deleted attachment rows whose files are gone.
void dropAttachmentRows(Database& db, std::string_view noteId, const std::vector<std::string>& presentNames) {
  std::set<std::string> presentKeys;
  for (const auto& name : presentNames) presentKeys.insert(AttachmentMarkdown::filenameKey(name));
  auto keys = db.fetchValues<std::string>(
      "SELECT filenameKey FROM attachment WHERE noteId = ? AND deletedAt IS NOT NULL", {std::string(noteId)});
  for (const auto& key : keys) {
    if (presentKeys.count(key)) continue;
    db.execute("DELETE FROM attachment WHERE noteId = ? AND filenameKey = ?", {std::string(noteId), key});
  }
}

}  // namespace

void NoteFileCleanup::removeNoteFolders(std::string_view noteId) const {
  removeLogged(noteId, store_.paths().attachments() / std::string(noteId));
  removeLogged(noteId, store_.paths().thumbnails() / std::string(noteId));
}

void NoteFileCleanup::removeFilesOfDeletedNotes(const std::vector<std::string>& ids) const {
  if (ids.empty()) return;
  std::vector<std::string> journalNames = listNames(store_.paths().journal());
  for (const auto& id : ids) {
    const std::string prefix = id + ".";
    for (const auto& name : journalNames) {
      if (name.rfind(prefix, 0) == 0) removeLogged(id, store_.paths().journal() / name);
    }
  }
  for (const auto& id : ids) removeNoteFolders(id);
}

bool NoteFileCleanup::removeFilesIfDeleted(std::string_view noteId) const {
  if (store_.note(noteId)) return false;
  EditJournal::moveAside(noteId, store_.paths().journal());
  removeNoteFolders(noteId);
  return true;
}

std::vector<std::string> NoteFileCleanup::removeUnreferencedAttachments(std::string_view noteId,
                                                                        const std::vector<std::string>& keeping,
                                                                        Date now) const {
  const std::string id(noteId);
  AttachmentFiles files(store_.paths().attachments(), store_.db());
  try {
    // Opened directly on the pool: no guard and no change notification.
    return store_.db().pool()->write([&](Database& db) -> std::vector<std::string> {
      requireNoPrivacyTransition(id, db);
      if (store_.retention().contains(id) || hasPendingJournal(id, store_.paths().journal()) ||
          files.hasStagedFiles(id) || files.isCopySource(id)) {
        return {};
      }
      auto current = NoteStore::fetchNote(db, id);
      if (!current || current->isLocked) return {};

      std::vector<std::string> names = listNames(store_.paths().attachments() / id);
      if (names.empty()) {
        dropAttachmentRows(db, id, {});
        return {};
      }
      std::sort(names.begin(), names.end());
      auto metadata = NoteParser::metadata(current->text);
      std::vector<std::string> linked;
      for (const auto& attachment : metadata.attachments) linked.push_back(attachment.filename);
      auto references = AttachmentMarkdown::referencedFilenameKeys(linked, current->text);
      std::set<std::string> keep;
      for (const auto& name : keeping) keep.insert(AttachmentMarkdown::filenameKey(name));
      const Date cutoff = now - attachmentGracePeriod;

      std::vector<std::string> removed;
      for (const auto& name : names) {
        if (name.empty() || name[0] == '.') continue;
        if (keep.count(AttachmentMarkdown::filenameKey(name))) continue;
        if (AttachmentMarkdown::mentionsFilename(name, references)) continue;
        if (store_.retention().holds(name, id, now)) continue;
        auto modified = contentModificationDate(store_.paths().attachments() / id / name);
        if (!modified || *modified >= cutoff) continue;
        std::error_code error;
        if (std::filesystem::remove(store_.paths().attachments() / id / name, error)) {
          removed.push_back(name);
        } else {
          logger().error("note " + id + ": unreferenced attachment not removed: " + error.message());
        }
      }
      if (!removed.empty()) {
        logger().notice("note " + id + ": " + std::to_string(removed.size()) + " unreferenced attachment(s) removed");
      }
      std::vector<std::string> present;
      for (const auto& name : names) {
        if (std::find(removed.begin(), removed.end(), name) == removed.end()) present.push_back(name);
      }
      dropAttachmentRows(db, id, present);
      return removed;
    });
  } catch (const NotePrivacyError& error) {
    if (error.kind != NotePrivacyError::Kind::cleanupPending) logger().error("unreferenced attachment cleanup failed");
  } catch (const std::exception&) {
    logger().error("unreferenced attachment cleanup failed");
  }
  return {};
}

std::int64_t NoteFileCleanup::removeUnreferencedAttachments() const {
  std::vector<std::string> folders;
  for (const auto& name : listNames(store_.paths().attachments())) {
    if (!name.empty() && name[0] != '.') folders.push_back(name);
  }
  std::vector<std::string> staleIds;
  try {
    staleIds = store_.db().pool()->read([](Database& db) {
      return db.fetchValues<std::string>("SELECT DISTINCT noteId FROM attachment WHERE deletedAt IS NOT NULL");
    });
  } catch (const std::exception&) {
    staleIds.clear();
  }
  for (const auto& id : staleIds) {
    if (std::find(folders.begin(), folders.end(), id) == folders.end()) {
      (void)removeUnreferencedAttachments(id, {}, store_.db().clock().now());
    }
  }
  std::int64_t total = 0;
  for (const auto& id : folders) {
    total += static_cast<std::int64_t>(removeUnreferencedAttachments(id, {}, store_.db().clock().now()).size());
  }
  return total;
}

}  // namespace ravo
