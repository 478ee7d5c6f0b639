#pragma once
// The error of note store operations. Equatable (case and payload); it
// carries no user-facing wording of its own: the application and the
// automation surfaces word each case themselves. description() names the case
// and its payload, for logs.
#include <cstdint>
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class StoreError : public Error {
 public:
  enum class Kind {
    revisionConflict,       // current: the revision now stored
    noteNotFound,           // id
    noteLocked,             // id
    tagNotFound,            // path
    noteNotTagged,          // id, tagPath
    invalidTag,             // path
    tagNotRoot,             // path
    tagIntoOwnSubtree,      // path, target
    reservedTagName,        // name (in `path`)
    externalRefTombstoned,  // source (in `path`), externalId (in `target`)
  };

  static StoreError revisionConflict(std::int64_t current) {
    return StoreError(Kind::revisionConflict, {}, {}, current);
  }
  static StoreError noteNotFound(std::string id) { return StoreError(Kind::noteNotFound, std::move(id)); }
  static StoreError noteLocked(std::string id) { return StoreError(Kind::noteLocked, std::move(id)); }
  static StoreError tagNotFound(std::string path) { return StoreError(Kind::tagNotFound, {}, std::move(path)); }
  static StoreError noteNotTagged(std::string id, std::string tagPath) {
    return StoreError(Kind::noteNotTagged, std::move(id), std::move(tagPath));
  }
  static StoreError invalidTag(std::string path) { return StoreError(Kind::invalidTag, {}, std::move(path)); }
  static StoreError tagNotRoot(std::string path) { return StoreError(Kind::tagNotRoot, {}, std::move(path)); }
  static StoreError tagIntoOwnSubtree(std::string path, std::string target) {
    return StoreError(Kind::tagIntoOwnSubtree, {}, std::move(path), 0, std::move(target));
  }
  static StoreError reservedTagName(std::string name) { return StoreError(Kind::reservedTagName, {}, std::move(name)); }
  static StoreError externalRefTombstoned(std::string source, std::string externalId) {
    return StoreError(Kind::externalRefTombstoned, {}, std::move(source), 0, std::move(externalId));
  }

  [[nodiscard]] std::string description() const override;
  // The case name: "revisionConflict", "noteNotFound", ...
  [[nodiscard]] static const char* caseName(Kind kind);

  friend bool operator==(const StoreError& a, const StoreError& b) {
    return a.kind == b.kind && a.id == b.id && a.path == b.path && a.current == b.current && a.target == b.target;
  }

  Kind kind;
  std::string id;        // noteNotFound, noteLocked, noteNotTagged
  std::string path;      // tag cases; the source of externalRefTombstoned; the name of reservedTagName
  std::int64_t current;  // revisionConflict
  std::string target;    // tagIntoOwnSubtree; the externalId of externalRefTombstoned

 private:
  StoreError(Kind kind, std::string id, std::string path = {}, std::int64_t current = 0, std::string target = {})
      : kind(kind), id(std::move(id)), path(std::move(path)), current(current), target(std::move(target)) {}
};

}  // namespace ravo
