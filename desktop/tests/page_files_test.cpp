/*
 * Checks how the page's files are named, stored and served. The first tests build their own small
 * table of Brotli-compressed files and ask for replies by path, good and bad; the last one takes
 * the table embedded by the build and unpacks files from it. A file's recorded size is its length
 * after decompression, and the tests hold the unpacked bytes to it.
 */
#include "bridge/page_files.h"

#include <brotli/encode.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace desktop {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes brotli(const std::string& text) {
  Bytes out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // The size goes in as the room available and comes back as the bytes written, so the buffer is
  // cut to it afterwards.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// If a name repeats, the first value is kept. Looking up a missing header with at() throws, which
// fails the test.
std::map<std::string, std::string> headers_of(const Reply& r) {
  std::map<std::string, std::string> h;
  for (const Header& x : r.headers) h.emplace(x.name, x.value);
  return h;
}

TEST(PageFiles, ContentTypeByFileName) {
  // The last extension decides, in either case: "/archive.tar.gz" is judged by "gz", which has no
  // type of its own here. A dot in a folder name does not count, so "/folder.js/file" has no
  // extension.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-3f9a.js", "text/javascript; charset=utf-8"},
      {"/assets/index-3f9a.css", "text/css; charset=utf-8"},
      {"/fonts/roboto-400.ttf", "font/ttf"},
      {"/fonts/Roboto-OFL.txt", "text/plain; charset=utf-8"},
      {"/samples/example-oop.txt", "text/plain; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/icon-192.png", "image/png"},
      {"/staticwebapp.config.json", "application/json"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      {"/no-extension", "application/octet-stream"},
      {"/folder.js/file", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type(path), type) << path;
}

TEST(PageFiles, ServesDecompressedFilesCrossOriginIsolated) {
  const std::string html = "<!doctype html><title>x</title>" + std::string(5000, 'a');
  const Bytes html_packed = brotli(html);
  const Bytes empty_packed = brotli("");
  // Half a compressed stream ends before its data does, so it must give a 500 and not the part
  // that could be unpacked.
  Bytes damaged = html_packed;
  damaged.resize(damaged.size() / 2);
  const PageFile files[] = {
      {"/index.html", html_packed, html.size()},
      {"/empty.txt", empty_packed, 0},
      {"/damaged.js", damaged, html.size()},
      {"/wrong-size.html", html_packed, html.size() + 1},
  };

  for (const char* path : {"/index.html", "/"}) {
    const Reply r = page_reply(files, path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), html);
    const auto h = headers_of(r);
    EXPECT_EQ(h.at("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(h.at("Cross-Origin-Embedder-Policy"), "require-corp");
    EXPECT_EQ(h.at("Cross-Origin-Opener-Policy"), "same-origin");
  }
  const Reply empty = page_reply(files, "/empty.txt");
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.empty());

  struct Case {
    const char* path;
    int status;
  };
  // Paths match exactly: a shortened name or a missing leading slash is a 404. The wrong-size file
  // unpacks without error but is one byte shorter than recorded, which is a 500 too.
  for (const Case& c : {Case{"/missing.js", 404}, Case{"/index.htm", 404}, Case{"index.html", 404},
                        Case{"/damaged.js", 500}, Case{"/wrong-size.html", 500}}) {
    const Reply r = page_reply(files, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_TRUE(r.body.empty()) << c.path;
    EXPECT_EQ(headers_of(r).at("Cross-Origin-Opener-Policy"), "same-origin") << c.path;
  }
}

TEST(PageFiles, BuildStepEmbedsEveryPageFile) {
  const auto files = embedded_page();
  std::vector<const char*> paths = {"/index.html", "/samples/example-oop.txt"};
#ifdef QUORVANTA_BUILT_PAGE
  // The page build writes the fonts out of their npm packages; a tree that
  // builds no page embeds the page's own files only.
  paths.push_back("/fonts/Roboto-OFL.txt");
#endif
  for (const char* path : paths) {
    const PageFile* f = find_page_file(files, path);
    ASSERT_NE(f, nullptr) << path;
    const auto bytes = decompress(*f);
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_EQ(bytes->size(), f->size);
    EXPECT_LT(f->brotli.size(), f->size) << path << " is stored compressed";
  }
  // Both results are used unchecked because the loop above has already asserted that this path is
  // found and unpacks.
  const auto index = decompress(*find_page_file(files, "/index.html"));
  const std::string text(index->begin(), index->end());
  EXPECT_NE(text.find("<title>Quorvanta</title>"), std::string::npos);
}

}  // namespace
}  // namespace desktop
