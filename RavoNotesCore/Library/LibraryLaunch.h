#pragma once
// The launch record: which library folder this run opens, whether it may
// sync, what the legacy move did, and whether opening it creates the folder.
// Made once by AppPaths::resolveLaunch and only read afterwards.
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Library/LegacyLibraryMove.h"

namespace ravo {

enum class SyncLaunchPolicy {
  enabled,    // the identity's own library; it may sync
  localOnly,  // a folder chosen at launch (--data-dir or an environment variable); never syncs
};

struct LibraryLaunch {
  LibraryLaunch(AppPaths paths, SyncLaunchPolicy syncPolicy, LegacyLibraryMove legacyMove, bool createsLibraryFolder)
      : paths(std::move(paths)),
        syncPolicy(syncPolicy),
        legacyMove(std::move(legacyMove)),
        createsLibraryFolder(createsLibraryFolder) {}

  AppPaths paths;
  SyncLaunchPolicy syncPolicy;
  LegacyLibraryMove legacyMove;
  // True when no library existed when the launch began, so opening it makes a
  // new, empty one. When false the opener must find the folder in place.
  bool createsLibraryFolder;
};

}  // namespace ravo
