#pragma once
// What the application environment asks of a live editor: the editor host
// implements it and registers itself with AppEnvironment::addEditor when it
// is created. The environment holds editors weakly; an editor that is gone
// simply drops out.
//
// Threads: main loop only, like the environment.
#include <memory>
#include <string>

namespace ravo {

class NoteSession;

class SessionEditor {
 public:
  virtual ~SessionEditor() = default;

  // The editing session the editor shows now, if any.
  [[nodiscard]] virtual std::shared_ptr<NoteSession> shownSession() const = 0;

  // The session it shows was closed under it (its note was deleted, locked
  // or unlocked elsewhere, or its journal discarded). The editor gives its
  // text listener back, clears its page (`keyed`: the page held the text of a
  // locked note) and opens note `noteId` again: through a new session, as a
  // locked placeholder, or not at all when the note is gone.
  virtual void sessionWasDropped(const std::string& noteId, bool keyed) = 0;

  // Notes changed somewhere in the library: drop completion caches and
  // refresh the tag icons shown.
  virtual void libraryDidChange() = 0;
};

}  // namespace ravo
