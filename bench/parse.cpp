// Parses a generated library of 10,000 realistic notes and reports notes per
// second. The corpus is deterministic: front matter on some notes, headings,
// prose with emphasis, tags, wiki links, todos, code fences, tables, quotes,
// attachments with metadata comments, math and comments, in varied sizes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "RavoNotesCore/Text/NoteParser.h"

namespace {

const char* const kWords[] = {"the",    "meeting", "notes",   "about",  "project", "design", "review",
                              "café",   "naïve",   "straße",  "日本語", "plan",    "budget", "client",
                              "draft",  "idea",    "summary", "next",   "steps",   "résumé", "function",
                              "parser", "garden",  "travel",  "book",   "😀",       "weekly"};
const char* const kTags[] = {"#work", "#home/garden", "#project/alpha", "#reading",     "#idea",
                             "#log",  "#ref",         "#multi word#",   "#travel/2024", "#clients/acme"};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string note(int index) {
    std::string text;
    if (chance(15)) text += "---\ncreated: 2024-01-0" + std::to_string(index % 9 + 1) + "\nsource: import\n---\n";
    text += "# " + words(2, 7) + "\n\n";
    int blocks = pick(2, 25);
    for (int b = 0; b < blocks; ++b) {
      switch (pick(0, 11)) {
        case 0:
          text += "## " + words(1, 5) + "\n";
          break;
        case 1:
          text += todos();
          break;
        case 2:
          text += "```swift\nlet x = " + std::to_string(b) + "\nprint(x)\n```\n";
          break;
        case 3:
          text += "| Name | Value |\n|:--|--:|\n| a | 1 |\n| " + words(1, 2) + " | 2 |\n";
          break;
        case 4:
          text += "> " + sentence() + "\n> " + sentence() + "\n";
          break;
        case 5:
          text += "![photo](IMG_" + std::to_string(index) +
                  ".jpg)\n[report](Quarterly%20report.pdf) <!-- {\"size\": " + std::to_string(1000 + b) +
                  ", \"pages\": 4} -->\n";
          break;
        case 6:
          text += "$$\nE = mc^2\n$$\n";
          break;
        case 7:
          text += "<!-- private note\n" + sentence() + "\n-->\n";
          break;
        default:
          text += paragraph();
          break;
      }
      text += "\n";
    }
    if (chance(50)) text += std::string(kTags[pick(0, 9)]) + " " + kTags[pick(0, 9)] + "\n";
    return text;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  std::string words(int lo, int hi) {
    std::string out;
    int count = pick(lo, hi);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ' ';
      out += kWords[pick(0, 26)];
    }
    return out;
  }

  std::string sentence() {
    std::string out = words(4, 14);
    switch (pick(0, 9)) {
      case 0:
        out += " **" + words(1, 2) + "**";
        break;
      case 1:
        out += " [[" + words(1, 3) + "]]";
        break;
      case 2:
        out += " `code()`";
        break;
      case 3:
        out += " " + std::string(kTags[pick(0, 9)]);
        break;
      case 4:
        out += " see https://example.org/page_(1).";
        break;
      case 5:
        out += " [[Note/Heading|alias]]";
        break;
      case 6:
        out += " _" + words(1, 2) + "_ and $x^2$";
        break;
      default:
        break;
    }
    return out + ".";
  }

  std::string paragraph() {
    std::string out;
    int count = pick(1, 5);
    for (int i = 0; i < count; ++i) out += sentence() + " ";
    return out + "\n";
  }

  std::string todos() {
    std::string out;
    int count = pick(1, 6);
    for (int i = 0; i < count; ++i) out += chance(40) ? "- [x] " + words(2, 6) + "\n" : "- [ ] " + words(2, 6) + "\n";
    return out;
  }

  std::mt19937 random_;
};

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> notes = [] {
    Generator generator(20240601);
    std::vector<std::string> out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i) out.push_back(generator.note(i));
    return out;
  }();
  return notes;
}

void BM_ParseMetadata(benchmark::State& state) {
  const auto& notes = corpus();
  std::size_t bytes = 0;
  for (const auto& note : notes) bytes += note.size();
  for (auto _ : state) {
    for (const auto& note : notes) benchmark::DoNotOptimize(ravo::NoteParser::metadata(note));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * notes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["notes/s"] =
      benchmark::Counter(static_cast<double>(notes.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseMetadata)->Unit(benchmark::kMillisecond);

// The indexer's pass: search text and prose lines collected too.
void BM_ParseForIndex(benchmark::State& state) {
  const auto& notes = corpus();
  for (auto _ : state) {
    for (const auto& note : notes) benchmark::DoNotOptimize(ravo::NoteParser::Builder::parse(note, true, true));
  }
  state.counters["notes/s"] =
      benchmark::Counter(static_cast<double>(notes.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseForIndex)->Unit(benchmark::kMillisecond);

void BM_ParseTenMegabyteNote(benchmark::State& state) {
  std::string big;
  for (int i = 0; big.size() < (10u << 20); ++i) big += corpus()[static_cast<std::size_t>(i) % 10000];
  for (auto _ : state) benchmark::DoNotOptimize(ravo::NoteParser::metadata(big));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big.size()));
}
BENCHMARK(BM_ParseTenMegabyteNote)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
