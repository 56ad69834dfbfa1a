/*
 * Downloads one https address with libcurl, into a string or to an open file descriptor. Both
 * entry points fill in a Sink and pass it to run(), which sets up a fresh curl handle and makes
 * the transfer. libcurl hands the body piece by piece to on_data(), which counts and stores it.
 * When on_data() stops a transfer it leaves the reason in the Sink, and run() reads that
 * afterwards to choose the error sentence.
 */
#include "update/fetch.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "config.h"

namespace desktop::update {

namespace {

// The body goes to `text` when that is set, otherwise to `fd`. `received` never exceeds
// `max_bytes`; the subtraction in on_data() relies on it.
struct Sink {
  std::uint64_t max_bytes;
  std::uint64_t received = 0;
  bool too_large = false;
  bool write_failed = false;
  std::string* text = nullptr;
  int fd = -1;
};

std::size_t on_data(char* data, std::size_t, std::size_t n, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  // With max_bytes 100 and received 90, a piece of 10 fits and one of 11 is refused whole. A limit
  // of 0 refuses any body that is not empty.
  if (n > sink.max_bytes - sink.received) {
    sink.too_large = true;
    return 0;  // aborts the transfer
  }
  sink.received += n;
  if (sink.text) {
    sink.text->append(data, n);
    return n;
  }
  // A write may take only part of the piece, so the loop goes on from `done` until all of it is
  // stored.
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::write(sink.fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink.write_failed = true;
      return 0;
    }
    done += static_cast<std::size_t>(w);
  }
  return n;
}

// Whole MiB, rounded down: 3145728 bytes gives "3 MiB", while 1048575 is still given in bytes.
std::string limit_text(std::uint64_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

Status run(const std::string& url, const FetchLimits& limits, Sink& sink) {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (url.compare(0, 8, "https://") != 0)
    return Error{"The update address is not an https address; it was not fetched."};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Error{"The update service could not be set up."};
  CURL* c = curl.get();
  char message[CURL_ERROR_SIZE] = "";
  const std::string agent = std::string(config::kProductName) + "/" + std::string(config::kVersion);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Without this an HTTP error page (status 400 and up) would be stored as if it were the body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms);
  if (limits.total_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.total_ms);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
  // Refuses early when the server announces the size; on_data() covers a body whose size is not
  // known beforehand.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  if (!limits.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, limits.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) return Done{};
  // The Sink is asked first because libcurl reports either stop by on_data() as the same general
  // write error.
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return Error{"The update server sent more than " + limit_text(limits.max_bytes) + "."};
  if (sink.write_failed) return Error{"The update could not be saved: " + std::string(std::strerror(errno)) + "."};
  if (code == CURLE_UNSUPPORTED_PROTOCOL)
    return Error{"The update server redirected to an address that is not https; it was not "
                 "followed."};
  const std::string detail = message[0] ? message : curl_easy_strerror(code);
  return Error{"The update server could not be reached: " + detail + "."};
}

}  // namespace

Result<std::string> fetch_text(const std::string& url, const FetchLimits& limits) {
  std::string text;
  Sink sink{limits.max_bytes};
  sink.text = &text;
  if (Status s = run(url, limits, sink); !s) return Error{s.error()};
  return text;
}

// `fd` stays open and remains the caller's. After an error the file may hold the part that had
// arrived.
Status fetch_to_file(const std::string& url, int fd, const FetchLimits& limits) {
  Sink sink{limits.max_bytes};
  sink.fd = fd;
  return run(url, limits, sink);
}

}  // namespace desktop::update
