// Solves moved between an engine and files without the page, against the
// fake engine (which echoes a request, answers n pattern bytes on 904 and
// 906, refuses on 905, and dies mid-answer on 902).
#include "bridge/bridge.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/part_journal.h"
#include "fake_operations.h"
#include "path_requests.h"
#include "our_parts.h"
#include "platform/part_files.h"

namespace desktop {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

template <class T>
void put(Bytes& out, T v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}
void put_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

Bytes frame(std::uint32_t op, std::uint32_t arg, const Bytes& payload = {}) {
  Bytes body;
  put(body, op);
  put(body, arg);
  put(body, static_cast<std::uint32_t>(payload.size()));
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

Bytes pattern(std::uint32_t n) {
  Bytes b(n);
  for (std::uint32_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 251);
  return b;
}

Bytes u32s(std::initializer_list<std::uint32_t> values) {
  Bytes b;
  for (auto v : values) put(b, v);
  return b;
}

struct Answer {
  int status;
  std::int64_t code = 0;
  Bytes bytes;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
  std::uint64_t count() const {
    std::uint64_t v = 0;
    if (bytes.size() >= 8) std::memcpy(&v, bytes.data(), 8);
    return v;
  }
};

Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

class Transfer : public ::testing::Test {
 protected:
  std::unique_ptr<Bridge> bridge = std::make_unique<Bridge>();
  fs::path folder;

  void SetUp() override {
    char name[] = "/tmp/quorvanta-transfers-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder = name;
    bridge->files = EngineFiles{"", QUORVANTA_FAKE_ENGINE_PATH};
    bridge->operations = test::fake_engine_operations();
    bridge->transfers.kept_folder = (folder / "kept").string();
    ASSERT_EQ(handle_request(*bridge, 0, "POST", frame(0, 0)).status, 200);
  }
  void TearDown() override {
    stop_engines(*bridge);
    // Some of these tests close the bridge: the tests after them in this process save again.
    reopen_parts_after_close();
    fs::remove_all(folder);
  }

  Answer post(const Bytes& body, int slot = 0) {
    const Reply r = handle_request(*bridge, slot, "POST", body);
    Answer a{r.status, 0, {}};
    if (r.body.size() >= 12) {
      std::uint32_t n;
      std::memcpy(&a.code, r.body.data(), 8);
      std::memcpy(&n, r.body.data() + 8, 4);
      a.bytes.assign(r.body.begin() + 12, r.body.begin() + 12 + n);
    }
    return a;
  }

  std::string chosen(const char* name) {
    const std::string path = (folder / name).string();
    grant_file(bridge->host.grants, path);
    return path;
  }

  // Operation 110: the engine's answer to `request`, after `header`, into a path (or a kept file).
  Answer to_file(const Bytes& request, const std::string& path, std::string_view header = "HEAD",
                 std::uint32_t transfer = 0, std::uint8_t kind = 0, int slot = 0) {
    Bytes p = request;
    p.push_back(kind);
    put(p, static_cast<std::uint32_t>(header.size()));
    put_text(p, header);
    put_text(p, path);
    return post(frame(kAnswerToFile, transfer, p), slot);
  }
  Answer to_kept(const Bytes& request) { return to_file(request, "", "", 0, 1); }

  // Operation 111: the file from `offset` as the payload of (op, arg).
  Answer from_path(std::uint32_t op, const std::string& path, std::uint64_t offset) {
    Bytes p = u32s({op, 5});
    p.push_back(0);
    put(p, offset);
    put_text(p, path);
    return post(frame(kFileToEngine, 0, p));
  }
  Answer from_kept(std::uint32_t op, std::uint32_t id) {
    Bytes p = u32s({op, 5});
    p.push_back(1);
    put(p, std::uint64_t{0});
    put(p, id);
    return post(frame(kFileToEngine, 0, p));
  }

  // The engine still answers in step: an echo of a fresh request.
  void expect_in_step() {
    const Answer echo = post(frame(43, 3, u32s({77})));
    EXPECT_EQ(echo.code, 43);
    EXPECT_EQ(echo.bytes, frame(43, 3, u32s({77})));
  }
};

TEST_F(Transfer, AnAnswerIsSavedAfterItsHeaderInPiecesAndReplacesTheOldFileWhole) {
  const std::string path = chosen("spot.plosolve");
  write_bytes(path, Bytes(3, 9));
  // More than two 4 MiB pieces.
  const std::uint32_t n = 9'000'001;
  const Answer a = to_file(frame(904, 0, u32s({n})), path);
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.code, 0) << a.text();
  EXPECT_EQ(a.count(), n);
  Bytes want = {'H', 'E', 'A', 'D'};
  const Bytes body = pattern(n);
  want.insert(want.end(), body.begin(), body.end());
  EXPECT_EQ(file_bytes(path), want);
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  expect_in_step();
}

TEST_F(Transfer, RefusalsLeaveTheOldFileAndTheEngineInStep) {
  const std::string path = chosen("spot.plosolve");
  const Bytes old = {1, 2, 3};
  struct Case {
    const char* what;
    std::string path;
    Bytes request;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"the engine refuses", path, frame(905, 0), "Refused here."},
      {"a path no dialog chose", (folder / "other.plosolve").string(), frame(904, 0, u32s({10})),
       std::string(kNotChosen)},
      {"a request cut short", path, Bytes{1, 2, 3}, "the request is too short"},
  };
  for (const Case& c : cases) {
    write_bytes(path, old);
    const Answer a = to_file(c.request, c.path);
    EXPECT_EQ(a.status, 200) << c.what;
    EXPECT_EQ(a.code, -1) << c.what;
    EXPECT_EQ(a.text(), c.sentence) << c.what;
    EXPECT_EQ(file_bytes(path), old) << c.what;
    EXPECT_EQ(our_parts(folder), std::vector<std::string>{}) << c.what;
    EXPECT_FALSE(fs::exists(folder / "other.plosolve")) << c.what;
    expect_in_step();
  }
}

TEST_F(Transfer, ACancelledSaveLeavesTheOldFileWholeAndTheEngineInStep) {
  const std::string path = chosen("spot.plosolve");
  const Bytes old = {4, 5, 6};
  write_bytes(path, old);
  // The cancel arrives before the transfer starts, as a click can.
  EXPECT_EQ(post(frame(kCancelTransfer, 41)).code, 0);
  const Answer a = to_file(frame(904, 0, u32s({5'000'000})), path, "HEAD", 41);
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text(), kCancelled);
  EXPECT_EQ(file_bytes(path), old);
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  expect_in_step();
}

TEST_F(Transfer, ProgressIsSeenWhileTheAnswerStreamsAndACancelThenStopsIt) {
  const std::string path = chosen("spot.plosolve");
  const std::uint32_t n = 2'000'000;
  // Halfway, the fake engine pauses: the progress shows the total and part of
  // it. A starved test thread can miss a short pause and find the save done;
  // it then tries again with a longer one, so only a save whose progress is
  // never seen mid-answer fails.
  std::uint32_t id = 42;
  std::future<Answer> saving;
  std::uint64_t done = 0, total = 0;
  std::uint8_t running = 0;
  for (const std::uint32_t pause_ms : {400u, 3000u, 15000u}) {
    write_bytes(path, Bytes{7});
    ++id;
    saving = std::async(std::launch::async, [&, id, pause_ms] {
      return to_file(frame(906, 0, u32s({n, pause_ms})), path, "HEAD", id);
    });
    running = 0;
    while (saving.wait_for(0s) != std::future_status::ready) {
      const Answer p = post(frame(kTransferProgress, id), 1);
      ASSERT_EQ(p.bytes.size(), 21u);
      std::memcpy(&done, p.bytes.data(), 8);
      std::memcpy(&total, p.bytes.data() + 8, 8);
      running = p.bytes[16];
      if (running && done > 0) break;
      std::this_thread::sleep_for(2ms);
    }
    if (running && done > 0) break;
    saving.get();
  }
  ASSERT_TRUE(saving.valid()) << "no progress was seen while the answer streamed";
  EXPECT_EQ(running, 1);
  EXPECT_EQ(total, n);
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, n);
  post(frame(kCancelTransfer, id), 2);
  const Answer a = saving.get();
  EXPECT_EQ(a.text(), kCancelled);
  EXPECT_EQ(file_bytes(path), Bytes{7});
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  const Answer after = post(frame(kTransferProgress, id), 1);
  EXPECT_EQ(after.bytes[16], 0) << "a finished transfer is no longer running";
  expect_in_step();
}

TEST_F(Transfer, ASaveIsReportedRunningOnlyOnceItsSizeIsKnown) {
  // The engine takes its time before it answers (a large snapshot is sized, then
  // made): meanwhile the transfer is not reported running, so the page's first
  // word of it carries the total.
  const std::string path = chosen("spot.plosolve");
  write_bytes(path, Bytes{9});
  auto saving = std::async(std::launch::async, [&] { return to_file(frame(900, 0, u32s({300})), path, "HEAD", 43); });
  int unsized = 0, seen = 0;
  while (saving.wait_for(2ms) != std::future_status::ready) {
    const Answer p = post(frame(kTransferProgress, 43), 1);
    ASSERT_EQ(p.bytes.size(), 21u);
    std::uint64_t total = 0;
    std::memcpy(&total, p.bytes.data() + 8, 8);
    seen += 1;
    if (p.bytes[16] == 1 && total == 0) unsized += 1;
  }
  EXPECT_EQ(saving.get().code, 0);
  EXPECT_GT(seen, 0);
  EXPECT_EQ(unsized, 0) << "of " << seen << " progress answers";
  expect_in_step();
}

TEST_F(Transfer, AnEngineThatDiesMidAnswerLeavesTheOldFileAndAnswers503) {
  const std::string path = chosen("spot.plosolve");
  write_bytes(path, Bytes{8});
  const Answer a = to_file(frame(902, 0), path);
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(file_bytes(path), Bytes{8});
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  EXPECT_EQ(engine_pid(*bridge, 0), 0);
}

// The program is killed while a save streams into its part file: the target
// is byte for byte what it was.
// A save killed with the program leaves the old file whole and its own part
// file, which the next save in that folder removes; another program's file
// named like one stays.
TEST_F(Transfer, AKillNineDuringASaveLeavesTheOldFileWholeAndTheNextSaveRemovesItsPart) {
  const std::string path = chosen("spot.plosolve");
  Bytes old = pattern(100'000);
  std::reverse(old.begin(), old.end());
  write_bytes(path, old);
  bridge->host.grants.data_folder = (folder / "data").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent's engine, through the copied bridge: its answer pauses after 5 MB.
    to_file(frame(906, 0, u32s({10'000'000, 20'000})), path);
    ::_exit(0);
  }
  const auto until = std::chrono::steady_clock::now() + 20s;
  std::error_code ec;
  const auto part_size = [&] {
    const std::vector<std::string> parts = our_parts(folder);
    return parts.size() == 1 ? fs::file_size(folder / parts[0], ec) : 0;
  };
  while (std::chrono::steady_clock::now() < until && part_size() <= 4'000'000)
    std::this_thread::sleep_for(2ms);
  EXPECT_GT(part_size(), 4'000'000u) << "the save was under way";
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(file_bytes(path), old);
  ASSERT_EQ(our_parts(folder).size(), 1u);
  EXPECT_TRUE(our_parts(folder)[0].starts_with("spot.plosolve.")) << our_parts(folder)[0];
  EXPECT_TRUE(fs::is_symlink(folder / "data/unfinished-saves" / our_parts(folder)[0])) << "noted for the next start";

  const Bytes theirs = {'t'};
  write_bytes(folder / "spot.plosolve.0123456789abcdef.part", theirs);
  write_bytes(folder / "spot.plosolve.part", theirs);
  // The next save, on an engine the killed one's answer does not hold up.
  ASSERT_EQ(post(frame(0, 0), 1).status, 200);
  const std::string next = chosen("next.plosolve");
  const Answer saved = to_file(frame(904, 0, u32s({1'000})), next, "HEAD", 0, 0, 1);
  EXPECT_EQ(saved.code, 0) << saved.text();
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  EXPECT_EQ(file_bytes(folder / "spot.plosolve.0123456789abcdef.part"), theirs);
  EXPECT_EQ(file_bytes(folder / "spot.plosolve.part"), theirs);
  EXPECT_EQ(file_bytes(path), old);
  // The next start finds the killed save's note with nothing left to remove.
  EXPECT_EQ(sweep_noted_parts(bridge->host.grants), 1u);
  EXPECT_TRUE(fs::is_empty(folder / "data/unfinished-saves"));
}

// The window closes while a save streams into its part file and while a
// file the page writes in pieces waits for its next piece: once the close's
// wait is over neither part file is left, and both targets are what they were.
TEST_F(Transfer, ACloseDuringSavesLeavesNoPartFile) {
  const std::string path = chosen("spot.plosolve");
  const std::string pieces = chosen("pieces.plosolve");
  write_bytes(path, Bytes{5});
  write_bytes(pieces, Bytes{6});
  Bytes first_piece{1};
  put(first_piece, static_cast<std::uint32_t>(pieces.size()));
  put_text(first_piece, pieces);
  put_text(first_piece, "first");
  ASSERT_EQ(post(frame(engine::ops::desktop::kWriteFile, 0, first_piece), 1).code, 0);
  // Its answer pauses after 5 MB for longer than any close waits.
  auto saving = std::async(std::launch::async,
                           [&] { return to_file(frame(906, 0, u32s({10'000'000, 600'000})), path); });
  const auto until = std::chrono::steady_clock::now() + 60s;
  std::error_code ec;
  const auto streamed = [&] {
    for (const std::string& part : our_parts(folder))
      if (part.starts_with("spot.plosolve.") && fs::file_size(folder / part, ec) > 4'000'000) return true;
    return false;
  };
  while (std::chrono::steady_clock::now() < until && !streamed()) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(streamed()) << "the save was under way";
  ASSERT_EQ(our_parts(folder).size(), 2u);

  stop_engines(*bridge);
  EXPECT_TRUE(finish_saves(*bridge, 60s));
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  EXPECT_EQ(file_bytes(path), Bytes{5});
  EXPECT_EQ(file_bytes(pieces), Bytes{6});
  EXPECT_EQ(saving.get().status, 503);
}

// A save whose thread cannot end in time (stuck on a disk that takes
// seconds to sync, here an engine that pauses mid-answer and is not killed):
// once the close's bound has passed the close removes the part file and its
// note itself, and the target stays as it was.
TEST_F(Transfer, ACloseRemovesThePartFileOfASaveThatOutlastsItsWait) {
  bridge->host.grants.data_folder = (folder / "data").string();
  const std::string path = chosen("spot.plosolve");
  write_bytes(path, Bytes{5});
  auto saving = std::async(std::launch::async,
                           [&] { return to_file(frame(906, 0, u32s({10'000'000, 20'000})), path); });
  const auto until = std::chrono::steady_clock::now() + 60s;
  std::error_code ec;
  const auto streamed = [&] {
    for (const std::string& part : our_parts(folder))
      if (fs::file_size(folder / part, ec) > 4'000'000) return true;
    return false;
  };
  while (std::chrono::steady_clock::now() < until && !streamed()) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(streamed()) << "the save was under way";
  ASSERT_EQ(fs::directory_iterator(folder / "data/unfinished-saves")->path().filename(), our_parts(folder)[0]);

  EXPECT_TRUE(finish_saves(*bridge, 50ms));
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(folder / "data/unfinished-saves"));
  EXPECT_EQ(file_bytes(path), Bytes{5});
  // The save's thread, let go, finds its part file gone and leaves the target be.
  stop_engines(*bridge);
  EXPECT_EQ(saving.get().status, 503);
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  EXPECT_EQ(file_bytes(path), Bytes{5});
}

// A save that begins once a close is waiting for the saves in flight would
// leave its part file behind the ended program: refused before anything is
// written, with no part file, no note, and the targets as they were.
TEST_F(Transfer, ASaveBegunOnceACloseHasBegunIsRefusedAndLeavesNothing) {
  bridge->host.grants.data_folder = (folder / "data").string();
  const std::string path = chosen("spot.plosolve");
  const std::string pieces = chosen("pieces.plosolve");
  write_bytes(path, Bytes{5});
  write_bytes(pieces, Bytes{6});
  EXPECT_TRUE(finish_saves(*bridge, 0ms));

  const Answer saved = to_file(frame(904, 0, u32s({1'000})), path);
  EXPECT_EQ(saved.text(), kClosing);
  for (const std::uint8_t flags : {1, 3}) {  // a first piece, and a whole file in one piece
    Bytes piece{flags};
    put(piece, static_cast<std::uint32_t>(pieces.size()));
    put_text(piece, pieces);
    put_text(piece, "new");
    EXPECT_EQ(post(frame(engine::ops::desktop::kWriteFile, 0, piece), 1).text(), kClosing) << int{flags};
  }
  EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
  EXPECT_TRUE(!fs::exists(folder / "data/unfinished-saves") || fs::is_empty(folder / "data/unfinished-saves"));
  EXPECT_EQ(file_bytes(path), Bytes{5});
  EXPECT_EQ(file_bytes(pieces), Bytes{6});
}

TEST_F(Transfer, AFileFromItsOffsetBecomesTheRequestsPayload) {
  const std::string path = chosen("spot.plosolve");
  const Bytes body = pattern(5'000'000);
  Bytes file = {'H', 'E', 'A', 'D'};
  file.insert(file.end(), body.begin(), body.end());
  write_bytes(path, file);
  const Answer a = from_path(17, path, 4);
  EXPECT_EQ(a.code, 17);
  EXPECT_EQ(a.bytes, frame(17, 5, body));
  expect_in_step();

  const Answer beyond = from_path(17, path, file.size() + 1);
  EXPECT_EQ(beyond.text(), "The saved solve is cut short.");
  const Answer folder_itself = from_path(17, chosen(""), 0);
  EXPECT_EQ(folder_itself.code, -1);
  const Answer unchosen = from_path(17, (folder / "x").string(), 0);
  EXPECT_EQ(unchosen.text(), kNotChosen);
  expect_in_step();
}

// A request sent through operation 110 names its path past the page as
// surely as one sent on the endpoint: the same check refuses it with the
// same sentence before the engine sees it (the fake engine would echo it)
// and before the destination is touched. Operation 111 takes its payload
// from a file the bridge does not read, so a request that carries a path is
// never sent through it, whatever path the file names.
TEST_F(Transfer, PathsInRequestsSentThroughTransfersAreCheckedAsOnTheEndpoint) {
  const std::string out = chosen("out.plosolve");
  const std::string mine = chosen("mine.plosolve");
  const std::string source = chosen("request.bin");
  const std::string other = (folder / "other.plosolve").string();
  const std::string chosen_folder = (folder / "chosen").string();
  const std::string made = (folder / "outside" / "made").string();
  fs::create_directories(chosen_folder);
  grant_folder(bridge->host.grants, chosen_folder);
  fs::create_directories(folder / "data" / "solves");
  bridge->host.grants.data_folder = (folder / "data").string();

  const std::string nul(1, '\0');
  const std::vector<test::PathCase> cases = {
      {40, test::text_bytes(R"({"postflop":{"flopTable":")" + mine + R"("}})"), true},
      {41, test::text_bytes(R"({"postflop":{"flopTable":")" + other + R"("}})"), false},
      {41, test::text_bytes(R"({"postflop":[true,[],[],4,0.15,"equity",")" + other + R"("]})"), false},
      {96, test::save_to(mine), true},
      {96, test::save_to((folder / "data" / "solves" / "kept.plosolve").string()), true},
      {96, test::save_to(other), false},
      {96, test::save_to(chosen_folder + "/x.plosolve"), false},
      {96, test::save_to(mine + nul + ".plosolve"), false},
      {97, test::text_bytes(R"({"path":")" + mine + R"(","offset":0})"), true},
      {97, test::text_bytes(R"({"path":")" + other + R"(","offset":0})"), false},
      {97, test::text_bytes(R"([")" + other + R"(",0])"), false},
      {97, test::text_bytes(R"({"path":")" + mine + R"(","path":")" + other + R"(","offset":0})"), false},
      {97, test::text_bytes(R"({"path":)"), false},  // unreadable: the reader's sentence
      {98, test::text_bytes(R"({"path":")" + mine + R"(","offset":3})"), true},
      {98, test::text_bytes(R"({"path":")" + other + R"(","offset":3})"), false},
      {52, test::text_bytes(R"({"path":")" + chosen_folder + R"("})"), true},
      {52, test::text_bytes(R"({"path":")" + made + R"("})"), false},
      {52, test::text_bytes(R"({"path":")" + chosen_folder + R"(\u0000/x"})"), false},
  };
  const Bytes old = {1, 2, 3};
  for (const test::PathCase& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + ": " + std::string(c.payload.begin(), c.payload.end()));
    const Bytes request = frame(c.op, 0, c.payload);
    const Answer direct = post(request);
    write_bytes(out, old);
    const Answer through = to_file(request, out);
    ASSERT_EQ(through.status, 200);
    if (c.passes) {
      EXPECT_EQ(direct.code, c.op);
      EXPECT_EQ(through.code, 0) << through.text();
      Bytes want = {'H', 'E', 'A', 'D'};
      want.insert(want.end(), request.begin(), request.end());
      EXPECT_EQ(file_bytes(out), want) << "the engine's echo, after the header";
    } else {
      EXPECT_EQ(direct.code, -1);
      EXPECT_EQ(through.code, -1);
      EXPECT_EQ(through.text(), direct.text());
      EXPECT_TRUE(direct.text() == kNotChosen || direct.text().starts_with("The request could not be read: "))
          << direct.text();
      EXPECT_EQ(file_bytes(out), old);
      EXPECT_EQ(our_parts(folder), std::vector<std::string>{});
    }

    write_bytes(source, c.payload);
    const Answer from = from_path(c.op, source, 0);
    EXPECT_EQ(from.code, -1);
    EXPECT_EQ(from.text(), kNotChosen);
    expect_in_step();
  }
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(folder / "outside"));

  // The destination of 110 and the source of 111 answer as the endpoint's
  // 96 and 97 do for a path outside the grants.
  const Answer direct_save = post(frame(96, 0, test::save_to(other)));
  const Answer saved_outside = to_file(frame(43, 0), other);
  EXPECT_EQ(saved_outside.code, -1);
  EXPECT_EQ(saved_outside.text(), direct_save.text());
  EXPECT_FALSE(fs::exists(other));
  const Answer read_outside = from_path(17, other, 0);
  EXPECT_EQ(read_outside.code, -1);
  EXPECT_EQ(read_outside.text(), direct_save.text());
  // A request without a path passes through 111 from a chosen file.
  write_bytes(source, test::text_bytes("payload"));
  const Answer plain = from_path(17, source, 0);
  EXPECT_EQ(plain.code, 17);
  EXPECT_EQ(plain.bytes, frame(17, 5, test::text_bytes("payload")));
  expect_in_step();
}

TEST_F(Transfer, AKeptAnswerGoesBackIntoTheEngineUntilItIsDropped) {
  const Answer kept = to_kept(frame(904, 0, u32s({6'000'000})));
  ASSERT_EQ(kept.status, 200);
  ASSERT_GT(kept.code, 0) << kept.text();
  EXPECT_EQ(kept.count(), 6'000'000u);
  const auto id = static_cast<std::uint32_t>(kept.code);
  // Kept files are unlinked: nothing of them is left in the folder.
  EXPECT_TRUE(!fs::exists(folder / "kept") || fs::is_empty(folder / "kept"));
  for (int again = 0; again < 2; ++again) {
    const Answer back = from_kept(17, id);
    EXPECT_EQ(back.code, 17);
    EXPECT_EQ(back.bytes, frame(17, 5, pattern(6'000'000)));
  }
  EXPECT_EQ(post(frame(kDropKept, id)).code, 0);
  EXPECT_EQ(from_kept(17, id).text(), "The kept solve is no longer there.");
  expect_in_step();
}

// A solve kept and taken back moves twice under one transfer id: the progress
// says which move it is, so the page draws one bar that only grows.
TEST_F(Transfer, MovesUnderOneIdAreCountedAsItsParts) {
  const auto part_of = [&](std::uint32_t id) {
    const Answer p = post(frame(kTransferProgress, id), 1);
    std::uint32_t part = 0;
    if (p.bytes.size() >= 21) std::memcpy(&part, p.bytes.data() + 17, 4);
    return part;
  };
  constexpr std::uint32_t kId = 77, kOther = 78;
  EXPECT_EQ(part_of(kId), 1u) << "an id nothing moved under yet";
  const Answer kept = to_file(frame(904, 0, u32s({1000})), "", "", kId, 1);
  ASSERT_GT(kept.code, 0) << kept.text();
  EXPECT_EQ(part_of(kId), 1u);
  Bytes p = u32s({17, 5});
  p.push_back(1);
  put(p, std::uint64_t{0});
  put(p, static_cast<std::uint32_t>(kept.code));
  EXPECT_EQ(post(frame(kFileToEngine, kId, p)).code, 17);
  EXPECT_EQ(part_of(kId), 2u);
  EXPECT_EQ(post(frame(kFileToEngine, kOther, p)).code, 17);
  EXPECT_EQ(part_of(kOther), 1u) << "another id counts its own moves";
  EXPECT_EQ(part_of(kId), 2u);
  expect_in_step();
}

TEST_F(Transfer, ReadingAheadCountsTheBytesAfterTheOffsetAndCanBeCancelled) {
  const std::string path = chosen("spot.plosolve");
  write_bytes(path, pattern(1000));
  Bytes p;
  put(p, std::uint64_t{10});
  put_text(p, path);
  const Answer read = post(frame(kReadAhead, 0, p));
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(read.count(), 990u);
  post(frame(kCancelTransfer, 43));
  EXPECT_EQ(post(frame(kReadAhead, 43, p)).text(), kCancelled);
  Bytes far;
  put(far, std::uint64_t{2000});
  put_text(far, path);
  EXPECT_EQ(post(frame(kReadAhead, 0, far)).text(), "The saved solve is cut short.");
}

}  // namespace
}  // namespace desktop
