/*
 * Works out which folder holds the saved solves, turns request payloads into names, ranges and
 * paths, and describes saved files as JSON. Nothing is cached: the folder is resolved from the
 * environment, the remembered choice or the documents folder each time it is asked for, so a
 * change of any of them takes effect on the next call. Choosing a folder runs in a fixed order of
 * create, test, remember and list, and a failure stops the steps after it. Listing opens each file
 * with the wanted extension, reads its header and sorts by the saved value found there. Request
 * errors are returned with the shared prefix, while unreadable files are simply left out of a
 * listing.
 */
#include "host/saved_folder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/utf8.h"
#include "platform/files.h"
#include "platform/system.h"
#include "preflop/multi/config.h"
#include "preflop/multi/solver.h"
#include "preflop/sampled/config.h"
#include "preflop/sampled/solver.h"
#include "preflop/saved/file_io.h"
#include "preflop/saved/header.h"
#include "preflop/saved/sections.h"

namespace engine::saved_folder {

using plo::Result;
using plo::Status;
namespace json = plo::json;
namespace pf = plo::preflop;
namespace saved = plo::preflop::saved;

namespace {

// The only dot is the first character, so saved_stem refuses this name and a leftover test file
// cannot show up in a listing.
constexpr std::string_view kWriteTest = ".quorvanta-write-test";
// Has no closing punctuation because set_folder adds either a full stop or a colon and the reason.
constexpr std::string_view kNotRemembered = "The choice of folder could not be remembered";
// The listing reads headers only; a small buffer is enough.
constexpr std::size_t kHeaderBuffer = 8192;
// A remembered choice is one path; anything longer is not ours.
constexpr std::size_t kMaxChoiceBytes = 64 * 1024;
// Counted in characters that pass kept_in_name, not in bytes. Dropped characters use none of the
// allowance, but white space and full stops trimmed afterwards do.
constexpr std::size_t kMaxNameChars = 80;

// ---- Text ------------------------------------------------------------------------

// The character at `at` and its length; a byte that starts no well-formed
// character counts as one byte of U+FFFD.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t at) {
  const plo::Utf8Char c = plo::decode_utf8(s, at);
  // The length must be at least 1 here: trim_white advances by it and would loop forever on a
  // zero.
  if (c.length == 0) return {0xFFFD, 1};
  return {c.code_point, c.length};
}

// Refuses the control ranges 0 to 31 and 127 to 159, then the listed punctuation. Refusing "/" is
// what keeps a cleaned name to a single path component, which file_for relies on.
bool kept_in_name(char32_t c) {
  if (c < 32 || (c >= 127 && c <= 159)) return false;
  return std::u32string_view(U"<>:\"/\\|?*").find(c) == std::u32string_view::npos;
}

// The view borrows the payload's bytes, so it must not outlive them.
std::string_view as_text(std::span<const std::uint8_t> payload) {
  return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

// Conversion leaves well-formed text unchanged, so any difference means that something had to be
// replaced.
bool valid_utf8(std::string_view s) { return json::to_valid_utf8(s) == s; }

// ---- Places ----------------------------------------------------------------------

std::optional<std::string> env(const char* name) { return platform::environment(name); }

// Looks at the first character only; "." and ".." parts further on are accepted and not resolved.
bool absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

// Adds a slash only where one is needed: "/a" and "b" give "/a/b", "/" and "b" give "/b", and an
// empty first part gives plain "b".
std::string join(std::string a, std::string_view b) {
  if (!a.empty() && a.back() != '/') a += '/';
  a += b;
  return a;
}

// A relative or empty HOME is passed over rather than used, so the result is absolute in every
// case and the paths built on it never depend on the working folder.
std::string home() {
  if (std::optional<std::string> h = env("HOME"); h && absolute(*h)) return *h;
  if (std::string h = platform::password_home(); absolute(h)) return h;
  return "/";
}

std::string config_home() {
  if (std::optional<std::string> c = env("XDG_CONFIG_HOME"); c && absolute(*c)) return *c;
  return join(home(), ".config");
}

// Stops at one character so that the root stays "/" instead of becoming empty.
std::string without_trailing_slashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The last name of a path without trailing slashes ("" for "/"), and the path
// above it ("" when there is none above, "/" for one under the root).
std::string_view last_name(std::string_view p) {
  const std::size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// For "/a" the slash is at 0 and one character is kept, giving "/"; for "/a//b" the cut leaves
// "/a/", which is then stripped to "/a".
std::string parent_of(const std::string& p) {
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  return without_trailing_slashes(p.substr(0, slash == 0 ? 1 : slash));
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path;
// "$HOME" alone means the user has no documents folder.
std::optional<std::string> user_dirs_documents() {
  // A file that is missing, unreadable or over the size limit counts as having no entry, and
  // documents_folder moves on to its default.
  Result<saved::OpenFile> f = saved::open_reader(join(config_home(), "user-dirs.dirs"), kHeaderBuffer);
  if (!f || f->reader.size() > kMaxChoiceBytes) return std::nullopt;
  std::string text(f->reader.size(), '\0');
  if (!f->reader.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()})) return std::nullopt;
  std::optional<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    // May step past the end when the last line has no newline; the loop condition then ends the
    // scan.
    at = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    // The key must open the line once leading blanks are gone, so a line commented out with "#"
    // does not match.
    if (!line.starts_with(kKey)) continue;
    std::string_view value = line.substr(kKey.size());
    // The carriage return is removed as well, otherwise the closing quote of a line ending in CR
    // LF would not be found.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    // The length test keeps a value made of one single quote mark from being taken as both the
    // opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.starts_with("$HOME")) {
      const std::string_view rest = value.substr(5);
      // Something like "$HOMEWORK/x" names another variable, so the line is ignored and an earlier
      // entry stands.
      if (!rest.empty() && rest.front() != '/') continue;
      path = home() + std::string(rest);
    } else {
      path = std::string(value);
    }
    // The last usable line wins, as with repeated shell assignments, so an entry that means no
    // folder must also clear one found before it. Trailing slashes are removed on both sides so
    // that "$HOME/" counts as the home folder too.
    if (!absolute(path) || without_trailing_slashes(path) == without_trailing_slashes(home())) {
      found.reset();
      continue;
    }
    found = path;
  }
  return found;
}

// A text file read whole, for the remembered choice; none on any failure.
std::optional<std::string> read_small_file(const std::string& path) {
  Result<saved::OpenFile> f = saved::open_reader(path, kHeaderBuffer);
  if (!f || f->reader.size() > kMaxChoiceBytes) return std::nullopt;
  std::string text(f->reader.size(), '\0');
  if (!f->reader.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()})) return std::nullopt;
  return text;
}

// For text that goes into JSON only. File names are raw bytes on the system, so the converted text
// may differ from the real path and must not be used to open a file.
std::string path_text(std::string_view p) { return json::to_valid_utf8(p); }

// Copied into a string at once, because a later strerror call may overwrite the buffer.
std::string system_text(int error) { return std::strerror(error); }

// ---- Description -----------------------------------------------------------------

template <class H>
std::string description(const std::string& name, const std::string& path, std::uint64_t bytes, const H& h,
                        std::optional<std::uint64_t> shape, const std::string& spot) {
  // H is either header type; both supply deals, iteration, saved, seconds and warm. Keys are
  // written in alphabetical order, so a new one belongs in its sorted place.
  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("bytes");
  w.u64(bytes);
  w.key("deals");
  w.u64(h.deals);
  w.key("file");
  w.string(path_text(path));
  w.key("iteration");
  w.u64(h.iteration);
  w.key("name");
  w.string(name);
  w.key("saved");
  w.u64(h.saved);
  w.key("seconds");
  w.f64(h.seconds);
  w.key("shape");
  // A shape that could not be worked out becomes null, and the rest of the description is still
  // given.
  if (shape)
    w.string(saved::format_shape(*shape));
  else
    w.null();
  w.key("spot");
  // The spot is already JSON text from value_json; writing it as a string would quote it a second
  // time.
  w.raw(spot);
  w.key("warm");
  w.u64(h.warm);
  w.end_object();
  return text;
}

// "xyz" of "xyz.<extension>"; none for any other name, "..", or ".<extension>" itself.
std::optional<std::string_view> saved_stem(std::string_view file, std::string_view extension) {
  // Only the last dot counts, so "a.b.qvpf" has the stem "a.b". The result is a view into `file`,
  // which has to stay alive while it is used.
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || file == "..") return std::nullopt;
  if (file.substr(dot + 1) != extension) return std::nullopt;
  return file.substr(0, dot);
}

// The write test: never follows a planted link, never leaves its file.
Status write_test(const std::string& dir) {
  const std::string test = join(dir, kWriteTest);
  if (const int error = platform::try_creating_file(test.c_str()); error != 0) return plo::fail(system_text(error));
  return plo::ok();
}

// The parent folder is made first because it may not exist before the first choice is stored. A
// failed write returns before commit is reached, and success is reported only after commit
// succeeds.
Status remember(const std::string& choice, const std::string& chosen) {
  if (const int error = platform::make_folders(parent_of(choice).c_str(), 0777); error != 0)
    return plo::fail(system_text(error));
  Result<saved::Replacement> file = saved::Replacement::create(choice);
  if (!file) return plo::fail(file.error());
  if (Status st = saved::write_all(file->fd(), {reinterpret_cast<const std::uint8_t*>(chosen.data()), chosen.size()});
      !st)
    return st;
  Result<std::uint64_t> done = file->commit();
  if (!done) return plo::fail(done.error());
  return plo::ok();
}

}  // namespace

// ---- Names -------------------------------------------------------------------------

std::string_view trim_white(std::string_view text) {
  // `begin` is fixed at the first character that is not white space and `end` moves past each
  // later one, so inner spaces survive: " a b " gives begin 1, end 4 and "a b". An ill-formed byte
  // is read as U+FFFD, which is not white space, so it is kept.
  std::size_t begin = 0, end = 0;
  bool seen = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto [cp, n] = decode(text, at);
    if (!plo::is_unicode_space(cp)) {
      if (!seen) begin = at;
      seen = true;
      end = at + n;
    }
    at += n;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

// Filters and counts first, then trims, then removes final full stops: "a:b.." becomes "ab..",
// then "ab". A name made only of forbidden characters, spaces or full stops can come out empty,
// which callers must check for.
std::string clean_name(std::string_view name) {
  std::string kept;
  std::size_t count = 0;
  for (std::size_t at = 0; at < name.size() && count < kMaxNameChars;) {
    const plo::Utf8Char c = plo::decode_utf8(name, at);
    if (c.length == 0) {  // not text: dropped
      ++at;
      continue;
    }
    if (kept_in_name(c.code_point)) {
      kept.append(name.substr(at, c.length));
      ++count;
    }
    at += c.length;
  }
  // Copied out of `kept`, since trim_white returns only a view of it.
  std::string out(trim_white(kept));
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

Result<std::string> read_text_field(std::span<const std::uint8_t> payload, std::string_view record,
                                    std::string_view key) {
  const std::string prefix(kRequestPrefix);
  const std::string_view kept[] = {key};
  Result<json::Value> v =
      json::parse(as_text(payload), kept);
  if (!v) return plo::fail(prefix + v.error());
  std::string out;
  // An array gives the field by position, so ["x"] reads the same as an object holding "x" under
  // `key`.
  if (v->kind == json::Kind::array) {
    if (v->items.size() != 1)
      return plo::fail(prefix + json::invalid_length(*v, std::string(record) + " with 1 element").message);
    if (Status st = json::read(v->items[0], out); !st) return plo::fail(prefix + st.error());
    return out;
  }
  Status st = json::read_object(*v, record, {key}, {key},
                                [&](std::string_view, const json::Value& value) { return json::read(value, out); });
  if (!st) return plo::fail(prefix + st.error());
  return out;
}

// Checks the form and the number types only. `from` may be greater than `to` or lie past the end
// of the data, so the caller has to compare them with its own limits.
Result<Range> read_range(std::span<const std::uint8_t> payload) {
  const std::string prefix(kRequestPrefix);
  static constexpr std::string_view kKept[] = {"from", "to"};
  Result<json::Value> v =
      json::parse(as_text(payload), kKept);
  if (!v) return plo::fail(prefix + v.error());
  Range r;
  if (v->kind == json::Kind::array) {
    if (v->items.size() != 2) return plo::fail(prefix + json::invalid_length(*v, "struct Part with 2 elements").message);
    if (Status st = json::read(v->items[0], r.from); !st) return plo::fail(prefix + st.error());
    if (Status st = json::read(v->items[1], r.to); !st) return plo::fail(prefix + st.error());
    return r;
  }
  Status st = json::read_object(*v, "struct Part", {"from", "to"}, {"from", "to"},
                                [&](std::string_view key, const json::Value& value) {
                                  return json::read(value, key == "from" ? r.from : r.to);
                                });
  if (!st) return plo::fail(prefix + st.error());
  return r;
}

// Different requests can lead to the same file: "a:b" and "ab" both give "ab.qvpf". The cleaned
// name is returned beside the path so that the caller can show the name actually used.
Result<NamedFile> file_for(std::span<const std::uint8_t> payload) {
  Result<std::string> name = read_text_field(payload, "struct Named", "name");
  if (!name) return plo::fail(name.error());
  NamedFile out;
  out.name = clean_name(*name);
  // The rule drops every separator, so the file always sits in the folder.
  if (out.name.empty() || out.name.find('/') != std::string::npos) return plo::fail(std::string(kNoName));
  // The folder is resolved at this moment; a path kept from an earlier call may point elsewhere
  // once the choice has changed.
  out.path = join(folder(), out.name + ".qvpf");
  return out;
}

// ---- Places ------------------------------------------------------------------------

std::string documents_folder() {
  // A relative value is ignored, and the search goes on to user-dirs.dirs and then to "Documents"
  // under the home folder.
  if (std::optional<std::string> d = env("XDG_DOCUMENTS_DIR"); d && absolute(*d)) return *d;
  if (std::optional<std::string> d = user_dirs_documents()) return *d;
  return join(home(), "Documents");
}

// Always holds a value here, as config_home always yields a path, though the callers also handle
// none.
std::optional<std::string> folder_choice() {
  return join(join(config_home(), "Quorvanta"), "preflop-folder.txt");
}

std::string folder() {
  // Used exactly as set, without trimming or a test for an absolute path. While it is set it
  // outranks the remembered choice, so set_folder still stores a new choice but the listing it
  // answers shows this folder.
  if (std::optional<std::string> set = env("QUORVANTA_PREFLOP_DIR")) return *set;
  if (std::optional<std::string> choice = folder_choice())
    if (std::optional<std::string> text = read_small_file(*choice); text && valid_utf8(*text)) {
      // Trimming keeps a final newline in the file out of the path. A file that is blank or not
      // valid UTF-8 is treated as no choice at all.
      const std::string_view trimmed = trim_white(*text);
      if (!trimmed.empty()) return std::string(trimmed);
    }
  return join(join(documents_folder(), "Quorvanta"), "Preflop");
}

std::string three_way_folder() { return three_way_folder_of(folder()); }

// Both of the last two names must match for the folder to be placed beside: "/d/Preflop" fails on
// its parent "d" and gives "/d/Preflop/Three-way".
std::string three_way_folder_of(const std::string& preflop) {
  // Without this a path ending in "/" would have an empty last name and never match.
  const std::string f = without_trailing_slashes(preflop);
  if (last_name(f) == "Preflop") {
    const std::string parent = parent_of(f);
    if (last_name(parent) == "Quorvanta") return join(parent, "Three-way");
  }
  return join(f, "Three-way");
}

// ---- Describe and list ---------------------------------------------------------------

namespace {

Result<Listed> describe_file(const std::string& name, const std::string& path) {
  Result<saved::OpenFile> f = saved::open_reader(path, kHeaderBuffer);
  if (!f) return plo::fail(f.error());
  const std::uint64_t bytes = f->reader.size();
  std::uint8_t magic[8] = {};
  if (Status st = f->reader.read_at(0, magic); !st) return plo::fail(st.error());
  // The first eight bytes choose the format. Everything else goes to read_header, whose error is
  // passed on if the file is not one it can read.
  if (std::memcmp(magic, saved::kMultiMagic, 8) == 0) {
    Result<saved::MultiHeader> h = saved::read_multi_header(f->reader);
    if (!h) return plo::fail(h.error());
    // A missing or damaged "shape" is recomputed from the stored spot, as
    // for heads-up files; a tree past the node limit stops at the limit.
    Result<std::uint64_t> shape = h->shape(&pf::multi::MultiSolver::shape_of);
    // The saved value is returned beside the JSON so that listing_of can sort without parsing the
    // text again.
    return Listed{description(name, path, bytes, *h, shape ? std::optional(*shape) : std::nullopt,
                                 pf::multi::value_json(h->config)),
                     h->saved};
  }
  Result<saved::Header> h = saved::read_header(f->reader);
  if (!h) return plo::fail(h.error());
  // A failure here is not returned as an error; the description then carries a null shape.
  Result<std::uint64_t> shape = h->shape(&pf::SampledSolver::shape_of);
  return Listed{description(name, path, bytes, *h, shape ? std::optional(*shape) : std::nullopt,
                               pf::value_json(h->config)),
                   h->saved};
}

}  // namespace

Result<std::string> describe(const std::string& name, const std::string& path) {
  Result<Listed> d = describe_file(name, path);
  if (!d) return plo::fail(d.error());
  return std::move(d->json);
}

std::string listing_of(const std::string& f, std::string_view extension,
                       const std::function<Result<Listed>(const std::string&, const std::string&)>& describe) {
  std::vector<Listed> solves;
  for (const std::string& name : platform::folder_names(f.c_str())) {
    const std::optional<std::string_view> stem = saved_stem(name, extension);
    if (!stem) continue;
    // The stem is converted for display, but the path is joined from the unconverted name, so a
    // file whose name is not valid UTF-8 can still be opened.
    Result<Listed> d = describe(path_text(*stem), join(f, name));
    // A file that `describe` cannot read is left out without an error, so one damaged file does
    // not spoil the listing.
    if (d) solves.push_back(std::move(d).value());
  }
  // Larger saved values come first; files with equal values keep the order in which folder_names
  // gave them.
  std::stable_sort(solves.begin(), solves.end(), [](const Listed& a, const Listed& b) { return a.saved > b.saved; });
  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("folder");
  w.string(path_text(f));
  w.key("solves");
  w.begin_array();
  // Inserted as it stands, so each `describe` function must supply one complete JSON value.
  for (const Listed& d : solves) w.raw(d.json);
  w.end_array();
  w.end_object();
  return text;
}

std::string listing() { return listing_of(folder(), "qvpf", describe_file); }

Result<std::string> set_folder(std::span<const std::uint8_t> payload) {
  Result<std::string> chosen = read_text_field(payload, "struct Chosen", "path");
  if (!chosen) return plo::fail(chosen.error());
  const std::string p(trim_white(*chosen));
  // Also refuses an empty path, including one that was only white space.
  if (!absolute(p)) return plo::fail(std::string(kNotWhole));
  // The system would stop at the NUL and create a folder never chosen.
  if (p.find('\0') != std::string::npos) return plo::fail(std::string(kNotWhole));
  const std::string cannot = "Solves cannot be saved in " + p + ": ";
  if (const int error = platform::make_folders(p.c_str(), 0777); error != 0) return plo::fail(cannot + system_text(error));
  // Tested after the folder is made and before it is remembered, so a folder that cannot be
  // written never replaces the earlier choice.
  if (Status st = write_test(p); !st) return plo::fail(cannot + st.error());
  const std::optional<std::string> choice = folder_choice();
  if (!choice) return plo::fail(std::string(kNotRemembered) + ".");
  // On failure here the new folder stays on disk, but the request reports the error instead of a
  // listing.
  if (Status st = remember(*choice, p); !st) return plo::fail(std::string(kNotRemembered) + ": " + st.error());
  return listing();
}

}  // namespace engine::saved_folder
