#pragma once
// In-memory standard streams and golden-file helpers for the command-line tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "RavoNotesAutomation/CommandLine/CLIIO.h"

namespace ravo::testing {

// Captures what a run writes; serves `input` as standard input.
struct MemoryIO {
  std::shared_ptr<std::string> out = std::make_shared<std::string>();
  std::shared_ptr<std::string> err = std::make_shared<std::string>();
  std::shared_ptr<std::string> input = std::make_shared<std::string>();
  std::shared_ptr<int> stdinReads = std::make_shared<int>(0);
  bool stdinIsTTY = false;
  bool stdoutIsTTY = false;

  [[nodiscard]] CLIIO io() const {
    CLIIO io;
    auto in = input;
    auto reads = stdinReads;
    io.readStdin = [in, reads] {
      ++*reads;
      return *in;
    };
    io.stdinIsTTY = stdinIsTTY;
    auto o = out;
    auto e = err;
    io.write = [o](std::string_view bytes) { o->append(bytes); };
    io.writeError = [e](std::string_view text) { e->append(text); };
    io.stdoutIsTTY = stdoutIsTTY;
    return io;
  }
};

inline std::filesystem::path goldenPath(const std::string& name) {
  const char* root = std::getenv("RAVONOTES_SOURCE_DIR");
  std::filesystem::path folder = root ? std::filesystem::path(root) / "tests/RavoNotesAutomation/CommandLine"
                                      : std::filesystem::path(__FILE__).parent_path();
  return folder / "golden" / name;
}

// Compares `actual` with the golden file. RAVO_UPDATE_GOLDEN=1 rewrites it.
inline void expectGolden(const std::string& name, const std::string& actual) {
  const auto path = goldenPath(name);
  if (const char* update = std::getenv("RAVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "missing golden file " << path;
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "golden file " << name;
}

}  // namespace ravo::testing
