#pragma once
// The page's files, compressed with Brotli into one read-only table that a
// build step compiles into the program, and how they are served.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bridge/reply.h"

namespace desktop {

struct PageFile {
  std::string_view path;  // from the page's root, such as "/index.html"
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // bytes once decompressed
};

// The table compiled into this program (generated at build time).
std::span<const PageFile> embedded_page();

// The file that a request path names; "/" names "/index.html".
const PageFile* find_page_file(std::span<const PageFile> files, std::string_view path);

// The file's bytes, or nothing when its entry is damaged.
std::optional<std::vector<std::uint8_t>> decompress(const PageFile& file);

// The content type for a file name, by its extension.
std::string_view content_type(std::string_view path);

// Answers a GET for a page file: the bytes with their content type and the
// two headers that make the page cross-origin isolated; 404 for an unknown
// path.
Reply page_reply(std::span<const PageFile> files, std::string_view path);

}  // namespace desktop
