#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away. Tests put every library they make here.
#include <filesystem>
#include <string>

namespace ravo::testing {

class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& prefix = "ravo-test");
  // Under `parent` instead of the system's temporary folder.
  TemporaryDirectory(const std::string& prefix, const std::filesystem::path& parent);
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A folder in memory (tmpfs) when the system has one, else the temporary
// folder: for tests that sync often and only survive killed processes, which
// keep what they wrote in the page cache either way.
[[nodiscard]] std::filesystem::path memoryBackedTemporaryFolder();

// Writes text to a file, creating parent folders.
void writeText(const std::filesystem::path& path, const std::string& text);
[[nodiscard]] std::string readText(const std::filesystem::path& path);

}  // namespace ravo::testing
