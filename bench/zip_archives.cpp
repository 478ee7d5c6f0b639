// Packing, verifying and unpacking a tree of 10,000 small files (100 folders
// of 100 notes of about 2 KiB): PortableZIP.create (written, flushed and
// read back), PortableZIP.extract, and the hardened SafeZip.extract of the
// same archive.
//
//   build/release/bench/bench_zip_archives [--benchmark_min_time=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RavoNotesCore/TemporaryFiles/TemporaryTree.h"
#include "RavoNotesCore/Zip/PortableZIP.h"
#include "RavoNotesCore/Zip/SafeZip.h"

namespace {

namespace fs = std::filesystem;

const fs::path& work() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "ravo-bench-zip-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path root(pattern);
    for (int f = 0; f < 100; ++f) {
      const fs::path sub = root / "source" / ("folder " + std::to_string(f));
      fs::create_directories(sub);
      for (int n = 0; n < 100; ++n) {
        std::ofstream file(sub / ("note " + std::to_string(n) + ".md"));
        file << "# Note " << n << "\n";
        for (int line = 0; line < 40; ++line) file << "Some words of line " << line << " in note " << n << ".\n";
      }
    }
    ravo::PortableZIP::create(root / "source", root / "archive.zip", {});
    return root;
  }();
  return folder;
}

void removeQuietly(const fs::path& path) {
  (void)ravo::TemporaryTree::remove(path);
}

void BM_PortableCreate(benchmark::State& state) {
  const fs::path out = work() / "created.zip";
  for (auto _ : state) {
    ravo::PortableZIP::create(work() / "source", out, {});
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10'100);
}
BENCHMARK(BM_PortableCreate)->Unit(benchmark::kMillisecond);

void BM_PortableExtract(benchmark::State& state) {
  const fs::path out = work() / "portable-out";
  for (auto _ : state) {
    ravo::PortableZIP::extract(work() / "archive.zip", out, {});
    state.PauseTiming();
    removeQuietly(out);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10'100);
}
BENCHMARK(BM_PortableExtract)->Unit(benchmark::kMillisecond);

void BM_SafeZipExtract(benchmark::State& state) {
  const fs::path out = work() / "safe-out";
  for (auto _ : state) {
    benchmark::DoNotOptimize(ravo::SafeZip::extract(work() / "archive.zip", out, ravo::SafeZip::Limits::bulkImports()));
    state.PauseTiming();
    removeQuietly(out);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10'100);
}
BENCHMARK(BM_SafeZipExtract)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  removeQuietly(work());
  return 0;
}
