/*
 * Turns a request path into a complete reply: the path is looked up in the given table, the entry
 * is decompressed afresh for each request, and its extension picks the content type. Nothing is
 * cached or shared between calls.
 */
#include "bridge/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

namespace desktop {

namespace {

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

// Extensions are in lower case with their dot, since content_type folds only the requested name.
constexpr std::array<TypeByExtension, 16> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".ttf", "font/ttf"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".wasm", "application/wasm"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".csv", "text/csv; charset=utf-8"},
}};

constexpr Header kIsolation[] = {
    {"Cross-Origin-Embedder-Policy", "require-corp"},
    {"Cross-Origin-Opener-Policy", "same-origin"},
};

}  // namespace

// The match is exact and case-sensitive; the result points into the caller's table.
const PageFile* find_page_file(std::span<const PageFile> files, std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const PageFile& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress(const PageFile& file) {
  std::vector<std::uint8_t> out(file.size);
  std::size_t size = out.size();
  // An empty output buffer must still be a valid pointer for the decoder.
  std::uint8_t empty = 0;
  // `size` goes in as the buffer's capacity and comes back as the bytes written, so an entry that
  // decodes short is refused too.
  if (BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &size,
                              out.empty() ? &empty : out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.size)
    return std::nullopt;
  return out;
}

std::string_view content_type(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Only the last segment counts: "/v1.2/readme" has no extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot);
    for (const TypeByExtension& t : kTypes) {
      // Sizes are compared first because std::equal reads as many characters from the table's
      // side. Setting 0x20 turns 'P' (0x50) into 'p' (0x70) and leaves dots and digits alone.
      if (extension.size() == t.extension.size() &&
          std::equal(extension.begin(), extension.end(), t.extension.begin(),
                     [](char a, char b) { return (a | 0x20) == b; }))
        return t.type;
    }
  }
  return "application/octet-stream";
}

Reply page_reply(std::span<const PageFile> files, std::string_view path) {
  std::vector<Header> headers(std::begin(kIsolation), std::end(kIsolation));
  const PageFile* file = find_page_file(files, path);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (file) bytes = decompress(*file);
  // An empty file still yields a value here, so it is answered with 200.
  if (!bytes) {
    headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
    return Reply{file ? 500 : 404, std::move(headers), {}};
  }
  // Uses the entry's path, because "/" itself has no extension.
  headers.push_back({"Content-Type", content_type(file->path)});
  return Reply{200, std::move(headers), std::move(*bytes)};
}

}  // namespace desktop
