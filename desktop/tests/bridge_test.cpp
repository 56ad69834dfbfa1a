#include "bridge/bridge.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/engine_paths.h"
#include "bridge/part_journal.h"
#include "fake_operations.h"
#include "our_parts.h"
#include "path_requests.h"
#include "platform/part_files.h"

namespace desktop {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::uint32_t kSleep = 900, kDieMidAnswer = 901, kShortAnswer = 902, kExitSilently = 903;

Bytes request(std::uint32_t op, std::uint32_t arg = 0, const Bytes& payload = {}) {
  Bytes body(12 + payload.size());
  const std::uint32_t head[3] = {op, arg, static_cast<std::uint32_t>(payload.size())};
  std::memcpy(body.data(), head, 12);
  std::copy(payload.begin(), payload.end(), body.begin() + 12);
  return body;
}

Bytes u32(std::uint32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

struct Answer {
  std::int64_t code;
  Bytes bytes;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Reads an answer frame; fails the test unless the body is exactly one.
Answer decode(const Reply& reply) {
  Answer a{};
  if (reply.body.size() < 12) {
    ADD_FAILURE() << "answer shorter than its header: " << reply.body.size() << " bytes";
    return a;
  }
  std::uint32_t n;
  std::memcpy(&a.code, reply.body.data(), 8);
  std::memcpy(&n, reply.body.data() + 8, 4);
  EXPECT_EQ(reply.body.size(), 12u + n);
  a.bytes.assign(reply.body.begin() + 12, reply.body.end());
  return a;
}

void expect_endpoint_headers(const Reply& reply) {
  std::set<std::pair<std::string, std::string>> got;
  for (const Header& h : reply.headers) got.emplace(h.name, h.value);
  const std::set<std::pair<std::string, std::string>> want = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "*"},
      {"Cross-Origin-Resource-Policy", "cross-origin"},
      {"Content-Type", "application/octet-stream"},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(reply.headers.size(), 4u);
}

// A process that ended is reaped once kill(pid, 0) no longer finds it (a
// zombie would still be found).
bool reaped(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The limit only ends a wait that failed; a loaded machine may take seconds.
bool eventually(auto condition, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class BridgeTest : public ::testing::Test {
 protected:
  std::unique_ptr<Bridge> bridge = std::make_unique<Bridge>();

  void use(const char* engine) { bridge->files = EngineFiles{"", engine}; }
  Reply post(int slot, const Bytes& body) { return handle_request(*bridge, slot, "POST", body); }
  Reply start(int slot) { return post(slot, request(0)); }

  void TearDown() override { stop_engines(*bridge); }
};

class RealEngine : public BridgeTest {
 protected:
  void SetUp() override { use(QUORVANTA_ENGINE_PATH); }
};

class FakeEngine : public BridgeTest {
 protected:
  void SetUp() override {
    use(QUORVANTA_FAKE_ENGINE_PATH);
    bridge->operations = test::fake_engine_operations();
  }

  // Waits until the slot's exchange has begun (its lock is held) or has
  // already ended, which a starved test thread may see first.
  template <class Future>
  bool slot_busy_or_done(int slot, Future& busy) {
    return eventually([&] {
      if (busy.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return true;
      std::unique_lock probe(bridge->slots[static_cast<std::size_t>(slot)].lock, std::try_to_lock);
      return !probe.owns_lock();
    });
  }
};

TEST_F(RealEngine, StartAnswersTwelveZeroBytesAndSystemAnswersJson) {
  const Reply started = start(0);
  EXPECT_EQ(started.status, 200);
  EXPECT_EQ(started.body, Bytes(12, 0));
  expect_endpoint_headers(started);

  const Reply system = post(0, request(22));
  ASSERT_EQ(system.status, 200);
  expect_endpoint_headers(system);
  const Answer a = decode(system);
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.text().front(), '{');
  EXPECT_NE(a.text().find("\"logicalCores\":"), std::string::npos) << a.text();
}

TEST_F(RealEngine, EngineRefusalReachesThePageUnchanged) {
  ASSERT_EQ(start(0).status, 200);
  const Reply r = post(0, request(5, 7, u32(1)));
  EXPECT_EQ(r.status, 200);
  const Answer a = decode(r);
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text(), "No such session.");
}

TEST_F(RealEngine, RequestsWithoutAnEngineAnswer503WithTheFourHeaders) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Reply r = post(slot, request(22));
    EXPECT_EQ(r.status, 503) << "slot " << slot;
    EXPECT_TRUE(r.body.empty());
    expect_endpoint_headers(r);
  }
  // Starting one endpoint starts only its own engine.
  ASSERT_EQ(start(2).status, 200);
  EXPECT_EQ(post(0, request(22)).status, 503);
  EXPECT_EQ(post(1, request(22)).status, 503);
  EXPECT_EQ(post(2, request(22)).status, 200);
  EXPECT_EQ(engine_pid(*bridge, 0), 0);
  EXPECT_EQ(engine_pid(*bridge, 1), 0);
}

TEST_F(RealEngine, BodiesShorterThanAnOperationAnswer503) {
  ASSERT_EQ(start(0).status, 200);
  for (std::size_t size : {0u, 1u, 3u}) {
    const Reply r = post(0, Bytes(size, 0));
    EXPECT_EQ(r.status, 503) << size << " bytes";
    EXPECT_TRUE(r.body.empty());
    expect_endpoint_headers(r);
  }
  EXPECT_EQ(post(0, request(22)).status, 200) << "the engine is still there";
}

TEST_F(RealEngine, BodiesWhoseLengthFieldDisagreesAreRefusedAndTheEngineStaysUsable) {
  ASSERT_EQ(start(0).status, 200);
  const int pid = engine_pid(*bridge, 0);
  Bytes promises_more = request(20, 0, u32(2));
  promises_more.resize(14);  // announces 4 payload bytes, carries 2
  Bytes carries_more = request(20, 0, u32(2));
  carries_more.push_back(9);  // a byte beyond the announced payload
  Bytes header_only_op = request(22);
  header_only_op.resize(8);
  struct Case {
    const char* what;
    Bytes body;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"payload shorter than announced", promises_more,
       "The request's payload length does not match its size."},
      {"payload longer than announced", carries_more,
       "The request's payload length does not match its size."},
      {"no room for the length field", header_only_op,
       "The request is shorter than its 12-byte header."},
      {"operation only", u32(22), "The request is shorter than its 12-byte header."},
  };
  for (const Case& c : cases) {
    const Reply r = post(0, c.body);
    EXPECT_EQ(r.status, 200) << c.what;
    expect_endpoint_headers(r);
    const Answer a = decode(r);
    EXPECT_EQ(a.code, -1) << c.what;
    EXPECT_EQ(a.text(), c.sentence) << c.what;
    // Had the body reached the engine, this request would have been eaten as
    // the missing bytes or answered out of step.
    const Answer next = decode(post(0, request(20, 0, u32(2))));
    EXPECT_EQ(next.code, 2) << c.what;
  }
  EXPECT_EQ(engine_pid(*bridge, 0), pid);
}

TEST_F(RealEngine, EngineKilledFromOutsideAnswers503UntilStartedAgainAndIsReaped) {
  ASSERT_EQ(start(1).status, 200);
  const int old_pid = engine_pid(*bridge, 1);
  ASSERT_GT(old_pid, 0);
  ASSERT_EQ(::kill(old_pid, SIGKILL), 0);

  const Reply failed = post(1, request(22));
  EXPECT_EQ(failed.status, 503);
  EXPECT_TRUE(failed.body.empty());
  expect_endpoint_headers(failed);
  EXPECT_TRUE(reaped(old_pid));
  EXPECT_EQ(engine_pid(*bridge, 1), 0);
  EXPECT_EQ(post(1, request(22)).status, 503) << "a forgotten engine stays forgotten";

  ASSERT_EQ(start(1).status, 200);
  const int new_pid = engine_pid(*bridge, 1);
  EXPECT_NE(new_pid, old_pid);
  EXPECT_EQ(post(1, request(22)).status, 200);
}

TEST_F(RealEngine, EngineKilledWhileIdleIsReapedByTheNextStart) {
  ASSERT_EQ(start(0).status, 200);
  const int old_pid = engine_pid(*bridge, 0);
  ASSERT_EQ(::kill(old_pid, SIGKILL), 0);
  ASSERT_EQ(start(0).status, 200);
  EXPECT_TRUE(reaped(old_pid));
  EXPECT_EQ(post(0, request(22)).status, 200);
}

TEST_F(RealEngine, SecondStartEndsTheRunningEngineFirst) {
  ASSERT_EQ(start(0).status, 200);
  const int first = engine_pid(*bridge, 0);
  ASSERT_EQ(start(0).status, 200);
  const int second = engine_pid(*bridge, 0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(reaped(first));

  // A start that fails still ends the engine that was there.
  bridge->files = EngineFiles{"", "/nonexistent/quorvanta-engine"};
  EXPECT_EQ(start(0).status, 503);
  EXPECT_TRUE(reaped(second));
  EXPECT_EQ(engine_pid(*bridge, 0), 0);
  EXPECT_EQ(post(0, request(22)).status, 503);
}

TEST_F(BridgeTest, EnginesThatCannotBeStartedAnswer503) {
  char text_file[] = "/tmp/quorvanta-not-a-program-XXXXXX";
  const int fd = ::mkstemp(text_file);
  ASSERT_GE(fd, 0);
  ::close(fd);
  for (const char* path : {"/nonexistent/quorvanta-engine", static_cast<const char*>(text_file),
                           "/tmp"}) {
    use(path);
    const Reply r = start(0);
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_TRUE(r.body.empty());
    expect_endpoint_headers(r);
    EXPECT_EQ(engine_pid(*bridge, 0), 0) << path;
  }
  ::unlink(text_file);
}

TEST(EngineFile, BesideTheProgramFirstThenTheBuildTree) {
  const std::string present = QUORVANTA_FAKE_ENGINE_PATH;
  const std::string absent = "/nonexistent/quorvanta-engine";
  struct Case {
    EngineFiles files;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {{present, absent}, present},
      {{absent, present}, present},
      {{absent, absent}, absent},
      {{"", present}, present},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine_file(c.files), c.chosen) << c.files.beside << " | " << c.files.built;

  const EngineFiles program = program_engine_files("/built/engine");
  EXPECT_EQ(program.built, "/built/engine");
  const std::string own = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(program.beside, own + "/quorvanta-engine");
}

TEST_F(BridgeTest, OptionsAndHostServicesAnswerWithoutAnEngine) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    for (const Bytes& body : {Bytes{}, request(22)}) {
      const Reply r = handle_request(*bridge, slot, "OPTIONS", body);
      EXPECT_EQ(r.status, 200);
      EXPECT_TRUE(r.body.empty());
      expect_endpoint_headers(r);
    }
    for (std::uint32_t op : {60u, 65u, 68u}) {
      const Reply r = post(slot, request(op, 0, u32(1)));
      EXPECT_EQ(r.status, 200) << op;
      expect_endpoint_headers(r);
      EXPECT_EQ(decode(r).code, -1) << op;
    }
  }
}

// A body as the web view hands it over, made as it is read so that a
// gigabyte costs no memory: `head`, then filler up to `size` bytes. Counts
// what was taken from it.
struct MadeBody {
  Bytes head;
  std::uint64_t size;
  std::uint64_t taken = 0;

  ReadPiece reader() {
    return [this](std::uint8_t* into, std::size_t want) -> std::ptrdiff_t {
      const std::uint64_t n = std::min<std::uint64_t>({want, size - taken, std::uint64_t{1} << 20});
      for (std::uint64_t i = 0; i < n; ++i)
        into[i] = taken + i < head.size() ? head[taken + i] : static_cast<std::uint8_t>('x');
      taken += n;
      return static_cast<std::ptrdiff_t>(n);
    };
  }
};

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes first_bytes(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

// Every operation the desktop program answers itself, on every endpoint,
// given the bodies no page should send: each is answered (an answer frame,
// or 503 with no body where the operation needs an engine and there is none),
// the program goes on, and the dialogs open with no remembered folder.
TEST_F(BridgeTest, EveryDesktopOperationAnswersEmptyShortOversizedAndMalformedBodies) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("quorvanta-bodies-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "data/folder");
  bridge->host.grants.data_folder = (root / "data").string();
  bridge->host.update.endpoint = "https://127.0.0.1:1/desktop/latest.json";  // refused at once
  std::vector<platform::DialogRequest> asked;
  bridge->host.shell.choose = [&](const platform::DialogRequest& r) -> std::optional<std::string> {
    asked.push_back(r);
    return std::nullopt;  // cancelled
  };
  std::vector<std::string> opened;
  bridge->host.shell.open_uri = [&](const std::string& uri) {
    opened.push_back(uri);
    return true;
  };

  auto framed = [](std::uint32_t op, std::uint32_t announced, const Bytes& payload) {
    Bytes b = request(op, 0, payload);
    std::memcpy(b.data() + 8, &announced, 4);
    return b;
  };
  struct Case {
    std::string name;
    std::function<Bytes(std::uint32_t op)> body;
    bool reaches_the_operation;  // else 503 before any operation is looked at
  };
  const std::vector<Case> cases = {
      {"empty", [](std::uint32_t) { return Bytes{}; }, false},
      {"three bytes", [](std::uint32_t op) { return first_bytes(request(op), 3); }, false},
      {"the operation alone", [](std::uint32_t op) { return u32(op); }, true},
      {"operation and argument", [](std::uint32_t op) { return first_bytes(request(op), 8); }, true},
      {"eleven bytes", [](std::uint32_t op) { return first_bytes(request(op), 11); }, true},
      {"a header and no payload", [](std::uint32_t op) { return request(op); }, true},
      {"a header announcing 4 GiB", [&](std::uint32_t op) { return framed(op, 0xFFFFFFFFu, {}); }, true},
      {"invalid UTF-8, NUL bytes and line feeds",
       [&](std::uint32_t op) { return request(op, 0, bytes_of(std::string_view("\xFF\xFE\0\n\xC3\n\n\n\xF0\x9F", 10))); }, true},
      {"four empty lines", [&](std::uint32_t op) { return request(op, 0, bytes_of("\n\n\n")); }, true},
      {"a folder read at 2^63",
       [&](std::uint32_t op) {
         Bytes p(12);
         const std::uint64_t offset = std::uint64_t{1} << 63;
         std::memcpy(p.data(), &offset, 8);
         const std::string folder = (root / "data/folder").string();
         p.insert(p.end(), folder.begin(), folder.end());
         return request(op, 0, p);
       },
       true},
  };

  std::size_t dialogs = 0;
  for (const engine::ops::Operation& o : engine::ops::kOperations) {
    if (o.server != engine::ops::Server::desktop) continue;
    const bool needs_engine = o.op == engine::ops::desktop::kStart || is_engine_transfer(o.op);
    const bool chooser = o.op == 60 || o.op == 61 || o.op == 63;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      for (const Case& c : cases) {
        const std::string what = std::string(o.name) + " on slot " + std::to_string(slot) + ", " + c.name;
        const std::size_t asked_before = asked.size();
        const Reply r = post(slot, c.body(o.op));
        expect_endpoint_headers(r);
        // No engine here: what needs one may only answer that it has none.
        if (!c.reaches_the_operation || (needs_engine && r.status == 503)) {
          EXPECT_EQ(r.status, 503) << what;
          EXPECT_TRUE(r.body.empty()) << what;
          continue;
        }
        ASSERT_EQ(r.status, 200) << what;
        const Answer a = decode(r);
        EXPECT_TRUE(a.code == 0 || a.code == -1) << what;
        if (a.code == -1) {
          EXPECT_FALSE(a.bytes.empty()) << what << ": a refusal says why";
        }
        if (chooser) {
          // Cancelled: no path, and no failure either.
          EXPECT_EQ(a.code, 0) << what << ": " << a.text();
          EXPECT_TRUE(a.bytes.empty()) << what;
          ASSERT_EQ(asked.size(), asked_before + 1) << what << ": the dialog was shown";
          ++dialogs;
          if (c.name != "invalid UTF-8, NUL bytes and line feeds" && c.name != "four empty lines" &&
              c.name != "a folder read at 2^63") {
            EXPECT_EQ(asked.back().start_folder, "") << what;
          }
        }
      }
      // One byte more than the operation takes is refused, and no more of the
      // body than that is read.
      const Bytes head = request(o.op);
      const BodyLimit limit = body_limit(bridge->operations, slot, head);
      MadeBody huge{head, limit.most_bytes + (std::uint64_t{1} << 30)};
      const Reply r = handle_request(*bridge, slot, "POST", huge.reader());
      ASSERT_EQ(r.status, 200) << o.name;
      const Answer a = decode(r);
      EXPECT_EQ(a.code, -1) << o.name;
      EXPECT_EQ(a.text(), "The request is larger than its operation takes.") << o.name;
      EXPECT_LE(huge.taken, limit.most_bytes + 1) << o.name;
    }
  }
  EXPECT_EQ(dialogs, 3u * kSlotCount * (cases.size() - 2));
  EXPECT_TRUE(opened.empty()) << (opened.empty() ? "" : opened.front());

  // A folder is refused alike at any offset.
  for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
    Bytes p(12);
    const std::uint32_t length = 16;
    std::memcpy(p.data(), &offset, 8);
    std::memcpy(p.data() + 8, &length, 4);
    const std::string folder = (root / "data/folder").string();
    p.insert(p.end(), folder.begin(), folder.end());
    const Answer a = decode(post(1, request(64, 0, p)));
    EXPECT_EQ(a.code, -1) << offset;
    EXPECT_EQ(a.text(), "Is a directory (os error 21)") << offset;
  }
  std::filesystem::remove_all(root);
}

// The largest body each operation takes still goes through whole: one write
// piece of 32 MiB after a path, and an engine's request of the size its
// header announces, whatever that is. A body longer than its header
// announces is refused before the rest of it is read.
TEST_F(FakeEngine, TheLargestBodiesAreTakenAndLongerOnesRefusedUnread) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("quorvanta-largest-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "data");
  bridge->host.grants.data_folder = (root / "data").string();
  const std::string target = (root / "data/piece.bin").string();

  Bytes write(5);
  write[0] = 3;
  const auto n = static_cast<std::uint32_t>(target.size());
  std::memcpy(write.data() + 1, &n, 4);
  write.insert(write.end(), target.begin(), target.end());
  const Bytes write_head = request(62, 0, write);
  MadeBody piece{write_head, write_head.size() + kMostWritePieceBytes};
  const Answer written = decode(handle_request(*bridge, 1, "POST", piece.reader()));
  EXPECT_EQ(written.code, 0) << written.text();
  EXPECT_EQ(std::filesystem::file_size(target), kMostWritePieceBytes);

  ASSERT_EQ(start(0).status, 200);
  for (const std::uint32_t announced : {0u, 70000u}) {
    const Bytes head = request(1234, 5, Bytes(std::min<std::size_t>(announced, 12), 'x'));
    Bytes framed_head = head;
    std::memcpy(framed_head.data() + 8, &announced, 4);
    // Exactly the announced size: the engine has it all (it echoes the request).
    MadeBody whole{framed_head, 12 + std::uint64_t{announced}};
    const Reply echoed = handle_request(*bridge, 0, "POST", whole.reader());
    ASSERT_EQ(echoed.status, 200) << announced;
    EXPECT_EQ(decode(echoed).bytes.size(), 12u + announced);
    // A gigabyte more than announced: refused at the first byte too many.
    MadeBody longer{framed_head, 12 + std::uint64_t{announced} + (std::uint64_t{1} << 30)};
    const Reply refused = handle_request(*bridge, 0, "POST", longer.reader());
    ASSERT_EQ(refused.status, 200) << announced;
    EXPECT_EQ(decode(refused).text(), "The request's payload length does not match its size.");
    EXPECT_EQ(longer.taken, 12 + std::uint64_t{announced} + 1);
  }
  // The engine is still in step.
  EXPECT_EQ(decode(post(0, request(1234, 0, u32(7)))).bytes, request(1234, 0, u32(7)));
  std::filesystem::remove_all(root);
}

TEST_F(FakeEngine, RequestsAndAnswersPassByteForByte) {
  ASSERT_EQ(start(0).status, 200);
  Bytes payload(70000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  for (const Bytes& body : {request(5, 3, payload), request(1234, 0xFFFFFFFFu), request(22)}) {
    const Reply r = post(0, body);
    ASSERT_EQ(r.status, 200);
    const Answer a = decode(r);
    std::uint32_t op;
    std::memcpy(&op, body.data(), 4);
    EXPECT_EQ(a.code, op);
    EXPECT_EQ(a.bytes, body);
  }
}

// Every path an engine request carries is checked against the grants before
// the engine sees it, on every endpoint: the fake engine echoes what reaches
// it, so a refusal here is one the engine never saw.
TEST_F(FakeEngine, EnginePathsOutsideTheGrantsAreRefusedBeforeTheEngine) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bridge-paths-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "data" / "solves");
  std::filesystem::create_directories(root / "chosen");
  const std::string chosen_file = (root / "mine.plosolve").string();
  const std::string chosen_folder = (root / "chosen").string();
  const std::string other = (root / "other.plosolve").string();
  bridge->host.grants.data_folder = (root / "data").string();
  grant_file(bridge->host.grants, chosen_file);
  grant_folder(bridge->host.grants, chosen_folder);
  // Links that already stand in the data folder: the engine follows them.
  const std::filesystem::path solves = root / "data" / "solves";
  { std::ofstream(root / "outside.plosolve") << "not granted"; }
  std::filesystem::create_symlink(root / "outside.plosolve", solves / "leak.plosolve");
  std::filesystem::create_symlink(root / "missing.plosolve", solves / "dangling.plosolve");
  { std::ofstream(solves / "kept.plosolve") << "granted"; }
  std::filesystem::create_symlink(solves / "kept.plosolve", solves / "inner.plosolve");
  const auto spot = [](const std::string& postflop) {
    return test::text_bytes(R"({"players":2,"postflop":)" + postflop + "}");
  };
  const auto table = [](const std::string& path) { return R"({"grain":"equity","flopTable":")" + path + R"("})"; };

  const std::string nul(1, '\0');
  const std::vector<test::PathCase> cases = {
      {40, spot(R"({"grain":"equity","flopTable":null})"), true},
      {40, spot(table(chosen_file)), true},
      {41, spot(table((solves / "kept.plosolve").string())), true},
      {41, spot(table((solves / "inner.plosolve").string())), true},
      {40, spot(table(other)), false},
      {41, spot(table("/etc/passwd")), false},
      {40, spot(table((root / "data").string())), false},
      {41, spot(table((solves / "leak.plosolve").string())), false},
      {40, spot(table((solves / "dangling.plosolve").string())), false},
      {41, spot(R"([true,[100],[100],4,0.15,"equity",")" + other + R"("])"), false},
      {41, spot(R"([true,[100],[100],4,0.15,"equity",")" + chosen_file + R"("])"), true},
      {40, test::text_bytes(R"({"postflop":{},"postflop":)" + table(other) + "}"), false},
      {40, spot(R"({"flopTable":")" + chosen_file + R"(\u0000x"})"), false},
      {40, test::text_bytes(R"({"seed":1,"flopTable":")" + other + R"("})"), true},  // not the spot's table
      // A saved preflop solve's flop table, chosen for its open.
      {50, test::text_bytes(R"({"name":"s"})"), true},
      {50, test::text_bytes(R"({"name":"s","flopTable":null})"), true},
      {50, test::text_bytes(R"({"name":"s","flopTable":")" + chosen_file + R"("})"), true},
      {50, test::text_bytes(R"({"name":"s","flopTable":")" + other + R"("})"), false},
      {50, test::text_bytes(R"({"name":"s","flopTable":"/etc/shadow"})"), false},
      {50, test::text_bytes(R"({"name":"s","flopTable":")" + (solves / "leak.plosolve").string() + R"("})"), false},
      {50, test::text_bytes(R"({"flopTable":")" + other + R"(","name":"s","flopTable":")" + chosen_file + R"("})"),
       false},
      {50, test::text_bytes(R"({"name":"s","x":{"flopTable":")" + other + R"("}})"), true},  // not the request's
      {96, test::save_to(chosen_file), true},
      {96, test::save_to((root / "data" / "solves" / "kept.plosolve").string()), true},
      {96, test::save_to(other), false},
      {96, test::save_to(chosen_folder + "/x.plosolve"), false},  // a chosen folder grants no file
      {96, test::save_to(chosen_file + nul + ".plosolve"), false},
      {96, test::save_to((root / "y.part").string() + nul + ".plosolve"), false},
      {96, test::save_to(chosen_file.substr(0, chosen_file.size() - 1) + "\xff"), false},
      {96, test::save_to(""), false},
      {96, Bytes{1, 0, 0}, true},  // no path: the engine's own refusal
      {97, test::text_bytes(R"({"path":")" + chosen_file + R"(","offset":0})"), true},
      {97, test::text_bytes(R"([")" + chosen_file + R"(",7])"), true},
      {97, test::text_bytes(R"({"path":")" + other + R"(","offset":0})"), false},
      {97, test::text_bytes(R"([")" + other + R"(",0])"), false},
      {97, test::text_bytes(R"({"path":")" + chosen_file + R"(","path":")" + other + R"(","offset":0})"), false},
      {97, test::text_bytes(R"({"pa\u0074h":")" + other + R"(","offset":0})"), false},
      {97, test::text_bytes(R"({"path":")" + chosen_file + R"(\u0000.x","offset":0})"), false},
      {97, test::text_bytes(R"({"offset":0})"), true},  // no path: the engine's own refusal
      {98, test::text_bytes(R"({"path":")" + chosen_file + R"(","offset":3})"), true},
      {98, test::text_bytes(R"({"path":")" + other + R"(","offset":3})"), false},
      {97, test::text_bytes(R"({"path":")" + (solves / "leak.plosolve").string() + R"(","offset":0})"), false},
      {98, test::text_bytes(R"({"path":")" + (solves / "dangling.plosolve").string() + R"(","offset":0})"), false},
      {98, test::text_bytes(R"({"path":")" + (solves / "inner.plosolve").string() + R"(","offset":0})"), true},
      {97, test::text_bytes(R"({"path":")" + (solves / "kept.plosolve").string() + R"(","offset":0})"), true},
      {52, test::text_bytes(R"({"path":")" + chosen_folder + R"("})"), true},
      {52, test::text_bytes(R"([")" + (root / "data" / "solves").string() + R"("])"), true},
      {52, test::text_bytes(R"({"path":")" + (root / "outside" / "made").string() + R"("})"), false},
      {52, test::text_bytes(R"({"path":" )" + chosen_folder + R"("})"), false},
      {52, test::text_bytes(R"({"path":")" + chosen_folder + R"(\u2003"})"), false},
      {52, test::text_bytes(R"({"path":")" + chosen_folder + R"(\u0000/x"})"), false},
      {52, test::text_bytes(R"({"path":")" + (root / "data" / "new").string() + R"("})"), false},  // not there yet
      {53, test::text_bytes(R"({"path":")" + other + R"("})"), true},  // carries no path
  };
  for (int slot = 0; slot < kSlotCount; ++slot) {
    ASSERT_EQ(start(slot).status, 200);
    for (const test::PathCase& c : cases) {
      SCOPED_TRACE("slot " + std::to_string(slot) + ", op " + std::to_string(c.op) + ": " +
                   std::string(c.payload.begin(), c.payload.end()));
      const Reply r = post(slot, request(c.op, 0, c.payload));
      ASSERT_EQ(r.status, 200);
      const Answer a = decode(r);
      if (c.passes) {
        EXPECT_EQ(a.code, c.op);
        EXPECT_EQ(a.bytes, request(c.op, 0, c.payload));
      } else {
        EXPECT_EQ(a.code, -1);
        EXPECT_EQ(a.text(), "That file was not chosen here.");
      }
    }
  }
  // A record the bridge cannot read is refused too, with the reader's sentence.
  const Answer broken = decode(post(1, request(97, 0, test::text_bytes(R"({"path":)"))));
  EXPECT_EQ(broken.code, -1);
  EXPECT_EQ(broken.text().rfind("The request could not be read: ", 0), 0u) << broken.text();
  // A spot it cannot read gets the engine's own sentence for it.
  const Answer broken_spot = decode(post(2, request(41, 0, test::text_bytes(R"({"postflop":)"))));
  EXPECT_EQ(broken_spot.code, -1);
  EXPECT_EQ(broken_spot.text().rfind("The preflop spot could not be read: ", 0), 0u) << broken_spot.text();
  std::filesystem::remove_all(root);
}

// With the program's own table: an operation goes to an engine only on an
// endpoint the table lists it for, and a transfer's engine request likewise.
// The stand-in echoes what reaches it (code = the operation), so a refusal
// in the bridge's words shows the engine never saw the request.
TEST_F(FakeEngine, OperationsTheTableDoesNotListForTheEndpointAreRefusedBeforeTheEngine) {
  bridge->operations = engine::ops::kOperations;
  const auto transfer = [](std::uint32_t outer, std::uint32_t inner) {
    Bytes p = request(inner, 0, u32(1));
    if (outer == kFileToEngine) p = Bytes{p.begin(), p.begin() + 8};
    p.resize(p.size() + 17, 0);
    return request(outer, 0, p);
  };
  struct Case {
    int slot;
    Bytes body;
    std::string refusal;  // empty: passed to the engine
  };
  const std::vector<Case> cases = {
      {0, request(5, 1, u32(1)), ""},
      {1, request(43), ""},
      {2, request(73), ""},
      {1, request(22), ""},
      {2, request(20, 0, u32(2)), ""},
      {0, request(41), "The engine endpoint has no operation 41."},
      {0, request(73), "The engine endpoint has no operation 73."},
      {1, request(5, 1, u32(1)), "The preflop endpoint has no operation 5."},
      {1, request(96, 0, test::save_to("/tmp/x")), "The preflop endpoint has no operation 96."},
      {2, request(40), "The threeway endpoint has no operation 40."},
      {2, request(16, 1, u32(0)), "The threeway endpoint has no operation 16."},
      {0, request(24), "The engine endpoint has no operation 24."},
      {1, request(59), "The preflop endpoint has no operation 59."},
      {2, request(106), "The threeway endpoint has no operation 106."},
      {2, request(kSleep, 0, u32(1)), "The threeway endpoint has no operation 900."},
      {0, request(0xFFFF'FFFFu), "The engine endpoint has no operation 4294967295."},
      {1, transfer(kAnswerToFile, 16), "The preflop endpoint's engine has no operation 16."},
      {2, transfer(kFileToEngine, 17), "The threeway endpoint's engine has no operation 17."},
      {0, transfer(kAnswerToFile, 62), "The engine endpoint's engine has no operation 62."},
      {0, transfer(kFileToEngine, 0), "The engine endpoint's engine has no operation 0."},
  };
  for (int slot = 0; slot < kSlotCount; ++slot) ASSERT_EQ(start(slot).status, 200);
  for (const Case& c : cases) {
    std::uint32_t op;
    std::memcpy(&op, c.body.data(), 4);
    SCOPED_TRACE("slot " + std::to_string(c.slot) + ", op " + std::to_string(op));
    const Reply r = post(c.slot, c.body);
    ASSERT_EQ(r.status, 200);
    expect_endpoint_headers(r);
    const Answer a = decode(r);
    if (c.refusal.empty()) {
      EXPECT_EQ(a.code, op);
      EXPECT_EQ(a.bytes, c.body);
    } else {
      EXPECT_EQ(a.code, -1);
      EXPECT_EQ(a.text(), c.refusal);
    }
  }
  // Every engine stayed in step: none was handed a request it did not answer.
  for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(decode(post(slot, request(22))).code, 22);
}

// Every operation the table says carries a path has it checked, whatever the
// operation: one added later is held to the grants without a list here.
TEST_F(FakeEngine, EveryOperationThatCarriesAPathHasItChecked) {
  bridge->operations = engine::ops::kOperations;
  using engine::ops::PathField;
  int checked = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) ASSERT_EQ(start(slot).status, 200);
  for (const engine::ops::Operation& o : engine::ops::kOperations) {
    Bytes payload;
    switch (o.path) {
      case PathField::none:
        continue;
      case PathField::spot_flop_table:
        payload = test::text_bytes(R"({"players":2,"postflop":{"grain":"equity","flopTable":"/etc/passwd"}})");
        break;
      case PathField::flop_table:
        payload = test::text_bytes(R"({"name":"s","flopTable":"/etc/passwd"})");
        break;
      case PathField::folder:
        payload = test::text_bytes(R"({"path":"/etc"})");
        break;
      case PathField::file:
        payload = test::text_bytes(R"({"path":"/etc/passwd","offset":0})");
        break;
      case PathField::save_target:
        payload = test::save_to("/etc/quorvanta.plosolve");
        break;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if ((o.endpoints & (1u << slot)) == 0) continue;
      SCOPED_TRACE(std::string(o.name) + " on slot " + std::to_string(slot));
      const Answer a = decode(post(slot, request(o.op, 0, payload)));
      EXPECT_EQ(a.code, -1);
      EXPECT_EQ(a.text(), "That file was not chosen here.");
      ++checked;
    }
  }
  EXPECT_GE(checked, 7);
}

TEST_F(FakeEngine, BrokenExchangesAnswer503AndTheEngineIsReaped) {
  for (std::uint32_t op : {kDieMidAnswer, kShortAnswer, kExitSilently}) {
    ASSERT_EQ(start(1).status, 200);
    const int pid = engine_pid(*bridge, 1);
    const Reply r = post(1, request(op));
    EXPECT_EQ(r.status, 503) << op;
    EXPECT_TRUE(r.body.empty());
    expect_endpoint_headers(r);
    EXPECT_TRUE(reaped(pid)) << op;
    EXPECT_EQ(post(1, request(22)).status, 503) << op;
  }
}

TEST_F(FakeEngine, EnginesInheritOnlyStandardInputOutputAndError) {
  ASSERT_EQ(start(0).status, 200);
  ASSERT_EQ(start(1).status, 200);
  for (int slot : {0, 1}) {
    // Once it has answered, the engine's own start-up (the sanitizers'
    // runtime reads files then) is over.
    ASSERT_EQ(post(slot, request(1)).status, 200);
    std::map<std::string, std::string> fds;  // descriptor -> what it refers to
    const std::string dir = "/proc/" + std::to_string(engine_pid(*bridge, slot)) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      fds[entry.path().filename()] = std::filesystem::read_symlink(entry.path());
    ASSERT_EQ(fds.size(), 3u) << "slot " << slot << ": " << testing::PrintToString(fds);
    EXPECT_TRUE(fds["0"].starts_with("pipe:")) << fds["0"];
    EXPECT_TRUE(fds["1"].starts_with("pipe:")) << fds["1"];
    EXPECT_TRUE(fds.contains("2"));
  }
}

struct SleepReport {
  int status;
  std::int64_t code;  // 1 when another request arrived while this one was in flight
  std::uint64_t read_ns, done_ns;
};

SleepReport sleep_on(Bridge& bridge, int slot, std::uint32_t ms) {
  const Reply r = handle_request(bridge, slot, "POST", request(kSleep, 0, u32(ms)));
  SleepReport s{r.status, -1, 0, 0};
  if (r.status != 200) return s;
  const Answer a = decode(r);
  s.code = a.code;
  std::memcpy(&s.read_ns, a.bytes.data(), 8);
  std::memcpy(&s.done_ns, a.bytes.data() + 8, 8);
  return s;
}

TEST_F(FakeEngine, OneSlotServesOneRequestAtATimeWhileOtherSlotsGoOn) {
  ASSERT_EQ(start(0).status, 200);
  ASSERT_EQ(start(1).status, 200);
  // Slot 0's requests are long and the other slot's is sent once slot 0 is
  // busy, so a loaded machine's late thread start does not decide the order.
  // The other slot's request must also reach its engine before slot 0's first
  // ends: a test thread starved past that tries again with longer requests, so
  // only a bridge that makes it wait fails every time.
  SleepReport ra{}, rb{}, rc{};
  for (const std::uint32_t ms : {2000u, 6000u, 20000u}) {
    auto a = std::async(std::launch::async, [&] { return sleep_on(*bridge, 0, ms); });
    auto b = std::async(std::launch::async, [&] { return sleep_on(*bridge, 0, ms); });
    ASSERT_TRUE(eventually([&] {
      std::unique_lock probe(bridge->slots[0].lock, std::try_to_lock);
      return !probe.owns_lock();
    }));
    auto c = std::async(std::launch::async, [&] { return sleep_on(*bridge, 1, 100); });
    ra = a.get(), rb = b.get(), rc = c.get();
    if (rc.read_ns < std::min(ra.done_ns, rb.done_ns)) break;
  }
  for (const SleepReport& r : {ra, rb, rc}) ASSERT_EQ(r.status, 200);
  // The fake engine saw no bytes of the second request before it answered
  // the first: the bridge wrote it only after reading that answer.
  EXPECT_EQ(ra.code, 0);
  EXPECT_EQ(rb.code, 0);
  const SleepReport& first = ra.read_ns < rb.read_ns ? ra : rb;
  const SleepReport& second = ra.read_ns < rb.read_ns ? rb : ra;
  EXPECT_GE(second.read_ns, first.done_ns);
  // The other slot's request, sent while slot 0 was busy, waited for neither
  // of slot 0's requests. (Whether it began before slot 0's engine had read
  // its first request is up to the scheduler on a loaded machine.)
  EXPECT_LT(rc.read_ns, first.done_ns);
  EXPECT_LT(rc.done_ns, second.read_ns);
}

TEST_F(FakeEngine, ARequestWaitingOnTheThreeWaySlotTellsItsEngine) {
  constexpr std::uint32_t kUrgentCount = 907;
  // Only the three-way engine ends a slice early; the other slots' engines are not disturbed.
  for (const int slot : {kThreeWaySlot, 0}) {
    ASSERT_EQ(start(slot).status, 200);
    EXPECT_EQ(decode(post(slot, request(kUrgentCount))).code, 0) << "no request waited yet";
    // The counting request must reach the bridge while the slot is still busy.
    // A starved test thread may come only after the sleep ended, and then rightly
    // sends no signal: the three-way slot tries again with a longer sleep.
    std::int64_t counted = 0;
    for (const std::uint32_t ms : {1000u, 5000u, 20000u}) {
      auto busy = std::async(std::launch::async, [&] { return sleep_on(*bridge, slot, ms); });
      ASSERT_TRUE(slot_busy_or_done(slot, busy));
      counted = decode(post(slot, request(kUrgentCount))).code;
      EXPECT_EQ(busy.get().status, 200);
      if (counted != 0 || slot != kThreeWaySlot) break;
    }
    EXPECT_EQ(counted, slot == kThreeWaySlot ? 1 : 0) << "slot " << slot;
  }
}

// The three-way engine writes a save to a path and reads an open from one
// itself; asked with the page's transfer id, its progress notes become that
// transfer's progress while it runs, and only its answer reaches the page.
TEST_F(FakeEngine, AThreeWaySaveOrOpenWithATransferIdShowsTheEnginesNotesAsItsProgress) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bridge-noted-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  const std::string target = (root / "three.plosolve").string();
  { std::ofstream(target) << "PLOSAVE1"; }
  grant_file(bridge->host.grants, target);
  struct Case {
    const char* what;
    std::uint32_t op;
    Bytes payload;
    std::uint64_t first_done;
    std::string answer;
  };
  const Case cases[] = {
      {"a save", 96, test::save_to(target), 400, R"({"bytes":1000})"},
      {"an open", 97, test::text_bytes(R"({"path":")" + target + R"(","offset":8})"), 250, R"({"iteration":3})"},
  };
  ASSERT_EQ(start(kThreeWaySlot).status, 200);
  std::uint32_t id = 41;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(target + ".go");
    ++id;
    const auto progress = [&] { return decode(post(0, request(113, id))); };
    auto running = std::async(std::launch::async, [&] { return post(kThreeWaySlot, request(c.op, id, c.payload)); });
    Answer p{};
    ASSERT_TRUE(eventually([&] {
      p = progress();
      return p.bytes.size() >= 17 && p.bytes[16] == 1;
    }, 120s));
    std::uint64_t done = 0, total = 0;
    std::memcpy(&done, p.bytes.data(), 8);
    std::memcpy(&total, p.bytes.data() + 8, 8);
    EXPECT_EQ(done, c.first_done);
    EXPECT_EQ(total, 1000u);
    { std::ofstream(target + ".go") << "go"; }
    const Reply answered = running.get();
    EXPECT_EQ(answered.status, 200);
    const Answer a = decode(answered);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.text(), c.answer);
    EXPECT_EQ(progress().bytes.at(16), 0) << "the transfer ended with its answer";
    // Without an id the request is exchanged as any other (the stand-in echoes it).
    EXPECT_EQ(decode(post(kThreeWaySlot, request(c.op, 0, c.payload))).code, c.op);
  }
  std::filesystem::remove_all(root);
}

// An iterate request with a progress id in its payload: the engine's notes of
// the running iteration are its progress while it runs, on any endpoint's
// progress request, and the page gets only the answer. With an id of 0 it is
// exchanged as any other.
TEST_F(FakeEngine, AHeadsUpIterateWithAProgressIdShowsTheIterationsNotesAsItsProgress) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bridge-iterate-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  const std::string go = (root / "iteration").string();
  constexpr std::uint32_t kId = 52;
  const auto iterate = [&](std::uint32_t id) {
    Bytes payload = u32(1);
    const Bytes id_bytes = u32(id);
    payload.insert(payload.end(), id_bytes.begin(), id_bytes.end());
    payload.insert(payload.end(), go.begin(), go.end());
    return request(5, 1, payload);
  };
  const auto progress = [&](int slot) { return decode(post(slot, request(113, kId))); };
  ASSERT_EQ(start(0).status, 200);
  ASSERT_EQ(start(kThreeWaySlot).status, 200);

  auto iterating = std::async(std::launch::async, [&] { return post(0, iterate(kId)); });
  Answer p{};
  ASSERT_TRUE(eventually([&] {
    p = progress(1);
    return p.bytes.size() == 21 && p.bytes[16] == 1;
  }, 120s));
  std::uint64_t done = 0, total = 0;
  std::memcpy(&done, p.bytes.data(), 8);
  std::memcpy(&total, p.bytes.data() + 8, 8);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(total, 8u);
  { std::ofstream(go + ".go") << "go"; }
  const Reply answered = iterating.get();
  EXPECT_EQ(answered.status, 200);
  const Answer a = decode(answered);
  EXPECT_EQ(a.code, 1);
  EXPECT_TRUE(a.bytes.empty());
  EXPECT_EQ(progress(0).bytes.back(), 0) << "the progress ended with the answer";
  // The stand-in echoes a request it does not note.
  EXPECT_EQ(decode(post(0, iterate(0))).code, 5);
  EXPECT_EQ(decode(post(kThreeWaySlot, iterate(0))).code, 5);
  std::filesystem::remove_all(root);
}


Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Operation 110's payload: `inner`'s answer into a new kept file.
Bytes into_kept(const Bytes& inner) { return Bytes(inner) + Bytes{1} + u32(0); }

// Progress notes may come ahead of any answer, on any endpoint: they are read
// off before it, so the next request on that endpoint gets its own answer.
TEST_F(FakeEngine, NotesAheadOfAnAnswerLeaveEveryEndpointInStep) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bridge-in-step-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  const std::string target = (root / "three.plosolve").string();
  grant_file(bridge->host.grants, target);
  { std::ofstream(target + ".go") << "go"; }  // the stand-in's save then runs straight through
  const Bytes save = request(96, 41, test::save_to(target));
  struct Case {
    const char* what;
    Bytes body;
    std::int64_t code;  // -100: a kept file's id (1 or more)
  };
  const Case cases[] = {
      {"a three-way save with a transfer id", save, 0},
      {"the same save inside an answer to a kept file", request(110, 42, into_kept(save)), -100},
      {"notes ahead of any other answer", request(910, 0, u32(300)), 0},
  };
  const Bytes next = request(7, 3, u32(5));
  for (const int slot : {0, 1, kThreeWaySlot}) {
    ASSERT_EQ(start(slot).status, 200);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on slot " + std::to_string(slot));
      const Reply r = post(slot, c.body);
      ASSERT_EQ(r.status, 200);
      const Answer a = decode(r);
      if (c.code == -100) {
        EXPECT_GE(a.code, 1);
        post(0, request(115, static_cast<std::uint32_t>(a.code)));
      } else {
        EXPECT_EQ(a.code, c.code);
      }
      const Answer after = decode(post(slot, next));
      EXPECT_EQ(after.code, 7);
      EXPECT_EQ(after.bytes, next) << "the next answer is an earlier request's";
    }
  }
  std::filesystem::remove_all(root);
}

// A frame no engine sends ahead of its answer, or one nobody asked for, means
// the endpoint is out of step: the engine is ended and forgotten (503), so the
// page starts a new one, rather than every later answer being an earlier one's.
TEST_F(FakeEngine, AnUnexpectedFrameEndsTheEngine) {
  constexpr std::uint32_t kFrameAhead = 908, kAnswerTwice = 909;
  const auto frame_ahead = [](std::int64_t code, std::uint32_t n) {
    Bytes payload(8);
    std::memcpy(payload.data(), &code, 8);
    return request(kFrameAhead, 0, payload + u32(n));
  };
  struct Case {
    const char* what;
    Bytes body;
  };
  const Case ahead[] = {
      {"a frame of an unknown code", frame_ahead(-3, 0)},
      {"a note of the wrong size", frame_ahead(-2, 5)},
      {"a frame of an unknown code inside an answer to a kept file", request(110, 43, into_kept(frame_ahead(-7, 2)))},
  };
  for (const Case& c : ahead) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(start(0).status, 200);
    const int pid = engine_pid(*bridge, 0);
    EXPECT_EQ(post(0, c.body).status, 503);
    EXPECT_EQ(engine_pid(*bridge, 0), 0);
    EXPECT_TRUE(eventually([&] { return reaped(pid); }));
    EXPECT_EQ(post(0, request(7)).status, 503) << "the engine is forgotten until the page starts one";
  }

  // A second answer waits in the pipe: the next request finds it before it is written.
  ASSERT_EQ(start(1).status, 200);
  const int pid = engine_pid(*bridge, 1);
  const Reply first = post(1, request(kAnswerTwice));
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(decode(first).code, 0);
  ASSERT_TRUE(eventually([&] { return platform::readable_now(bridge->slots[1].engine->from_child); }));
  EXPECT_EQ(post(1, request(7)).status, 503);
  EXPECT_TRUE(eventually([&] { return reaped(pid); }));
  ASSERT_EQ(start(1).status, 200);
  EXPECT_EQ(decode(post(1, request(7))).code, 7) << "a new engine answers in step";
}

// The three-way engine's save writes a part file of the engine's own beside
// the target. While the save runs its folder is noted for the next start (a
// kill of this program leaves the note); when the engine dies mid-save the
// bridge sweeps the folder at once, and a save that ends leaves neither.
TEST_F(FakeEngine, AThreeWayEnginesOwnPartFileIsNotedWhileItSavesAndSweptWhenItDies) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("bridge-engine-part-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "solves");
  bridge->host.grants.data_folder = (root / "data").string();
  const fs::path notes = root / "data/unfinished-saves";
  const std::string target = (root / "solves/three.plosolve").string();
  grant_file(bridge->host.grants, target);
  { std::ofstream(root / "solves/three.plosolve.part") << "theirs"; }  // not one of ours
  const auto parts = [&] { return our_parts(root / "solves"); };
  const auto noted = [&] {
    std::vector<std::string> names;
    if (fs::exists(notes))
      for (const auto& e : fs::directory_iterator(notes)) names.push_back(e.path().filename());
    return names;
  };
  constexpr std::uint32_t kId = 42;
  const auto running = [&] {
    const Answer p = decode(post(0, request(113, kId)));
    return p.bytes.size() == 21 && p.bytes[16] == 1;
  };

  struct Case {
    const char* name;
    bool engine_dies;
  };
  for (const Case c : {Case{"the engine dies mid-save", true}, Case{"the save ends", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(start(kThreeWaySlot).status, 200);
    auto saving = std::async(std::launch::async, [&] { return post(kThreeWaySlot, request(96, kId, test::save_to(target))); });
    ASSERT_TRUE(eventually(running, 120s));
    ASSERT_EQ(parts().size(), 1u) << "the engine's part file";
    const std::vector<std::string> during = noted();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(fs::read_symlink(notes / during[0]), root / "solves");
    // A start meanwhile (another copy of the program) leaves a live save alone.
    EXPECT_EQ(sweep_noted_parts(bridge->host.grants), 0u);
    EXPECT_EQ(parts().size(), 1u);
    EXPECT_EQ(noted(), during);

    if (c.engine_dies) {
      ASSERT_EQ(::kill(engine_pid(*bridge, kThreeWaySlot), SIGKILL), 0);
      EXPECT_EQ(saving.get().status, 503);
      EXPECT_FALSE(fs::exists(target));
    } else {
      { std::ofstream(target + ".go") << "go"; }
      EXPECT_EQ(decode(saving.get()).code, 0);
      fs::remove(target + ".go");
    }
    EXPECT_EQ(parts(), std::vector<std::string>{});
    EXPECT_EQ(noted(), std::vector<std::string>{});
  }
  std::stringstream kept;
  kept << std::ifstream(root / "solves/three.plosolve.part").rdbuf();
  EXPECT_EQ(kept.str(), "theirs");
  std::stringstream saved;
  saved << std::ifstream(target).rdbuf();
  EXPECT_EQ(saved.str(), "part");
  fs::remove_all(root);
}

// The save's path is found where the engine will read it: in an engine's
// save request, sent alone or as the request an answer-to-file carries.
TEST(EngineSaveTarget, FindsTheSavesPathAloneOrCarried) {
  const auto carried = [](std::uint32_t op, const Bytes& payload, std::uint32_t n) {
    Bytes out = request(op, 0, payload);
    std::memcpy(out.data() + 8, &n, 4);
    out.push_back(0);  // destination: a path
    return out;
  };
  const Bytes save = test::save_to("/home/a/three.plosolve");
  struct Case {
    const char* name;
    std::uint32_t op;
    Bytes payload;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"a save", 96, save, "/home/a/three.plosolve"},
      {"a save inside an answer to file", 110, carried(96, save, static_cast<std::uint32_t>(save.size())),
       "/home/a/three.plosolve"},
      {"another request inside", 110, carried(97, save, static_cast<std::uint32_t>(save.size())), std::nullopt},
      {"a carried length past the end", 110, carried(96, save, 1'000'000), std::nullopt},
      {"an open", 97, save, std::nullopt},
      {"a save too short for its path", 96, Bytes{9, 0, 0, 0, 'x'}, std::nullopt},
      {"an answer to file too short", 110, Bytes{96, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> got = engine_save_target(c.op, c.payload);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.target) << c.name;
  }
}

// Both programs killed mid-save: the engine's part file, no longer held, is
// removed by the next start's sweep through the bridge's note.
TEST(EngineSaveNote, AKillOfBothProgramsLeavesANoteTheNextStartSweeps) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("bridge-killed-save-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "solves");
  Grants grants;
  grants.data_folder = (root / "data").string();
  const std::string target = (root / "solves/three.plosolve").string();
  grant_file(grants, target);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The bridge's note and the engine's part file, then a kill -9 of both.
    const EngineSaveNote note(grants, target);
    const int folder = ::open((root / "solves").c_str(), O_RDONLY | O_DIRECTORY);
    const engine::platform::PartFile part = engine::platform::create_part_file(folder, "three.plosolve", 0644);
    ::_exit(note.name().empty() || part.fd < 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(our_parts(root / "solves").size(), 1u);
  ASSERT_EQ(std::distance(fs::directory_iterator(root / "data/unfinished-saves"), fs::directory_iterator()), 1);
  EXPECT_EQ(sweep_noted_parts(grants), 1u);
  EXPECT_EQ(our_parts(root / "solves"), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(root / "data/unfinished-saves"));
  fs::remove_all(root);
}

TEST_F(FakeEngine, OptionsAndHostServicesDoNotWaitForABusySlot) {
  ASSERT_EQ(start(0).status, 200);
  // Answered while the exchange is still in flight. A test thread starved past
  // the sleep cannot tell that from having waited for it, so it tries again
  // with a longer sleep; a bridge that waits fails every time.
  bool in_flight = false;
  for (const std::uint32_t ms : {1500u, 5000u, 20000u}) {
    auto busy = std::async(std::launch::async, [&] { return sleep_on(*bridge, 0, ms); });
    ASSERT_TRUE(slot_busy_or_done(0, busy));
    EXPECT_EQ(handle_request(*bridge, 0, "OPTIONS", Bytes{}).status, 200);
    EXPECT_EQ(post(0, request(65)).status, 200);
    // Still in flight: the exchange holds the slot's lock. (Its future alone
    // would not do: it is set a moment after the lock is let go.)
    {
      std::unique_lock probe(bridge->slots[0].lock, std::try_to_lock);
      in_flight = !probe.owns_lock();
    }
    EXPECT_EQ(busy.get().status, 200);
    if (in_flight) break;
  }
  EXPECT_TRUE(in_flight) << "both were answered only once the exchange had ended";
}

TEST_F(FakeEngine, StopEnginesDoesNotWaitForAnExchangeInFlight) {
  ASSERT_EQ(start(0).status, 200);
  ASSERT_EQ(start(2).status, 200);
  const int busy_pid = engine_pid(*bridge, 0);
  const int idle_pid = engine_pid(*bridge, 2);
  // An exchange that would last a minute.
  auto busy = std::async(std::launch::async, [&] { return sleep_on(*bridge, 0, 60000); });
  ASSERT_TRUE(eventually([&] {
    std::unique_lock probe(bridge->slots[0].lock, std::try_to_lock);
    return !probe.owns_lock();
  }));
  std::this_thread::sleep_for(50ms);  // let the request reach the engine

  stop_engines(*bridge);
  EXPECT_TRUE(reaped(idle_pid));
  ASSERT_EQ(busy.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(busy.get().status, 503);
  EXPECT_TRUE(eventually([&] { return reaped(busy_pid); }));
  for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(engine_pid(*bridge, slot), 0);
  EXPECT_EQ(start(0).status, 503) << "no engine starts after the exit hook";
}

TEST_F(FakeEngine, EndEnginesKillsABusyEngineAndLetsANewOneStart) {
  ASSERT_EQ(start(0).status, 200);
  const int busy_pid = engine_pid(*bridge, 0);
  auto busy = std::async(std::launch::async, [&] { return sleep_on(*bridge, 0, 60000); });
  ASSERT_TRUE(eventually([&] {
    std::unique_lock probe(bridge->slots[0].lock, std::try_to_lock);
    return !probe.owns_lock();
  }));
  std::this_thread::sleep_for(50ms);  // let the request reach the engine

  end_engines(*bridge);
  ASSERT_EQ(busy.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(busy.get().status, 503);
  EXPECT_TRUE(eventually([&] { return reaped(busy_pid); }));
  ASSERT_EQ(start(0).status, 200) << "a new page starts its engines again";
  EXPECT_NE(engine_pid(*bridge, 0), 0);
  EXPECT_NE(engine_pid(*bridge, 0), busy_pid);
}

// State letter of /proc/PID/stat, or 0 when the process is gone.
char process_state(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close + 2 < line.size() ? line[close + 2] : 0;
}

TEST(EngineLifetime, EnginesOutliveTheirRequestThreadButNotTheDesktopProcess) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t host = ::fork();
  if (host == 0) {
    ::dup2(out[1], 1);
    ::execl(QUORVANTA_BRIDGE_HOST_PATH, "quorvanta-bridge-host", QUORVANTA_FAKE_ENGINE_PATH,
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  std::vector<int> engines;
  std::istringstream pids(line);
  for (int pid; pids >> pid;) engines.push_back(pid);
  ASSERT_EQ(engines.size(), 3u) << "host printed: " << line;

  // Their request threads have ended; the engines must still run.
  std::this_thread::sleep_for(200ms);
  for (int pid : engines) {
    EXPECT_GT(pid, 0);
    const char state = process_state(pid);
    EXPECT_TRUE(state != 0 && state != 'Z') << pid << " state " << state;
  }

  ASSERT_EQ(::kill(host, SIGKILL), 0);
  ASSERT_EQ(::waitpid(host, nullptr, 0), host);
  for (int pid : engines) {
    EXPECT_TRUE(eventually(
        [&] {
          const char state = process_state(pid);
          return state == 0 || state == 'Z';
        },
        1000ms))
        << "engine " << pid << " outlived the killed desktop process";
  }
}

}  // namespace
}  // namespace desktop
