// Converts a generated corpus of 10,000 HTML notes to Markdown and reports
// notes per second. The corpus is deterministic and mixes what pasted pages
// and exported note bodies hold: headings, paragraphs with inline styles and
// CSS, links, nested and checked lists, tables, quotes, code, character
// references and small embedded pictures, in varied sizes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "RavoNotesCore/Conversion/HTMLToMarkdown.h"

namespace {

const char* const kWords[] = {"the",     "meeting", "notes",  "about",  "project", "design", "review", "café",
                              "naïve",   "straße",  "日本語", "plan",   "budget",  "client", "draft",  "idea",
                              "summary", "next",    "steps",  "résumé", "parser",  "garden", "travel", "😀"};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string note(int index) {
    std::string html = "<html><head><title>t</title><style>p{}</style></head><body>";
    html += "<h1>" + words(2, 6) + "</h1>";
    int blocks = pick(2, 20);
    for (int b = 0; b < blocks; ++b) {
      switch (pick(0, 8)) {
        case 0:
          html += "<h2>" + words(1, 4) + "</h2>";
          break;
        case 1:
          html += "<ul class=\"checklist\"><li class=\"checked\">" + words(2, 5) + "</li><li>" + words(2, 5) +
                  "<ul><li><input type=\"checkbox\" checked>" + words(1, 3) + "</li></ul></li></ul>";
          break;
        case 2:
          html += "<pre class=\"language-swift\">let x = " + std::to_string(b) + "\nprint(x &lt; 3)\n</pre>";
          break;
        case 3:
          html += "<table><tr><th>Name</th><th>Value</th></tr><tr><td>" + words(1, 2) + "</td><td>" +
                  std::to_string(b) + "</td></tr></table>";
          break;
        case 4:
          html += "<blockquote><p>" + paragraph() + "</p></blockquote>";
          break;
        case 5:
          html +=
              "<div><img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAAC0lEQVR4nGNg"
              "YAAAAAMAASsJTYQAAAAASUVORK5CYII=\"><img src=\"https://example.com/p" +
              std::to_string(index) + ".jpg\"></div>";
          break;
        case 6:
          html += "<ol start=\"" + std::to_string(b + 1) + "\"><li>" + words(2, 6) + "</li><li>" + words(2, 6) +
                  "</li></ol>";
          break;
        default:
          html += "<p>" + paragraph() + "</p>";
          break;
      }
    }
    return html + "</body></html>";
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string words(int low, int high) {
    std::string out;
    int count = pick(low, high);
    for (int k = 0; k < count; ++k) {
      if (k > 0) out += ' ';
      out += kWords[pick(0, static_cast<int>(std::size(kWords)) - 1)];
    }
    return out;
  }

  std::string paragraph() {
    std::string out;
    int spans = pick(1, 8);
    for (int k = 0; k < spans; ++k) {
      switch (pick(0, 6)) {
        case 0:
          out += "<b>" + words(1, 3) + "</b> ";
          break;
        case 1:
          out += "<span style=\"font-style: italic; text-decoration: underline\">" + words(1, 3) + "</span> ";
          break;
        case 2:
          out += "<a href=\"https://example.com/" + words(1, 1) + "\">" + words(1, 3) + "</a> ";
          break;
        case 3:
          out += "<code>a_b `c`</code> ";
          break;
        case 4:
          out += "<s>" + words(1, 2) + "</s><u>" + words(1, 2) + "</u> ";
          break;
        default:
          out += words(3, 12) + " &amp; [x] 1_000 &nbsp; ";
          break;
      }
    }
    return out;
  }

  std::mt19937 random_;
};

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> notes = [] {
    Generator generator(20240601);
    std::vector<std::string> out;
    out.reserve(10000);
    for (int k = 0; k < 10000; ++k) out.push_back(generator.note(k));
    return out;
  }();
  return notes;
}

void BM_ConvertCorpus(benchmark::State& state) {
  const auto& notes = corpus();
  std::size_t bytes = 0;
  for (const auto& note : notes) bytes += note.size();
  ravo::HTMLToMarkdown::Options options;
  options.imageLimits = ravo::HTMLToMarkdown::importImageLimits;
  for (auto _ : state) {
    for (const auto& note : notes) benchmark::DoNotOptimize(ravo::HTMLToMarkdown::convert(note, options));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["notes/s"] =
      benchmark::Counter(static_cast<double>(notes.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConvertCorpus)->Unit(benchmark::kMillisecond);

// One page nested as deep as the tree allows, then far deeper.
void BM_ConvertDeepNesting(benchmark::State& state) {
  std::string html;
  for (int k = 0; k < 100000; ++k) html += "<div><b>";
  html += "x";
  for (auto _ : state) benchmark::DoNotOptimize(ravo::HTMLToMarkdown::convert(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_ConvertDeepNesting)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
