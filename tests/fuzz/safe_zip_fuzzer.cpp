// The hardened extractor on any bytes: it never crashes, never leaves
// anything beside its extraction folder, hands back only paths that exist
// inside it, and leaves no folder behind when it refuses.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "RavoNotesCore/TemporaryFiles/TemporaryTree.h"
#include "RavoNotesCore/Zip/SafeZip.h"

using namespace ravo;
namespace fs = std::filesystem;

namespace {

// A private folder per process, in memory where the system has one.
const fs::path& workFolder() {
  // Never destroyed, so the exit handler that removes it can still read it.
  static const fs::path* const folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "ravo-safezip-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return new fs::path(pattern);
  }();
  static const bool removedAtExit = [] {
    std::atexit([] { (void)TemporaryTree::remove(*folder); });
    return true;
  }();
  (void)removedAtExit;
  return *folder;
}

std::size_t countBelow(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path archive = workFolder() / "input.zip";
  const fs::path box = workFolder() / "box";
  const fs::path out = box / "out";
  {
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::create_directories(box);
  SafeZip::Limits limits = SafeZip::Limits::imports();
  limits.maxEntryBytes = 4 << 20;  // keep each run small
  limits.maxTotalBytes = 8 << 20;
  try {
    for (const auto& path : SafeZip::extract(archive, out, limits)) {
      if (!fs::exists(fs::symlink_status(out / path))) std::abort();
    }
  } catch (const SafeZipError& error) {
    if (error.kind != SafeZipError::Kind::cleanupFailed && fs::exists(fs::symlink_status(out))) std::abort();
    (void)error.description();
  }
  // Nothing of the archive may appear beside the extraction folder.
  if (countBelow(box) > 1 || countBelow(workFolder()) != 2) std::abort();
  if (TemporaryTree::remove(out)) std::abort();
  return 0;
}
