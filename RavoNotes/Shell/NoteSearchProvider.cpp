#include "RavoNotes/Shell/NoteSearchProvider.h"

#include <stdexcept>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Queries/NoteListing.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::app {
namespace {

constexpr std::string_view prefix = "ravonotes.spotlight.";

bool isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace

NoteSearchProvider::NoteSearchProvider(std::shared_ptr<AppEnvironment> environment)
    : environment_(std::move(environment)) {
  if (!environment_) throw std::invalid_argument("NoteSearchProvider needs the environment");
}

std::string NoteSearchProvider::libraryID(const AppPaths& paths) {
  return crypto::sha256Hex(paths.root().lexically_normal().native());
}

std::string NoteSearchProvider::identifier(const std::string& noteID, const AppPaths& paths) {
  return std::string(prefix) + libraryID(paths) + "." + noteID;
}

std::optional<std::string> NoteSearchProvider::noteID(const std::string& identifier, const AppPaths& paths) {
  const std::string expected = std::string(prefix) + libraryID(paths) + ".";
  if (identifier.rfind(expected, 0) != 0) return std::nullopt;
  std::string rest = identifier.substr(expected.size());
  if (!isUUID(rest)) return std::nullopt;
  return rest;
}

bool NoteSearchProvider::answers() const {
  return !environment_->appLock().isEnabled();
}

std::vector<std::string> NoteSearchProvider::results(const std::vector<std::string>& terms) const {
  std::vector<std::string> ids;
  if (!answers()) return ids;
  std::string text;
  for (const std::string& term : terms) text += (text.empty() ? "" : " ") + term;
  if (text.find_first_not_of(" \t") == std::string::npos) return ids;
  try {
    environment_->database().pool()->read([&](Database& db) {
      for (const SidebarScope& scope : {SidebarScope::notes(), SidebarScope::archive()}) {
        const Date now = db.clock().now();
        const Calendar calendar = Calendar::current();
        NoteListingRequest listing = scopeListingRequest(scope, NoteSort::modifiedDescending, now, calendar);
        listing.search = ListingSearch{SearchParser::parse(text, ""), now, calendar};
        listing.limit = static_cast<std::int64_t>(maxResults);
        listing.fields.listItem = false;
        for (const NoteListingRow& row : fetchNoteListing(listing, db).rows) {
          if (!row.isLocked && ids.size() < maxResults) ids.push_back(identifier(row.id, environment_->paths()));
        }
      }
    });
  } catch (const std::exception& error) {
    log::Logger("app").error(std::string("desktop search failed: ") + error.what());
    ids.clear();
  }
  return ids;
}

std::vector<NoteSearchProvider::ResultMeta> NoteSearchProvider::metas(
    const std::vector<std::string>& identifiers) const {
  std::vector<ResultMeta> out;
  if (!answers()) return out;
  for (const std::string& identifier : identifiers) {
    const std::optional<std::string> id = noteID(identifier, environment_->paths());
    if (!id) continue;
    std::optional<NoteListItem> row;
    try {
      row = environment_->database().pool()->read([&](Database& db) { return LibraryQueries::item(*id, db); });
    } catch (const std::exception&) {
      continue;
    }
    if (!row || row->isLocked) continue;
    out.push_back({identifier, unicode::prefixGraphemes(row->title, maxTitleGraphemes), row->subtitle});
  }
  return out;
}

std::optional<std::string> NoteSearchProvider::noteToOpen(const std::string& identifier) const {
  const std::vector<ResultMeta> found = metas({identifier});
  if (found.empty()) return std::nullopt;
  return noteID(identifier, environment_->paths());
}

}  // namespace ravo::app
