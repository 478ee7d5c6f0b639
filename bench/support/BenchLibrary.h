#pragma once
// The generated library the listing and tool benchmarks share, and the
// reporter that prints each measure's ratio to its floor.
//
// The library holds kNoteCount notes: titles, paragraphs of a small
// vocabulary (so a common word hits most notes), a rare word in one note of
// a hundred, tags on half the notes with their note_tag links, to-do counts.
// Rows are written as the indexer writes them, in one transaction.
//
// When RAVONOTES_BENCH_LIBRARY names a folder, the library is built there
// once and kept, so repeated runs and profilers skip the build; otherwise it
// lies in a temporary folder removed by the BenchLibrary's destructor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ravo::bench {

inline constexpr int kNoteCount = 50'000;
inline constexpr const char* kRareWord = "zephyrine";  // in one note of a hundred
inline constexpr const char* kCommonWord = "garden";
inline constexpr const char* kPhrase = "\"garden river\"";
inline constexpr const char* kTagKey = "work";

// The thirty words generated note texts are made of.
[[nodiscard]] const std::vector<std::string>& benchVocabulary();

class BenchLibrary {
 public:
  // Builds (or finds) the library of `noteCount` notes; `name` tells the
  // temporary folders apart.
  explicit BenchLibrary(const std::string& name, int noteCount = kNoteCount);
  ~BenchLibrary();
  BenchLibrary(const BenchLibrary&) = delete;
  BenchLibrary& operator=(const BenchLibrary&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] const std::filesystem::path& database() const { return database_; }
  // The id of the note in the middle of the library.
  [[nodiscard]] const std::string& middleNoteID() const { return middleNoteID_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path database_;
  std::string middleNoteID_;
  bool keep_ = false;
};

// Prints the usual table, remembers each benchmark's time per iteration, and
// afterwards prints "ratio <label>: measured / floor" for each named pair.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // Pairs of (measured, floor) benchmark names, each with its label.
  void printRatios(const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) const;

 private:
  std::map<std::string, double> times_;
};

}  // namespace ravo::bench
