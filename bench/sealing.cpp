// The sealing formats' costs:
//   - chunked file sealing and opening against one bare AES-256-GCM pass over
//     the same bytes (the cipher's own cost is the floor; the goal is at
//     least 0.8 of its throughput), in memory so the disk does not blur it
//     (sealing writes nowhere; opening reads from a buffer);
//   - one notes-password derivation at the default iteration count;
//   - a 1 GiB file sealed and opened on disk, reporting the process's peak
//     resident memory, which must not grow with the file
//     (run it alone: --benchmark_filter=OneGibRoundTrip).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RavoNotesCore/Crypto/ChunkedCipher.h"
#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "tests/TestSupport/BufferFileSystem.h"

namespace {

using namespace ravo;

const SymmetricKey& benchKey() {
  static const SymmetricKey key = SymmetricKey::generate();
  return key;
}

std::string plaintextOf(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 2654435761u >> 13);
  return text;
}

void BM_BareAesGcm(benchmark::State& state) {
  std::string plaintext = plaintextOf(static_cast<std::size_t>(state.range(0)));
  std::vector<unsigned char> out(plaintext.size() + 16);
  unsigned char nonce[12] = {1};
  unsigned char tag[16];
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int length = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, benchKey().bytes().data(), nonce);
    EVP_EncryptUpdate(ctx, out.data(), &length, reinterpret_cast<const unsigned char*>(plaintext.data()),
                      static_cast<int>(plaintext.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + length, &length);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareAesGcm)->Arg(16 << 20);

void BM_ChunkedSeal(benchmark::State& state) {
  std::string plaintext = plaintextOf(static_cast<std::size_t>(state.range(0)));
  // The sealed bytes go nowhere: this measures the format, not a disk.
  testing::BufferFileSystem files;
  files.keepWrites = false;
  for (auto _ : state) {
    ChunkedCipher::encrypt(asBytes(plaintext), "/out", benchKey(), "bench.qch", {files, systemRandom()});
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChunkedSeal)->Arg(16 << 20);

void BM_ChunkedOpen(benchmark::State& state) {
  std::string plaintext = plaintextOf(static_cast<std::size_t>(state.range(0)));
  testing::BufferFileSystem files;
  ChunkedCipher::encrypt(asBytes(plaintext), "/out", benchKey(), "bench.qch", {files, systemRandom()});
  files.content = files.written;
  for (auto _ : state) {
    ChunkedCipher::VerifiedReader reader("/f", benchKey(), "bench.qch", files);
    SecureBytes chunk;
    std::size_t total = 0;
    while (reader.nextChunk(chunk)) total += chunk.size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChunkedOpen)->Arg(16 << 20);

void BM_PasswordDerivation(benchmark::State& state) {
  std::vector<std::uint8_t> salt(16, 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        CryptoEnvelope::deriveKey("correct horse battery staple", salt, CryptoEnvelope::defaultIterations));
  }
}
BENCHMARK(BM_PasswordDerivation)->Unit(benchmark::kMillisecond);

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_OneGibRoundTrip(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("ravo-bench-sealing-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::size_t total = std::size_t{1} << 30;
  {
    auto file = realFileSystem().open(folder / "plain", FileSystem::OpenMode::createNew);
    std::string block = plaintextOf(1 << 20);
    for (std::size_t written = 0; written < total; written += block.size()) file->write(block);
    file->close();
  }
  long before = peakResidentKiB();
  for (auto _ : state) {
    ChunkedCipher::encrypt(folder / "plain", folder / "sealed.qch", benchKey(), "sealed.qch");
    ChunkedCipher::decrypt(folder / "sealed.qch", folder / "opened", benchKey(), "sealed.qch");
  }
  state.counters["peak_rss_before_MiB"] = static_cast<double>(before) / 1024;
  state.counters["peak_rss_after_MiB"] = static_cast<double>(peakResidentKiB()) / 1024;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total) * 2);
  fs::remove_all(folder);
}
BENCHMARK(BM_OneGibRoundTrip)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
