#pragma once
// The application's search provider for the desktop shell
// ("org.gnome.Shell.SearchProvider2" at objectPath on the application's own
// bus name), answering through a NoteSearchProvider; its ".ini" file tells
// the shell where to find it.
//
// Threads: main loop only (the bus calls arrive there).
#include <functional>
#include <string>

#include "RavoNotes/Shell/NoteSearchProvider.h"

struct _GDBusConnection;
struct _GDBusMethodInvocation;
struct _GVariant;

namespace ravo::app {

class DesktopSearchService {
 public:
  static constexpr const char* objectPath = "/com/quartzfieldhen/ravonotes/SearchProvider";

  // `provider` gives the provider, none while no library is open; `open`
  // shows a note; `present` brings the application forward.
  DesktopSearchService(std::function<const NoteSearchProvider*()> provider,
                       std::function<void(const std::string& noteID)> open, std::function<void()> present);
  ~DesktopSearchService();
  DesktopSearchService(const DesktopSearchService&) = delete;
  DesktopSearchService& operator=(const DesktopSearchService&) = delete;

  // Exports the object; false (logged) when it cannot be exported.
  bool exportOn(_GDBusConnection* connection);
  void unexport();

 private:
  static void handle(_GDBusConnection*, const char*, const char*, const char*, const char* method,
                     _GVariant* parameters, _GDBusMethodInvocation* invocation, void* self);

  std::function<const NoteSearchProvider*()> provider_;
  std::function<void(const std::string&)> open_;
  std::function<void()> present_;
  _GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace ravo::app
