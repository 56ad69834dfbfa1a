#pragma once
// The folder of saved preflop solves: where it is, how a folder the user
// chooses is tested and remembered, how a solve's name becomes a file in it,
// how one saved file is described and how the folder is listed. The
// three-way service keeps its solves in `three_way_folder` by the same rules.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace engine::saved_folder {

inline constexpr std::string_view kRequestPrefix = "The request could not be read: ";
inline constexpr std::string_view kNoName = "Give the solve a name.";
inline constexpr std::string_view kNotWhole = "Give the whole path of the folder.";

// The folder of saved solves: QUORVANTA_PREFLOP_DIR, else the remembered
// choice, else Quorvanta/Preflop in the user's documents folder. Never fails
// and creates nothing.
std::string folder();
// The file that remembers the chosen folder, in the user's configuration folder.
std::optional<std::string> folder_choice();
// "Three-way" beside a folder that ends in Quorvanta/Preflop (a trailing "/"
// ignored), else inside it.
std::string three_way_folder();
std::string three_way_folder_of(const std::string& preflop);
// The user's documents folder (never the working folder).
std::string documents_folder();

// `text` without Unicode white space at either end (valid UTF-8 expected).
std::string_view trim_white(std::string_view text);
// The name rule: forbidden characters dropped, at most 80 kept, trimmed, full
// stops removed from the end; empty when nothing is left.
std::string clean_name(std::string_view name);

struct NamedFile {
  std::string name;  // the cleaned name
  std::string path;  // its file in the folder of saved solves
};
// Reads {"name": ...} from a request and applies the name rule.
plo::Result<NamedFile> file_for(std::span<const std::uint8_t> payload);

// The byte range of a part request: {"from": u64, "to": u64} or [from, to].
struct Range {
  std::uint64_t from = 0, to = 0;
};
plo::Result<Range> read_range(std::span<const std::uint8_t> payload);

// One saved file as a JSON object; reads only its header.
plo::Result<std::string> describe(const std::string& name, const std::string& path);
// {"folder":..., "solves":[...]} newest first. Never fails.
std::string listing();
// One saved solve of a listing: its description and the header's "saved",
// the listing's order.
struct Listed {
  std::string json;
  std::uint64_t saved = 0;
};
// The listing of the files "<stem>.<extension>" (the extension exactly) in
// `folder` that `describe` reads, given the stem as text and the file's path.
std::string listing_of(const std::string& folder, std::string_view extension,
                       const std::function<plo::Result<Listed>(const std::string& name, const std::string& path)>&
                           describe);
// Operation 52: tests, creates and remembers the chosen folder; answers the
// listing made afterwards.
plo::Result<std::string> set_folder(std::span<const std::uint8_t> payload);

// Reads the single text field `key` of a request record named `record`
// ("struct Named"), as an object or a one-element array.
plo::Result<std::string> read_text_field(std::span<const std::uint8_t> payload, std::string_view record,
                                         std::string_view key);

}  // namespace engine::saved_folder
