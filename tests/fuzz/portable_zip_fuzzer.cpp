// Reading a portable archive back: any bytes give a result or one of the
// documented errors, never a crash.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "RavoNotesCore/Zip/PortableZIP.h"
#include "RavoNotesCore/Zip/SafeZipError.h"

using namespace ravo;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed, so the exit handler that removes it can still read it.
  static const fs::path* const folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "ravo-portablezip-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*folder, ignored);
    });
    return new fs::path(pattern);
  }();
  const fs::path archive = *folder / "input.zip";
  {
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    PortableZIP::verify(archive, {.entries = 1000, .fileBytes = 4 << 20, .totalBytes = 8 << 20});
  } catch (const PortableZIP::Failure&) {
  } catch (const SafeZipError&) {
  }
  return 0;
}
