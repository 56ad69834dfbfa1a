// The desktop program's file services through the bridge, and the update
// package check: writeFile of 1 GiB in 32 MiB pieces, readFile of it in
// 16 MiB pieces, and verifying a 100 MiB package's minisign signature.
// Files go to build/bench-host (a real disk, not /tmp, which may be memory).
// Peak RSS is the process's high-water mark after each benchmark.

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "bridge/bridge.h"
#include "update/minisign.h"

namespace {

namespace fs = std::filesystem;
// Both piece sizes divide the file size exactly, so a write pass is 32 requests and a read pass
// 64. The write loop takes its count from an integer division: a piece size that did not divide 1
// GiB would leave the file short and fail the length check in ReadFile1GiB.
constexpr std::size_t kFileBytes = std::size_t{1} << 30;
constexpr std::size_t kWritePiece = std::size_t{32} << 20;
constexpr std::size_t kReadPiece = std::size_t{16} << 20;

// The path is fixed on the first call, from the current directory at that moment, and the folder
// is created then. Later calls return the same path, so every benchmark and the clean-up in main
// agree on it.
fs::path work_folder() {
  static const fs::path folder = [] {
    fs::path f = fs::current_path() / "bench-host";
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// One bridge serves both file benchmarks. It is built on first use with the work folder as its
// data folder and is not deleted, so its destructor does not run at exit.
desktop::Bridge& bridge() {
  static desktop::Bridge* b = [] {
    auto* b = new desktop::Bridge;
    b->host.grants.data_folder = work_folder().string();
    return b;
  }();
  return *b;
}

// Linux gives ru_maxrss in KiB, hence the division. The mark cannot fall, so a benchmark's figure
// also covers those that ran before it in the same process.
double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A request is a 12-byte header and the payload: op at byte 0, four bytes left zero, the payload
// length at byte 8. Callers fill the payload from byte 12 on.
std::vector<std::uint8_t> frame(std::uint32_t op, std::size_t payload_bytes) {
  std::vector<std::uint8_t> body(12 + payload_bytes);
  const auto n = static_cast<std::uint32_t>(payload_bytes);
  std::memcpy(body.data(), &op, 4);
  std::memcpy(body.data() + 8, &n, 4);
  return body;
}

void WriteFile1GiB(benchmark::State& state) {
  const std::string path = (work_folder() / "big.plosolve").string();
  const auto n = static_cast<std::uint32_t>(path.size());
  // The payload is a flag byte at 12, the path length at 13, the path at 17 and then the piece.
  // The body is built once outside the timed loop, so filling it with random bytes costs the
  // figure nothing.
  std::vector<std::uint8_t> body = frame(62, 5 + path.size() + kWritePiece);
  std::memcpy(body.data() + 13, &n, 4);
  std::memcpy(body.data() + 17, path.data(), path.size());
  std::mt19937 random(7);
  for (std::size_t i = 17 + path.size(); i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(random());
  for (auto _ : state) {
    const std::size_t pieces = kFileBytes / kWritePiece;
    for (std::size_t p = 0; p < pieces; ++p) {
      // Bit 1 marks the first piece and bit 2 the last: of 32 pieces, piece 0 sends 1, piece 31
      // sends 2 and those between send 0.
      body[12] = static_cast<std::uint8_t>((p == 0 ? 1 : 0) | (p + 1 == pieces ? 2 : 0));
      const desktop::Reply r = desktop::handle_request(bridge(), 1, "POST", body);
      if (r.body.size() != 12 || r.body[0] != 0) state.SkipWithError("a piece was refused");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(WriteFile1GiB)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadFile1GiB(benchmark::State& state) {
  const std::string path = (work_folder() / "big.plosolve").string();
  // Here the payload is an 8-byte offset at 12, a 4-byte length at 20 and the path at 24. The file
  // is the one WriteFile1GiB leaves behind, so that benchmark has to be registered, and run,
  // first.
  std::vector<std::uint8_t> body = frame(64, 12 + path.size());
  const auto length = static_cast<std::uint32_t>(kReadPiece);
  std::memcpy(body.data() + 20, &length, 4);
  std::memcpy(body.data() + 24, path.data(), path.size());
  for (auto _ : state) {
    std::uint64_t total = 0;
    for (std::uint64_t offset = 0;; offset += kReadPiece) {
      std::memcpy(body.data() + 12, &offset, 8);
      const desktop::Reply r = desktop::handle_request(bridge(), 1, "POST", body);
      // A reply with nothing after its 12-byte header ends the pass, so a full pass makes one
      // request more than the 64 that bring data.
      if (r.body.size() <= 12) break;
      total += r.body.size() - 12;
    }
    if (total != kFileBytes) state.SkipWithError("the file read back short");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(ReadFile1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void Verify100MiBPackage(benchmark::State& state) {
  constexpr std::size_t kBytes = std::size_t{100} << 20;
  const fs::path package = work_folder() / "package.tar.gz";
  std::vector<unsigned char> content(kBytes);
  std::mt19937 random(11);
  for (auto& b : content) b = static_cast<unsigned char>(random());
  std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), kBytes);
  if (sodium_init() < 0) state.SkipWithError("libsodium");
  unsigned char pk[32], sk[64], hash[64];
  crypto_sign_keypair(pk, sk);
  // The signature is made over the 64-byte BLAKE2b hash of the package, not over its bytes. A
  // second signature covers the first one followed by the trusted comment, in that order. The key
  // pair is new in each run, and sodium_init has to come before it.
  crypto_generichash(hash, 64, content.data(), content.size(), nullptr, 0);
  desktop::update::PublicKey key{};
  std::memcpy(key.key.data(), pk, 32);
  desktop::update::Signature sig{};
  sig.trusted_comment = "quorvanta 1.2.0 linux-x86_64";
  crypto_sign_detached(sig.signature.data(), nullptr, hash, 64, sk);
  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  crypto_sign_detached(sig.global_signature.data(), nullptr, global.data(), global.size(), sk);
  content = {};
  for (auto _ : state) {
    if (!desktop::update::verify_file(key, sig, package.string(), sig.trusted_comment))
      state.SkipWithError("the package did not verify");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(Verify100MiBPackage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// A main of its own instead of BENCHMARK_MAIN, because the work folder may go only after the last
// benchmark: the reads need the file the writes made.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(work_folder());
  return 0;
}
