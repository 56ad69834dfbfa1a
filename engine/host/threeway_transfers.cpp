// The three-way service's files: solves written to and read from ".plosolve"
// files, handed to the page and taken back in pieces through the scratch
// file, copied into the baseline, and kept by name in the folder of saved
// three-way solves.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "core/fatal.h"
#include "core/json.h"
#include "host/memory_budget.h"
#include "host/operations.h"
#include "host/threeway_records.h"
#include "host/threeway.h"
#include "platform/files.h"
#include "preflop/saved/three_way.h"

namespace engine {
namespace {

namespace json = plo::json;
namespace saved = plo::preflop::saved;
using plo::fail;
using plo::ok;
using plo::Result;
using plo::Status;
using Solver = ThreeWay::Solver;

constexpr std::string_view kNoSolve = "No three-way solve is set up.";
constexpr std::string_view kNotSaved = "The solve could not be saved: ";
constexpr std::string_view kNotKept = "The solve could not be kept: ";
constexpr std::string_view kNotOpened = "The saved solve could not be opened: ";
constexpr std::string_view kNotRead = "The saved solve could not be read: ";
constexpr std::string_view kNotDeleted = "The saved solve could not be deleted: ";
constexpr std::string_view kNoFolder = "The folder for saved solves could not be made: ";
constexpr std::string_view kTooMuch = "Ask for at most 64 MB at a time.";
constexpr std::string_view kEmpty = "The request is empty.";
constexpr std::string_view kCutShort = "The request is cut short.";
constexpr std::string_view kWholePath = "Give the whole path of the file.";
constexpr std::string_view kName = "Give the solve a name.";
constexpr std::string_view kScratch = "quorvanta-three-way-";
constexpr std::string_view kBaselineFile = "quorvanta-three-way-baseline-";
constexpr std::uint64_t kMaxPiece = std::uint64_t{64} << 20;

Answer refuse(std::string_view sentence) { return Answer::refusal(sentence); }
Answer refuse(std::string_view prefix, const std::string& error) {
  return Answer::refusal(std::string(prefix) + error);
}

std::string system_text(int error) { return std::strerror(error); }

std::string bytes_answer(std::uint64_t n) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("bytes");
  w.u64(n);
  w.end_object();
  return out;
}

// ---- Request records -----------------------------------------------------------

struct Part {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

struct InFile {
  std::string path;
  std::uint64_t offset = 0;
};

struct Named {
  std::string name;
  // `save`'s display value as compact JSON with sorted keys (json::sorted_text).
  std::string display = "null";
};


Status read_part(const json::Value& v, Part& out) {
  if (v.kind == json::Kind::array) {
    if (v.items.size() < 2) return json::invalid_length(v, "struct Part with 2 elements");
    if (v.items.size() > 2) return too_many(v);
    if (Status st = json::read(v.items[0], out.from); !st) return st;
    return json::read(v.items[1], out.to);
  }
  return json::read_object(v, "struct Part", {"from", "to"}, {"from", "to"},
                           [&](std::string_view key, const json::Value& x) -> Status {
                             return json::read(x, key == "from" ? out.from : out.to);
                           });
}

Status read_in_file(const json::Value& v, InFile& out) {
  if (v.kind == json::Kind::array) {
    if (v.items.size() < 2) return json::invalid_length(v, "struct InFile with 2 elements");
    if (v.items.size() > 2) return too_many(v);
    if (Status st = json::read(v.items[0], out.path); !st) return st;
    return json::read(v.items[1], out.offset);
  }
  return json::read_object(v, "struct InFile", {"path", "offset"}, {"path", "offset"},
                           [&](std::string_view key, const json::Value& x) -> Status {
                             if (key == "path") return json::read(x, out.path);
                             return json::read(x, out.offset);
                           });
}

Status read_named(const json::Value& v, Named& out) {
  if (v.kind == json::Kind::array) {
    if (v.items.empty()) return json::invalid_length(v, "struct Named with 2 elements");
    if (v.items.size() > 2) return too_many(v);
    return json::read(v.items[0], out.name);
  }
  // "display" is never built here: `save` takes it as text.
  return json::read_object(v, "struct Named", {"name", "display"}, {"name"},
                           [&](std::string_view key, const json::Value& x) -> Status {
                             return key == "name" ? json::read(x, out.name) : ok();
                           });
}

// A key given twice inside the display of the array form `[name, display]`,
// where it stands in `text`. The object form meets such a repeat when its
// record is read; the array form reads its name with the display blanked
// out, and a repeat kept would make a file whose header no reader takes.
// The display is checked as the value of an object's one skipped key, so
// nothing of it is built: the copy turns `[` into `{`, the name (a string,
// read already) into the key "", the comma into a colon and `]` into `}`,
// every byte keeping its place so the reader's positions are the request's.
Status check_display_element(std::string_view text) {
  const std::optional<std::string_view> name = json::element_text(text, 0);
  if (!name || name->size() < 2) return ok();
  const auto at = [&](std::string_view part) { return static_cast<std::size_t>(part.data() - text.data()); };
  std::string keyed(text);
  keyed[text.find('[')] = '{';
  keyed[at(*name)] = '"';
  keyed[at(*name) + 1] = '"';
  for (std::size_t i = at(*name) + 2; i < at(*name) + name->size(); ++i) keyed[i] = ' ';
  keyed[text.find(',', at(*name) + name->size())] = ':';
  keyed[text.rfind(']')] = '}';
  Result<json::Value> v = json::parse(keyed, std::span<const std::string_view>());
  if (!v) return fail(v.error());
  if (const json::Member* repeated = json::skipped_repeat(*v)) return json::duplicate_field(*repeated);
  return ok();
}

constexpr std::string_view kPartKeys[] = {"from", "to"};
constexpr std::string_view kInFileKeys[] = {"path", "offset"};
constexpr std::string_view kNameKey[] = {"name"};
// `save` keeps the display value as it came, every key inside it, as its
// text: a document of it would cost over a hundred bytes a value. `open` and
// `remove` ignore it.
Result<Named> read_named_request(std::span<const std::uint8_t> payload, bool keep_display) {
  if (!keep_display) return read_request<Named>(payload, kNameKey, read_named);
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (Status st = json::check(text); !st) return plo::fail(std::string(kRequestPrefix) + st.error());
  std::optional<std::string_view> display = json::member_text(text, "display");
  Result<Named> r = plo::fail("");
  if (std::optional<std::string_view> second = json::element_text(text, 1)) {
    // The array form would build the display as an element: the name is
    // read from a copy where it is blanked out, lines kept, so every
    // position the reader reports stays where it was.
    display = second;
    std::string blanked(text);
    const std::size_t at = static_cast<std::size_t>(second->data() - text.data());
    for (std::size_t i = 0; i < second->size(); ++i)
      if (blanked[at + i] != '\n') blanked[at + i] = i == 0 ? '0' : ' ';
    r = read_request<Named>(std::span(reinterpret_cast<const std::uint8_t*>(blanked.data()), blanked.size()),
                            kNameKey, read_named);
    if (r)
      if (Status st = check_display_element(text); !st) return plo::fail(std::string(kRequestPrefix) + st.error());
  } else {
    r = read_request<Named>(payload, kNameKey, read_named);
  }
  if (r && display) r->display = json::sorted_text(*display);
  return r;
}


// ---- Saving and loading ----------------------------------------------------------

Result<std::uint64_t> save(const ThreeWay& state, const std::string& path, std::string_view display = "null",
                           std::span<const std::uint8_t> leading = {}, bool noted = false) {
  // A save to the user's own path is the one the page watches; the notes go
  // out only when its request asked for them.
  return saved::save_three_way_after(*state.main, state.seconds, display, path, leading, {},
                                     noted ? saved::SaveProgress(note_progress) : saved::SaveProgress());
}

// The file's figure is checked against what the process can still take
// before the solve is built; tables the system still will not grant refuse
// the load the same way, and the half-read solve goes with the failure.
// An open from the user's own file is watched like the save to one: its notes
// go out only when its request asked for them, from the pool's thread while
// the request's own thread waits for it.
Result<saved::LoadedThreeWay> load(const std::string& path, std::uint64_t offset, SolverPool& pool,
                                   bool noted = false) {
  saved::LoadOptions options;
  options.available_bytes = available_memory(pool.threads);
  const saved::LoadProgress progress = noted ? saved::LoadProgress(note_progress) : saved::LoadProgress();
  try {
    return pool.execute([&] { return saved::load_three_way_at(path, offset, options, progress); });
  } catch (const std::bad_alloc&) {
    return plo::fail(
        "the system would not give it the memory it needs now. Close other programs, or open the solve on a "
        "machine with more memory.");
  }
}

// A path the page may save to: text, absolute, naming a regular file or
// nothing, and not one of the engine's own unfinished saves. Bytes that are
// not UTF-8 would be read as U+FFFD and a NUL would end the name early: either
// way another file than the one asked for.
Status check_target(const std::string& path) {
  if (path.find('\0') != std::string::npos || json::to_valid_utf8(path) != path)
    return fail(std::string(kNotSaved) + "the path is not UTF-8 text.");
  if (path.empty() || path.front() != '/') return fail(std::string(kWholePath));
  const std::size_t slash = path.rfind('/');
  const std::optional<std::string_view> ext = extension_of(std::string_view(path).substr(slash + 1));
  if (ext && *ext == "part") return fail(std::string(kNotSaved) + "a file ending in .part is an unfinished save.");
  if (const platform::Examined named = platform::examine(path.c_str());
      named.error == 0 && named.kind != platform::FileKind::regular)
    return fail(std::string(kNotSaved) + "the path names something that is not a file.");
  return ok();
}

Handled save_to(ThreeWay& state, std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) return refuse(kTooShort);
  std::uint32_t h = 0;
  std::memcpy(&h, payload.data(), 4);
  if (std::uint64_t{payload.size()} < 4 + std::uint64_t{h}) return refuse(kCutShort);
  const auto leading = payload.subspan(4, h);
  const auto rest = payload.subspan(4 + std::size_t{h});
  const std::string path(reinterpret_cast<const char*>(rest.data()), rest.size());
  if (!state.main) return refuse(kNoSolve);
  if (Status st = check_target(path); !st) return refuse(st.error());
  Result<std::uint64_t> n = save(state, path, {}, leading, true);
  if (!n) return refuse(kNotSaved, n.error());
  return Answer::text(bytes_answer(*n));
}

Handled open_from(ThreeWay& state, std::span<const std::uint8_t> payload, SolverPool& pool, bool baseline) {
  Result<InFile> req = read_request<InFile>(payload, kInFileKeys, read_in_file);
  if (!req) return refuse(req.error());
  std::unique_ptr<Solver>& slot = baseline ? state.baseline : state.main;
  // Freeing a solve of gigabytes takes a good part of a second on a loaded
  // machine, and the load's own first note comes after it: the file's size
  // goes out first, so a watcher's bar has its amount while the old solve goes.
  if (!baseline)
    if (const platform::Examined named = platform::examine(req->path.c_str());
        named.error == 0 && named.kind == platform::FileKind::regular)
      note_progress(std::min(req->offset, named.size_bytes), named.size_bytes);
  slot.reset();
  if (!baseline) state.seconds = 0;
  Result<saved::LoadedThreeWay> got = load(req->path, req->offset, pool, !baseline);
  if (!got) return refuse(kNotOpened, got.error());
  slot = std::move(got->solver);
  if (baseline) return Answer::success();
  state.seconds = got->header.seconds;
  Result<std::string> st = ThreeWay::status(state);
  return Answer::text(*st);
}

// ---- Transfers in pieces -----------------------------------------------------------

Handled snapshot(ThreeWay& state) {
  if (!state.main) return refuse(kNoSolve);
  Result<std::string> file = state.temp.file(kScratch);
  if (!file) return refuse(kNotSaved, file.error());
  Result<std::uint64_t> n = save(state, *file);
  if (!n) return refuse(kNotSaved, n.error());
  return Answer::text(bytes_answer(*n));
}

Handled snapshot_part(ThreeWay& state, std::span<const std::uint8_t> payload) {
  Result<Part> req = read_request<Part>(payload, kPartKeys, read_part);
  if (!req) return refuse(req.error());
  if (req->to < req->from || req->to - req->from > kMaxPiece) return refuse(kTooMuch);
  Result<std::string> file = state.temp.file(kScratch);
  if (!file) return refuse(kNotRead, file.error());
  Result<saved::Fd> fd = saved::open_regular(*file);
  if (!fd) return refuse(kNotRead, fd.error());
  const platform::Bytes file_size = platform::file_size(fd->get());
  if (file_size.error != 0) return refuse(system_text(file_size.error));
  const std::uint64_t size = file_size.bytes;
  const std::uint64_t n = req->from < size ? std::min(req->to - req->from, size - req->from) : 0;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
  std::uint64_t got = 0;
  while (got < n) {
    const platform::Transfer r =
        platform::read_some_at(fd->get(), out.data() + got, static_cast<std::size_t>(n - got), req->from + got);
    if (r.error != 0) return refuse(system_text(r.error));
    if (r.bytes == 0) break;
    got += r.bytes;
  }
  out.resize(static_cast<std::size_t>(got));
  if (Status st = fd->close(); !st) return refuse(st.error());
  if (req->to >= size) platform::remove_file(file->c_str());
  return Answer::success(0, std::move(out));
}

// One piece of a solve coming from the page: flags (1 first, 2 last), then
// bytes; the last piece loads the file into the main solve or the baseline.
Handled take_piece(ThreeWay& state, std::span<const std::uint8_t> payload, SolverPool& pool, bool baseline) {
  if (baseline && !payload.empty() && (payload[0] & 2)) state.baseline.reset();
  if (payload.empty()) return refuse(kEmpty);
  const std::uint8_t flags = payload[0];
  Result<std::string> file = state.temp.file(baseline ? kBaselineFile : kScratch);
  if (!file) return refuse(kNotOpened, file.error());
  {
    const platform::Opened opened = platform::open_for_writing(
        file->c_str(), (flags & 1) ? platform::WriteAt::emptied : platform::WriteAt::end, platform::Links::refuse, 0600);
    if (opened.fd < 0) return refuse(kNotOpened, system_text(opened.error));
    saved::Fd fd(opened.fd);
    if (Status st = saved::write_all(fd.get(), payload.subspan(1)); !st) return refuse(kNotOpened, st.error());
    if (Status st = fd.close(); !st) return refuse(kNotOpened, st.error());
  }
  if (!(flags & 2)) return Answer::success();
  if (!baseline) {
    state.main.reset();
    state.seconds = 0;
  }
  Result<saved::LoadedThreeWay> got = load(*file, 0, pool);
  platform::remove_file(file->c_str());
  if (!got) return refuse(kNotOpened, got.error());
  if (baseline) {
    state.baseline = std::move(got->solver);
    return Answer::success();
  }
  state.main = std::move(got->solver);
  state.seconds = got->header.seconds;
  return Answer::text(*ThreeWay::status(state));
}

Handled keep(ThreeWay& state, SolverPool& pool) {
  if (!state.main) return refuse(kNoSolve);
  Result<std::string> file = state.temp.file(kBaselineFile);
  if (!file) return refuse(kNotKept, file.error());
  if (Result<std::uint64_t> n = save(state, *file); !n) return refuse(kNotKept, n.error());
  state.baseline.reset();
  Result<saved::LoadedThreeWay> got = load(*file, 0, pool);
  platform::remove_file(file->c_str());
  if (!got) return refuse(kNotKept, got.error());
  state.baseline = std::move(got->solver);
  return Answer::success();
}

// ---- The folder of saved solves ---------------------------------------------------

struct Target {
  std::string name;
  std::string path;
};

Result<Target> file_for(std::string_view name) {
  std::optional<std::string> clean = clean_name(name);
  if (!clean) return fail(std::string(kName));
  std::string folder = three_way_folder();
  return Target{*clean, folder + "/" + *clean + ".qv3w"};
}

using Entry = saved_folder::Listed;

Result<Entry> describe(const std::string& name, const std::string& path) {
  Result<saved::OpenFile> f = saved::open_reader(path);
  if (!f) return fail(f.error());
  Result<saved::ThreeWayHeader> h = saved::read_three_way_header(f->reader);
  if (!h) return fail(h.error());
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("bytes");
  w.u64(f->reader.size());
  w.key("display");
  w.raw(h->display);
  w.key("file");
  w.string(path_text(path));
  w.key("iteration");
  w.u64(h->iteration);
  w.key("name");
  w.string(name);
  w.key("saved");
  w.u64(h->saved);
  w.key("seconds");
  w.f64(h->seconds);
  w.key("spot");
  w.raw(plo::preflop::threeway::serialize(h->config));
  w.end_object();
  return Entry{out, h->saved};
}

std::string listing() { return saved_folder::listing_of(three_way_folder(), "qv3w", describe); }

// Every missing folder of `path`, as mkdir -p.
Status make_folders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (const int error = platform::make_folder(part.c_str(), 0755); error != 0 && error != EEXIST)
      return fail(system_text(error));
  }
  const platform::Examined named = platform::examine(path.c_str());
  if (named.error != 0) return fail(system_text(named.error));
  if (named.kind != platform::FileKind::folder) return fail(system_text(ENOTDIR));
  return ok();
}

Handled save_named(ThreeWay& state, std::span<const std::uint8_t> payload) {
  Result<Named> req = read_named_request(payload, true);
  if (!req) return refuse(req.error());
  Result<Target> target = file_for(req->name);
  if (!target) return refuse(target.error());
  if (!state.main) return refuse(kNoSolve);
  const std::string folder = target->path.substr(0, target->path.rfind('/'));
  if (Status st = make_folders(folder); !st) return refuse(kNoFolder, st.error());
  if (Result<std::uint64_t> n = save(state, target->path, req->display); !n) return refuse(kNotSaved, n.error());
  Result<Entry> entry = describe(target->name, target->path);
  if (!entry) return refuse(entry.error());
  return Answer::text(entry->json);
}

Handled open_named(ThreeWay& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  Result<Named> req = read_named_request(payload, false);
  if (!req) return refuse(req.error());
  Result<Target> target = file_for(req->name);
  if (!target) return refuse(target.error());
  state.main.reset();
  state.seconds = 0;
  Result<saved::LoadedThreeWay> got = load(target->path, 0, pool);
  if (!got) return refuse(kNotOpened, got.error());
  state.main = std::move(got->solver);
  state.seconds = got->header.seconds;
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("display");
  w.raw(got->header.display);
  w.key("spot");
  w.raw(plo::preflop::threeway::serialize(state.main->config));
  w.key("status");
  w.raw(*ThreeWay::status(state));
  w.end_object();
  return Answer::text(out);
}

Handled remove_named(std::span<const std::uint8_t> payload) {
  Result<Named> req = read_named_request(payload, false);
  if (!req) return refuse(req.error());
  Result<Target> target = file_for(req->name);
  if (!target) return refuse(target.error());
  if (const int error = platform::remove_file(target->path.c_str()); error != 0)
    return refuse(kNotDeleted, system_text(error));
  return Answer::success();
}

}  // namespace

Handled three_way_files(ThreeWay& state, std::uint32_t op, std::span<const std::uint8_t> payload,
                        SolverPool& pool) {
  switch (op) {
    case ops::threeway::kList:
      return Answer::text(listing());
    case ops::threeway::kSaveNamed:
      return save_named(state, payload);
    case ops::threeway::kOpenNamed:
      return open_named(state, payload, pool);
    case ops::threeway::kRemoveNamed:
      return remove_named(payload);
    case ops::threeway::kSnapshot:
      return snapshot(state);
    case ops::threeway::kRestore:
      return take_piece(state, payload, pool, false);
    case ops::threeway::kSnapshotPart:
      return snapshot_part(state, payload);
    case ops::threeway::kKeepBaseline:
      return keep(state, pool);
    case ops::threeway::kBaselineRestore:
      return take_piece(state, payload, pool, true);
    case ops::threeway::kSaveTo:
      return save_to(state, payload);
    case ops::threeway::kOpenFrom:
      return open_from(state, payload, pool, false);
    case ops::threeway::kBaselineFrom:
      return open_from(state, payload, pool, true);
    default:
      return std::nullopt;
  }
}

}  // namespace engine
