// The update check and install against a loopback HTTPS server, with a
// certificate, keys and packages made at test time (make_fixtures.sh).

#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/host_services.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string base64_of_file(const fs::path& p) {
  const std::string raw = contents(p);
  // The encoded length counts a closing NUL, which pop_back drops: 3 raw bytes ask for 5
  // characters and leave 4.
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                    raw.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

struct Answer {
  std::int64_t code;
  std::string text;
};

// Runs one operation with an empty request and splits the body: 8 bytes of code, 4 bytes passed
// over here, then the text. A body shorter than 12 bytes would make the unsigned subtraction wrap.
Answer call(HostServices& host, std::uint32_t op) {
  const std::vector<std::uint8_t> body = host_service(host, op, {});
  Answer a;
  std::memcpy(&a.code, body.data(), 8);
  a.text.assign(reinterpret_cast<const char*>(body.data()) + 12, body.size() - 12);
  return a;
}

// One server process and one fixture folder serve the whole suite, while each test gets a fresh
// install root and host. The server is given the fixture folder, so a file that publish writes
// there can be fetched at once under `base`.
class UpdateServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    char tmpl[] = "/tmp/quorvanta-update-XXXXXX";
    fixtures = ::mkdtemp(tmpl);
    const std::string make = std::string(QUORVANTA_UPDATE_TESTS) + "/make_fixtures.sh " + fixtures.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << "making the fixtures failed";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The child becomes the server, with its standard output on the pipe; the first line it prints
    // is the port that goes into `base`.
    server = ::fork();
    if (server == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      const std::string script = std::string(QUORVANTA_UPDATE_TESTS) + "/https_server.py";
      const std::string folder = fixtures.string();
      ::execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(),
              (folder + "/tls.crt").c_str(), (folder + "/tls.key").c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The whole line; the pipe stays open while the server runs, so it can
    // never fail on a write to it.
    server_output = out[0];
    // Read byte by byte up to the newline. With the parent's write end closed, a server that dies
    // early ends the stream, so the loop stops and the empty line fails the assertion instead of
    // hanging.
    std::string line;
    char c;
    while (::read(server_output, &c, 1) == 1 && c != '\n') line += c;
    ASSERT_FALSE(line.empty()) << "the test server did not start";
    base = "https://127.0.0.1:" + line + "/";
  }

  static void TearDownTestSuite() {
    // Setup may have failed before or at the fork. A pid of 0 or -1 must not reach kill, which
    // would signal this process group or every process it may signal.
    if (server > 0) {
      ::kill(server, SIGKILL);
      ::waitpid(server, nullptr, 0);
    }
    if (server_output >= 0) ::close(server_output);
    fs::remove_all(fixtures);
  }

  void SetUp() override {
    // The counter gives each test a folder of its own, so an install in one cannot be seen by
    // another.
    root = fixtures / ("root-" + std::to_string(++counter));
    fs::create_directories(root / "versions/1.0.1");
    std::ofstream(root / "versions/1.0.1/quorvanta") << "old program";
    // Relative, as the updater writes it; expect_untouched compares the link's text and not where
    // it leads.
    fs::create_symlink("versions/1.0.1", root / "current");
    host.update.endpoint = base + "latest.json";
    host.update.public_key = base64_of_file(fixtures / "good.pub");
    host.update.platform = "linux-x86_64";
    host.update.current = "1.0.1";
    host.update.install_root = root.string();
    host.update.ca_file = (fixtures / "tls.crt").string();
  }

  // Publishes a release description under `name` and points the check at it.
  void publish(const std::string& name, const std::string& version, const std::string& url,
               const std::string& minisig, const char* notes = nullptr) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a check fetches it. Version, address and notes go in unescaped and must need no JSON
    // escaping.
    std::ofstream(fixtures / name)
        << R"({"version":")" << version << '"' << (notes ? std::string(R"(,"notes":")") + notes + '"' : "")
        << R"(,"pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64":{"url":")" << url
        << R"(","signature":")" << base64_of_file(fixtures / minisig) << R"("}}})";
    host.update.endpoint = base + name;
  }

  // The old version is still the one in use, whole, and nothing is left over.
  void expect_untouched() {
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/1.0.1");
    EXPECT_EQ(contents(root / "versions/1.0.1/quorvanta"), "old program");
    EXPECT_FALSE(fs::exists(root / "versions/1.2.0"));
    EXPECT_FALSE(fs::exists(fixtures / "x")) << "an entry escaped";
    // Catches a download folder or a current.new link that a failed install did not remove.
    for (const auto& entry : fs::directory_iterator(root))
      EXPECT_TRUE(entry.path().filename() == "versions" || entry.path().filename() == "current")
          << "left over: " << entry.path();
  }

  static inline fs::path fixtures;
  static inline pid_t server = 0;
  static inline int server_output = -1;
  static inline std::string base;
  static inline int counter = 0;
  fs::path root;
  HostServices host;
};

TEST_F(UpdateServer, CheckAnswersAndRemembersWhatItFound) {
  publish("same.json", "1.0.1", base + "good.tar.gz", "good.minisig");
  Answer a = call(host, 67);
  EXPECT_EQ(a.code, 0) << a.text;
  EXPECT_EQ(a.text, R"({"available":null,"current":"1.0.1"})");
  EXPECT_FALSE(host.pending);

  publish("newer.json", "1.2.0", base + "good.tar.gz", "good.minisig");
  a = call(host, 67);
  EXPECT_EQ(a.text, R"({"available":{"notes":null,"version":"1.2.0"},"current":"1.0.1"})");
  // Operation 67 keeps the found update in host.pending, which operation 68 installs from.
  ASSERT_TRUE(host.pending);
  EXPECT_EQ(host.pending->version, "1.2.0");

  // A failing check leaves the update found before pending.
  for (const std::string& endpoint : {base + "missing.json", base + "good.minisig",
                                     std::string("http://127.0.0.1:1/latest.json"), base + "redirect-http/newer.json"}) {
    // In turn: no such file, a file that is not a description, plain http, and a redirect from
    // https to http.
    host.update.endpoint = endpoint;
    a = call(host, 67);
    EXPECT_EQ(a.code, -1) << endpoint;
    EXPECT_FALSE(a.text.empty());
    ASSERT_TRUE(host.pending) << endpoint;
  }
  publish("notes.json", "1.3.0", base + "good.tar.gz", "good.minisig", "Faster flops.");
  EXPECT_EQ(call(host, 67).text, R"({"available":{"notes":"Faster flops.","version":"1.3.0"},"current":"1.0.1"})");
  host.update.endpoint = base + "redirect-https/newer.json";
  EXPECT_EQ(call(host, 67).code, 0) << "https redirects are followed";
}

TEST_F(UpdateServer, AGoodPackageSwapsCurrentAndTheProgramExitsZero) {
  publish("latest.json", "1.2.0", base + "good.tar.gz", "good.minisig");
  ASSERT_EQ(call(host, 67).code, 0);
  const fs::path started = root / "started";
  // A successful install ends the program, so it runs in a forked child whose exit status tells
  // the outcome: 0 comes from exit_program, 5 means that the call returned.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QUORVANTA_TEST_STARTED", started.c_str(), 1);
    // _exit skips the exit handlers and stream buffers that the child inherited from the test
    // runner.
    host.exit_program = [] { ::_exit(0); };
    call(host, 68);
    ::_exit(5);  // answered instead of ending
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/1.2.0");
  EXPECT_EQ(contents(root / "current/quorvanta-engine"), "engine 1.2.0\n");
  EXPECT_EQ(contents(root / "current/licences/README"), "text\n");
  EXPECT_EQ(contents(root / "versions/1.0.1/quorvanta"), "old program") << "the previous version stays";
  // The new version starts on its own: the limit only ends a wait that failed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The new program was spawned by the child and is no child of this process, so waitpid cannot
  // report on it; the file named in the environment is the sign to poll for.
  while (!fs::exists(started) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(started)) << "the new version was not started";
}

TEST_F(UpdateServer, ARefusedPackageLeavesTheOldVersionInUse) {
  const struct {
    std::string package;
    std::string minisig;
    std::string names;  // a word the refusal must hold
  } cases[] = {
      {"flipped.tar.gz", "flipped.minisig", "signature"},
      {"good.tar.gz", "other.minisig", "another key"},
      {"good.tar.gz", "comment.minisig", "trusted comment"},
      {"redirect-http/good.tar.gz", "good.minisig", "https"},
      {"escape.tar.gz", "escape.minisig", "\"../x\""},
      {"missing.tar.gz", "good.minisig", "could not be reached"},
  };
  for (const auto& c : cases) {
    publish("latest.json", "1.2.0", base + c.package, c.minisig);
    // The check passes in each case: it reads the description without verifying the signature or
    // fetching the package. The refusal comes from the install.
    ASSERT_EQ(call(host, 67).code, 0);
    bool exited = false;
    host.exit_program = [&] { exited = true; };
    const Answer a = call(host, 68);
    EXPECT_EQ(a.code, -1) << c.package << " " << c.minisig;
    EXPECT_NE(a.text.find(c.names), std::string::npos) << a.text;
    EXPECT_FALSE(exited);
    expect_untouched();
    // The install took the pending update.
    EXPECT_EQ(call(host, 68).text, "No update was found to install.");
  }
}

TEST_F(UpdateServer, LegacySignaturesStillInstall) {
  publish("latest.json", "1.2.0", base + "good.tar.gz", "legacy.minisig");
  ASSERT_EQ(call(host, 67).code, 0);
  bool exited = false;
  // exit_program returns here, so the call goes on to answer with code 0 and the test needs no
  // fork.
  host.exit_program = [&] { exited = true; };
  ::setenv("QUORVANTA_TEST_STARTED", (root / "started").c_str(), 1);
  const Answer a = call(host, 68);
  EXPECT_EQ(a.code, 0) << a.text;
  EXPECT_TRUE(exited);
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/1.2.0");
}

TEST_F(UpdateServer, OnlyThePerUserLayoutUpdates) {
  publish("latest.json", "1.2.0", base + "good.tar.gz", "good.minisig");
  // Without a root the check still finds the update; the install refuses before touching anything.
  host.update.install_root.clear();
  ASSERT_EQ(call(host, 67).code, 0);
  EXPECT_EQ(call(host, 68).text,
            "This copy of Quorvanta cannot update itself; install it with scripts/install.sh.");
  expect_untouched();
}

TEST_F(UpdateServer, AnOlderOrEqualSignedPackageIsNeverInstalled) {
  // A server that offers the running version again (or an older one) has
  // nothing to install, however well it is signed.
  publish("latest.json", "1.0.1", base + "good.tar.gz", "good.minisig");
  EXPECT_EQ(call(host, 67).text, R"({"available":null,"current":"1.0.1"})");
  EXPECT_EQ(call(host, 68).text, "No update was found to install.");
  // Goes past the check, which would not hand out 1.0.0, to show that install_update compares the
  // versions itself: 1.0.0 against the running 1.0.1 gives -1.
  update::Update old{"1.0.0", std::nullopt, base + "good.tar.gz", base64_of_file(fixtures / "good.minisig")};
  EXPECT_FALSE(update::install_update(host.update, old));
  expect_untouched();
}

}  // namespace
}  // namespace desktop
