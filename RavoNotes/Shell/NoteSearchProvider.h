#pragma once
// Finding notes from the desktop's search (the shell's search providers):
// the desktop asks with the words typed, gets result identifiers, asks for
// their titles and descriptions, and activates one to open it here.
//
// Only notes that may be found from outside the application qualify: not
// locked, not deleted, not in the trash (archived notes do). Nothing at all
// is answered while the application lock is enabled.
//
// A result identifier is "ravonotes.spotlight." + the library id + "." +
// the note id, the library id being the SHA-256 of the library folder's
// normalised path in lower-case hexadecimal; identifiers of another library
// resolve to nothing.
//
// Threads: main loop only; every call reads the library's database.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo {
class AppEnvironment;
}

namespace ravo::app {

class NoteSearchProvider {
 public:
  static constexpr std::size_t maxResults = 20;
  static constexpr std::size_t maxTitleGraphemes = 512;

  struct ResultMeta {
    std::string id;
    std::string name;
    std::string description;
    friend bool operator==(const ResultMeta&, const ResultMeta&) = default;
  };

  explicit NoteSearchProvider(std::shared_ptr<AppEnvironment> environment);

  [[nodiscard]] static std::string libraryID(const AppPaths& paths);
  [[nodiscard]] static std::string identifier(const std::string& noteID, const AppPaths& paths);
  // The note id of one of this library's identifiers (a UUID), else none.
  [[nodiscard]] static std::optional<std::string> noteID(const std::string& identifier, const AppPaths& paths);

  // The identifiers of the notes that match all the words, best first.
  [[nodiscard]] std::vector<std::string> results(const std::vector<std::string>& terms) const;
  // Titles and descriptions of the identifiers that still qualify, in order.
  [[nodiscard]] std::vector<ResultMeta> metas(const std::vector<std::string>& identifiers) const;
  // The note to open for an activated result, when it still qualifies.
  [[nodiscard]] std::optional<std::string> noteToOpen(const std::string& identifier) const;

 private:
  [[nodiscard]] bool answers() const;
  std::shared_ptr<AppEnvironment> environment_;
};

}  // namespace ravo::app
