// A stand-in engine for the bridge tests: it speaks the engine's framing on
// standard input and output and misbehaves when asked to.
//
//   900 sleep   payload u32 ms: sleeps, then answers code 1 when more input
//               had already arrived meanwhile (a request written while this
//               one was in flight) else 0; bytes: u64 monotonic ns when the
//               request was read, u64 when it was answered, u32 pid.
//   901         writes half an answer header, then dies.
//   902         announces 100 bytes, writes 10, then exits.
//   903         exits without answering.
//   904         payload u32 n: answers code 0 with n bytes, byte i = i % 251.
//   905         refuses: code -1, "Refused here."
//   906         payload u32 n, u32 ms: like 904, but sleeps ms halfway through.
//   907         answers code = the SIGURGs received so far (the bridge's
//               word that a request waits behind the one in flight).
//   908         payload i64 code, u32 n: sends a frame of that code with n
//               zero bytes ahead of its answer (code 0, no bytes).
//   909         answers twice (code 0 and code 1, no bytes): the second is
//               a frame nobody asked for.
//   910         payload u32 n: n progress notes (i of n), then code 0.
//   96          with an argument (a transfer id) only, else echoed: the
//               three-way save's progress notes (code -2, u64 done, u64
//               total), 400 of 1000 at once and 1000 of 1000 once a file
//               named the request's path plus ".go" exists, then answers
//               {"bytes":1000}. Meanwhile it holds a part file beside the
//               path, by the engine's rule, and renames it over the path
//               before it answers.
//   97          with an argument (a transfer id) only, else echoed: the
//               three-way open's progress notes, 250 of 1000 at once and
//               1000 of 1000 once a file named the payload's "path" plus
//               ".go" exists, then answers {"iteration":3}.
//   5           with a payload of u32 count 1, u32 progress id (not 0) and a
//               path: the heads-up iterate's notes (code -2, u64 units
//               done, u64 units), 3 of 8 at once and 8 of 8 once a file
//               named the path plus ".go" exists, then answers code 1.
//   other       echoes: code = the operation, bytes = the whole request.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/part_files.h"

namespace {

volatile sig_atomic_t urgent = 0;

extern "C" void on_urgent(int) { urgent = urgent + 1; }

bool read_exact(void* out, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = ::read(0, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void write_all(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const ssize_t put = ::write(1, p, n);
    if (put <= 0) ::_exit(1);
    p += put;
    n -= static_cast<std::size_t>(put);
  }
}

void answer(std::int64_t code, const std::vector<std::uint8_t>& bytes) {
  const auto n = static_cast<std::uint32_t>(bytes.size());
  write_all(&code, 8);
  write_all(&n, 4);
  write_all(bytes.data(), bytes.size());
}

void note(std::uint64_t done, std::uint64_t total) {
  std::vector<std::uint8_t> bytes(16);
  std::memcpy(bytes.data(), &done, 8);
  std::memcpy(bytes.data() + 8, &total, 8);
  answer(-2, bytes);
}

std::uint64_t now_ns() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

template <class T>
void put(std::vector<std::uint8_t>& out, T v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

}  // namespace

int main() {
  struct sigaction sa = {};
  sa.sa_handler = on_urgent;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGURG, &sa, nullptr);
  for (;;) {
    std::uint32_t head[3];
    if (!read_exact(head, sizeof head)) return 0;
    std::vector<std::uint8_t> payload(head[2]);
    if (!read_exact(payload.data(), payload.size())) return 1;
    const std::uint64_t read_at = now_ns();
    switch (head[0]) {
      case 900: {
        std::uint32_t ms = 0;
        if (payload.size() >= 4) std::memcpy(&ms, payload.data(), 4);
        ::usleep(ms * 1000u);
        pollfd in = {0, POLLIN, 0};
        const bool more = ::poll(&in, 1, 0) > 0 && (in.revents & POLLIN);
        std::vector<std::uint8_t> bytes;
        put(bytes, read_at);
        put(bytes, now_ns());
        put(bytes, static_cast<std::uint32_t>(::getpid()));
        answer(more ? 1 : 0, bytes);
        break;
      }
      case 901: {
        const std::uint8_t half[6] = {};
        write_all(half, sizeof half);
        ::_exit(3);
      }
      case 902: {
        const std::uint32_t n = 100;
        const std::int64_t code = 0;
        const std::uint8_t some[10] = {};
        write_all(&code, 8);
        write_all(&n, 4);
        write_all(some, sizeof some);
        return 0;
      }
      case 903:
        return 0;
      case 904:
      case 906: {
        std::uint32_t n = 0, ms = 0;
        if (payload.size() >= 4) std::memcpy(&n, payload.data(), 4);
        if (payload.size() >= 8) std::memcpy(&ms, payload.data() + 4, 4);
        std::vector<std::uint8_t> bytes(n);
        for (std::uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
        const std::int64_t code = 0;
        write_all(&code, 8);
        write_all(&n, 4);
        write_all(bytes.data(), n / 2);
        if (head[0] == 906) ::usleep(ms * 1000u);
        write_all(bytes.data() + n / 2, n - n / 2);
        break;
      }
      case 907:
        answer(urgent, {});
        break;
      case 908: {
        std::int64_t code = 0;
        std::uint32_t n = 0;
        if (payload.size() >= 12) {
          std::memcpy(&code, payload.data(), 8);
          std::memcpy(&n, payload.data() + 8, 4);
        }
        answer(code, std::vector<std::uint8_t>(n));
        answer(0, {});
        break;
      }
      case 909:
        answer(0, {});
        answer(1, {});
        break;
      case 910: {
        std::uint32_t n = 0;
        if (payload.size() >= 4) std::memcpy(&n, payload.data(), 4);
        for (std::uint32_t i = 0; i < n; ++i) note(i, n);
        answer(0, {});
        break;
      }
      case 905: {
        const char text[] = "Refused here.";
        answer(-1, std::vector<std::uint8_t>(text, text + sizeof text - 1));
        break;
      }
      case 5: {
        std::uint32_t count = 0, id = 0;
        if (payload.size() > 8) {
          std::memcpy(&count, payload.data(), 4);
          std::memcpy(&id, payload.data() + 4, 4);
        }
        if (count != 1 || id == 0) goto echo;
        const std::string go = std::string(payload.begin() + 8, payload.end()) + ".go";
        note(3, 8);
        for (int i = 0; i < 60'000 && ::access(go.c_str(), F_OK) != 0; ++i) ::usleep(5000);
        note(8, 8);
        answer(1, {});
        break;
      }
      case 96:
        if (head[1] != 0 && payload.size() >= 4) {
          std::uint32_t leading = 0;
          std::memcpy(&leading, payload.data(), 4);
          const std::string path(payload.begin() + 4 + std::min<std::size_t>(leading, payload.size() - 4),
                                 payload.end());
          const std::string go = path + ".go";
          const std::size_t slash = path.rfind('/');
          const int folder = slash == std::string::npos
                                 ? -1
                                 : ::open(path.substr(0, std::max<std::size_t>(slash, 1)).c_str(),
                                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          const std::string name = path.substr(slash + 1);
          const engine::platform::PartFile part =
              folder >= 0 ? engine::platform::create_part_file(folder, name, 0644) : engine::platform::PartFile{};
          if (part.fd >= 0) (void)!::write(part.fd, "part", 4);
          note(400, 1000);
          // The test makes the file once it has seen the first note; a bound
          // only so a failed test leaves no engine waiting for ever.
          for (int i = 0; i < 60'000 && ::access(go.c_str(), F_OK) != 0; ++i) ::usleep(5000);
          note(1000, 1000);
          if (part.fd >= 0) {
            ::renameat(folder, part.name.c_str(), folder, name.c_str());
            ::close(part.fd);
          }
          if (folder >= 0) ::close(folder);
          const char text[] = R"({"bytes":1000})";
          answer(0, std::vector<std::uint8_t>(text, text + sizeof text - 1));
          break;
        }
        [[fallthrough]];
      case 97:
        if (head[0] == 97 && head[1] != 0) {
          // {"path":"…","offset":N}: the path is the text between the third and fourth quotes.
          const std::string body(payload.begin(), payload.end());
          std::size_t q = 0;
          for (int k = 0; k < 3 && q != std::string::npos; ++k) q = body.find('"', q + (k ? 1 : 0));
          const std::size_t e = q == std::string::npos ? q : body.find('"', q + 1);
          const std::string go = (e == std::string::npos ? std::string() : body.substr(q + 1, e - q - 1)) + ".go";
          note(250, 1000);
          for (int i = 0; i < 60'000 && ::access(go.c_str(), F_OK) != 0; ++i) ::usleep(5000);
          note(1000, 1000);
          const char text[] = R"({"iteration":3})";
          answer(0, std::vector<std::uint8_t>(text, text + sizeof text - 1));
          break;
        }
        [[fallthrough]];
      default:
      echo: {
        std::vector<std::uint8_t> request(reinterpret_cast<const std::uint8_t*>(head),
                                          reinterpret_cast<const std::uint8_t*>(head) + 12);
        request.insert(request.end(), payload.begin(), payload.end());
        answer(head[0], request);
      }
    }
  }
}
