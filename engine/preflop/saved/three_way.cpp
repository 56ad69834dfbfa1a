#include "preflop/saved/three_way.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "preflop/saved/header.h"
#include "preflop/saved/sections.h"

namespace plo::preflop::saved {
namespace {

using threeway::Aim;
using threeway::Lock;
using threeway::ThreeWaySolver;

Shared::Form regret_form(Precision p) {
  if (p == Precision::full) return Shared::Form::full;
  return p == Precision::compact ? Shared::Form::compact : Shared::Form::half;
}
Shared::Form sum_form(Precision p) { return sum_width(p) == 4 ? Shared::Form::full : Shared::Form::half; }

// The tables section of a three-way layout: its compact regret table keeps
// every entry as an 8-bit code (no 16-bit part).
std::uint64_t tables_bytes(Precision p, std::uint64_t entries) {
  return stored_bytes(regret_form(p), entries, 0) + stored_bytes(sum_form(p), entries, 0);
}

std::span<const std::uint8_t> bytes_of(const large::Buffer<std::uint64_t>& b) {
  return {reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::size_t>(b.size() * 8)};
}
std::span<std::uint8_t> writable_bytes_of(const large::Buffer<std::uint64_t>& b) {
  return {reinterpret_cast<std::uint8_t*>(b.data()), static_cast<std::size_t>(b.size() * 8)};
}

Status write_floats(Writer& w, const std::vector<float>& xs) {
  for (const float x : xs)
    if (Status st = w.f32(x); !st) return st;
  return ok();
}

// What write_additions writes, so a save knows its size before it starts.
std::uint64_t additions_bytes(const ThreeWaySolver& s) {
  std::uint64_t n = 4 + 4 + 3 * (1 + 5 * 4);
  for (const Lock& lock : s.locks) n += 8 + 4 * std::uint64_t{lock.rows.size()};
  for (const Aim& aim : s.aims)
    n += 8 + 4 * (std::uint64_t{aim.target.size()} + aim.base.size() + aim.offsets.size());
  return n;
}

// The locks, the aims and the three seat records.
Status write_additions(int fd, const ThreeWaySolver& s) {
  Writer w(fd);
  if (Status st = w.u32(static_cast<std::uint32_t>(s.locks.size())); !st) return st;
  for (const Lock& lock : s.locks) {
    if (Status st = w.u32(lock.node); !st) return st;
    if (Status st = w.u32(static_cast<std::uint32_t>(lock.rows.size())); !st) return st;
    if (Status st = write_floats(w, lock.rows); !st) return st;
  }
  if (Status st = w.u32(static_cast<std::uint32_t>(s.aims.size())); !st) return st;
  for (const Aim& aim : s.aims) {
    if (Status st = w.u32(aim.node); !st) return st;
    if (Status st = w.u32(static_cast<std::uint32_t>(aim.target.size())); !st) return st;
    for (const std::vector<float>* list : {&aim.target, &aim.base, &aim.offsets})
      if (Status st = write_floats(w, *list); !st) return st;
  }
  for (int seat = 0; seat < 3; ++seat) {
    const std::optional<Profile>& p = s.profiles[static_cast<std::size_t>(seat)];
    const Profile shown = p ? *p : Profile{};
    const std::uint8_t present = p ? 1 : 0;
    if (Status st = w.write(&present, 1); !st) return st;
    for (const float x : {shown.fold, shown.raise, shown.bet, shown.bet_min, shown.raise_min})
      if (Status st = w.f32(x); !st) return st;
  }
  return w.flush();
}

// `count` floats, checked against the bytes left before the room is taken.
Status read_floats(Reader& r, std::uint64_t count, std::vector<float>& out) {
  if (!r.holds(count, 4)) return fail(kShortFile);
  out.resize(count);
  for (float& x : out)
    if (Status st = r.read_f32(x); !st) return st;
  return ok();
}

Status read_locks(Reader& r, std::vector<Lock>& locks) {
  std::uint32_t count = 0;
  if (Status st = r.read_u32(count); !st) return st;
  if (!r.holds(count, 8)) return fail(kShortFile);
  locks.resize(count);
  for (Lock& lock : locks) {
    std::uint32_t length = 0;
    if (Status st = r.read_u32(lock.node); !st) return st;
    if (Status st = r.read_u32(length); !st) return st;
    if (Status st = read_floats(r, length, lock.rows); !st) return st;
  }
  return ok();
}

// Aims and seat records; a file that ends before the aims count has none.
Status read_aims(Reader& r, std::vector<Aim>& aims, std::array<std::optional<Profile>, 3>& profiles,
                 bool& present) {
  present = r.left() >= 4;
  if (!present) return ok();
  std::uint32_t count = 0;
  if (Status st = r.read_u32(count); !st) return st;
  if (!r.holds(count, 8)) return fail(kShortFile);
  aims.resize(count);
  for (Aim& aim : aims) {
    std::uint32_t length = 0;
    if (Status st = r.read_u32(aim.node); !st) return st;
    if (Status st = r.read_u32(length); !st) return st;
    if (!r.holds(length, 12)) return fail(kShortFile);
    for (std::vector<float>* list : {&aim.target, &aim.base, &aim.offsets})
      if (Status st = read_floats(r, length, *list); !st) return st;
  }
  for (std::optional<Profile>& slot : profiles) {
    std::uint8_t present_byte = 0;
    Profile p;
    if (Status st = r.read(std::span(&present_byte, 1)); !st) return st;
    for (float* x : {&p.fold, &p.raise, &p.bet, &p.bet_min, &p.raise_min})
      if (Status st = r.read_f32(*x); !st) return st;
    if (present_byte == 1)
      slot = p;
    else
      slot.reset();
  }
  return ok();
}

Status read_ranges(Reader& r, std::vector<std::string>& ranges) {
  std::uint32_t count = 0;
  if (Status st = r.read_u32(count); !st) return st;
  if (!r.holds(count, 4)) return fail(kShortFile);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t length = 0;
    if (Status st = r.read_u32(length); !st) return st;
    if (!r.holds(length, 1)) return fail(kShortFile);
    std::string text(length, '\0');
    if (Status st = r.read(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())); !st) return st;
    if (json::to_valid_utf8(text) != text) return fail(kRangeNotText);
    ranges.push_back(std::move(text));
  }
  return ok();
}

// The bytes write_marks takes for the solver's marks.
std::uint64_t marks_bytes(const ThreeWaySolver& s) {
  std::uint64_t n = 4;
  for (const threeway::Mark& m : s.marks) {
    n += 8;
    for (const auto& row : m.rows) n += 4 + 4 * std::uint64_t{row.size()};
  }
  return n;
}

std::vector<ShareMark> marks_of(const ThreeWaySolver& s) {
  std::vector<ShareMark> out;
  out.reserve(s.marks.size());
  for (const threeway::Mark& m : s.marks) out.push_back(ShareMark{m.iteration, m.rows});
  return out;
}

// The opened block's reader; a name that is not a regular file (a folder,
// a FIFO, a device) is not a saved solve.
Result<OpenFile> open_block(const std::string& path, std::uint64_t offset) {
  Result<OpenFile> f = open_reader(path);
  if (!f) {
    const engine::platform::Examined named = engine::platform::examine(path.c_str());
    if (named.error == 0 && named.kind != engine::platform::FileKind::regular)
      return fail(named.kind == engine::platform::FileKind::folder ? kFolderNotThreeWay : kNotThreeWay);
    return fail(f.error());
  }
  f->reader.seek(offset);
  return f;
}

// A mark holds each flop decision's shares, action-major over the acting
// seat's sampled classes (as `take_mark` writes them).
std::vector<std::uint64_t> mark_rows(const ThreeWaySolver& s) {
  std::vector<std::uint64_t> rows;
  rows.reserve(s.flop_decisions.size());
  for (const std::uint32_t node : s.flop_decisions) {
    const threeway::Step& n = s.steps[node];
    rows.push_back(std::uint64_t{threeway::sample_count(s.hands[n.seat].class_count())} * n.actions);
  }
  return rows;
}

// The tables of an open, read on a thread of their own from the reader's
// position while the caller builds the solver; the caller touches neither
// the reader nor the tables until `finish` or `stop` has joined the thread.
class TableReading {
 public:
  TableReading() = default;
  TableReading(const TableReading&) = delete;
  TableReading& operator=(const TableReading&) = delete;
  ~TableReading() { stop(); }

  void start(Reader& r, ThreeWaySolver::Tables tables) {
    tables_ = std::move(tables);
    started_ = true;
    const auto read = [this, &r] {
      try {
        status_ = read_tables(r, tables_.regrets, tables_.sums, &stopped_);
      } catch (const std::bad_alloc&) {
        out_of_memory_ = true;
      }
    };
    try {
      thread_ = std::thread(read);
    } catch (const std::system_error&) {
      read();  // no thread to be had: read first, build after, as one thread does
    }
  }

  // The tables as read, once the thread is done; std::bad_alloc when the
  // system would not give their memory. A reading never started is a file
  // that does not hold its tables, which the caller's checks refuse first.
  Result<ThreeWaySolver::Tables> finish() {
    if (thread_.joinable()) thread_.join();
    if (out_of_memory_) throw std::bad_alloc();
    if (!started_) return fail(kShortFile);
    if (!status_) return fail(status_.error());
    return std::move(tables_);
  }

  // Gives up the reading and waits for its thread.
  void stop() {
    stopped_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }

 private:
  ThreeWaySolver::Tables tables_;
  std::atomic<bool> stopped_{false};
  bool started_ = false;
  bool out_of_memory_ = false;
  Status status_ = ok();
  std::thread thread_;
};

}  // namespace

std::string header_json(const ThreeWayHeader& h) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("config");
  threeway::write_json(w, h.config);
  w.key("iteration");
  w.u64(h.iteration);
  w.key("walks");
  w.u64(h.walks);
  w.key("value");
  w.begin_array();
  for (const double v : h.value) w.f64(v);
  w.end_array();
  w.key("settling");
  write_json(w, h.settling);
  w.key("seconds");
  w.f64(h.seconds);
  w.key("saved");
  w.u64(h.saved);
  w.key("entries");
  w.u64(h.entries);
  w.key("values");
  w.u64(h.values);
  w.key("nextMark");
  w.u64(h.next_mark);
  w.key("display");
  w.raw(h.display);
  w.end_object();
  return out;
}

Result<ThreeWayHeader> parse_three_way_header(std::string_view text) {
  // Everything but the display is built; the display is checked, then kept
  // as its text.
  static constexpr std::string_view kKept[] = {"config", "iteration", "walks",  "value",  "settling",
                                               "seconds", "saved",    "entries", "values", "nextMark"};
  static constexpr std::string_view kWhole[] = {"config", "settling"};
  Result<json::Value> v = json::parse(text, kKept, kWhole);
  if (!v) return fail(kUnreadable + v.error());
  ThreeWayHeader h;
  Status st = json::read_object(
      *v, "struct ThreeWayHeader",
      {"config", "iteration", "walks", "value", "settling", "seconds", "saved", "entries", "values", "nextMark",
       "display"},
      {"config", "iteration", "walks", "value", "seconds", "saved", "entries", "values", "nextMark"},
      [&](std::string_view key, const json::Value& x) -> Status {
        if (key == "config") return threeway::read(x, h.config);
        if (key == "iteration") return json::read(x, h.iteration);
        if (key == "walks") return json::read(x, h.walks);
        if (key == "value") return read_value_array(x, h.value);
        if (key == "settling") return read_settling(x, h.settling);
        if (key == "seconds") return read_f64_or_nan(x, h.seconds);
        if (key == "saved") return json::read(x, h.saved);
        if (key == "entries") return json::read(x, h.entries);
        if (key == "values") return json::read(x, h.values);
        if (key == "nextMark") return json::read(x, h.next_mark);
        return ok();
      });
  if (!st) return fail(kUnreadable + st.error());
  if (const std::optional<std::string_view> display = json::member_text(text, "display"))
    h.display = json::sorted_text(*display);
  return h;
}

Result<ThreeWayHeader> read_three_way_header(Reader& r) {
  Result<std::string> text = read_header_text(r, kThreeWayMagic, kNotThreeWay);
  if (!text) return fail(text.error());
  return parse_three_way_header(*text);
}

Result<std::uint64_t> save_three_way_after(const ThreeWaySolver& s, double seconds, std::string_view display,
                                           const std::string& path, std::span<const std::uint8_t> leading,
                                           const SaveOptions& options, const SaveProgress& progress) {
  ThreeWayHeader h;
  h.config = s.config;
  h.config.ranges.clear();
  h.iteration = s.iterations;
  h.walks = s.total_walks;
  h.value = s.seat_values;
  h.settling = s.settling;
  h.seconds = seconds;
  h.saved = options.clock();
  h.entries = s.regrets.size();
  h.values = s.values.size();
  h.next_mark = s.next_mark;
  h.display = display.empty() ? "null" : std::string(display);
  const std::string text = header_json(h);
  // Nothing is opened for a header no reader would take back (a display
  // with a key given twice, or one past the header's bound): the file it
  // would replace stays as it was.
  if (text.size() > kMaxHeaderBytes)
    return fail("its settings would take " + std::to_string(text.size()) + " bytes, more than the " +
                std::to_string(kMaxHeaderBytes) + " a saved solve's header may hold.");
  if (Result<ThreeWayHeader> back = parse_three_way_header(text); !back) return fail(back.error());

  // The file's size is known before a byte is written, so the first note
  // goes out at once and every write reports against it: the sections before
  // the tables run to megabytes for a spot from a preflop line (the page's
  // header carries its ranges twice), and a watcher saw nothing move while
  // they went out.
  std::uint64_t ranges_bytes = 4;
  for (const std::string& range : s.config.ranges) ranges_bytes += 4 + std::uint64_t{range.size()};
  const std::uint64_t after_tables = table_bytes(s.regrets) + table_bytes(s.sums) + bytes_of(s.values).size() + additions_bytes(s);
  std::uint64_t total = std::uint64_t{leading.size()} + 8 + 4 + text.size() + ranges_bytes + marks_bytes(s) + after_tables;

  Result<Replacement> file = Replacement::create(path);
  if (!file) return fail(file.error());
  const int fd = file->fd();
  if (progress) progress(0, total);
  const WriteWatch watch(fd, [&](std::uint64_t written) {
    if (progress) progress(std::min(written, total), total);
  });
  {
    Writer w(fd);
    if (Status st = w.write(leading); !st) return fail(st.error());
    if (Status st = w.write(kThreeWayMagic, 8); !st) return fail(st.error());
    if (Status st = w.u32(static_cast<std::uint32_t>(text.size())); !st) return fail(st.error());
    if (Status st = w.write(text.data(), text.size()); !st) return fail(st.error());
    if (Status st = w.u32(static_cast<std::uint32_t>(s.config.ranges.size())); !st) return fail(st.error());
    for (const std::string& range : s.config.ranges) {
      if (Status st = w.u32(static_cast<std::uint32_t>(range.size())); !st) return fail(st.error());
      if (Status st = w.write(range.data(), range.size()); !st) return fail(st.error());
    }
    if (Status st = write_marks(w, marks_of(s)); !st) return fail(st.error());
    if (Status st = w.flush(); !st) return fail(st.error());
  }
  const engine::platform::Bytes position = engine::platform::file_position(fd);
  if (position.error != 0) return fail(std::strerror(position.error));
  // What was written decides: a count above that missed a byte would only
  // move the bar's end.
  const std::uint64_t before_tables = position.bytes;
  total = before_tables + after_tables;
  if (progress) progress(before_tables, total);
  if (Status st = write_tables(fd, s.regrets, s.sums); !st) return fail(st.error());
  {
    Writer w(fd);
    if (Status st = w.write(bytes_of(s.values)); !st) return fail(st.error());
    if (Status st = w.flush(); !st) return fail(st.error());
  }
  if (Status st = write_additions(fd, s); !st) return fail(st.error());
  return file->commit();
}

Result<LoadedThreeWay> load_three_way_at(const std::string& path, std::uint64_t offset,
                                         const LoadOptions& options, const LoadProgress& progress) {
  Result<OpenFile> f = open_block(path, offset);
  if (!f) return fail(f.error());
  Reader& r = f->reader;
  if (progress) {
    // The size goes out before a byte is read, so whoever watches has the
    // whole from the start.
    const std::uint64_t total = r.size();
    progress(std::min(offset, total), total);
    r.watch([&progress, total](std::uint64_t at) { progress(std::min(at, total), total); });
  }
  Result<ThreeWayHeader> h = read_three_way_header(r);
  if (!h) return fail(h.error());
  // The count must still have room for the next iteration.
  if (h->iteration == UINT32_MAX) return fail(kDamaged);

  threeway::ThreeWayConfig config = h->config;
  if (Status st = read_ranges(r, config.ranges); !st) return fail(st.error());
  std::vector<ShareMark> marks;
  const Status marks_read = read_marks(r, marks);
  const std::uint64_t available = options.available_bytes ? options.available_bytes
                                                        : engine::platform::memory_status().available_bytes;

  // Building the solver from its settings takes seconds for large ranges,
  // and nothing of the file is read meanwhile: the tables, nearly all of the
  // file, are read on a thread of their own while the solver is built, so
  // the reading (and its notes) goes on through the build. They are read
  // only when the file holds them and the machine has room for them; every
  // other check waits for the build, as it did before the tables were read.
  // Every entry takes a byte of the file at least: a count past the bytes
  // left is refused before its sizes are multiplied out.
  const bool tables_held =
      marks_read && h->entries <= r.left() && r.left() >= tables_bytes(config.precision, h->entries);
  const bool tables_fit =
      !available || ThreeWaySolver::tables_memory_bytes(config.precision, h->entries) <= available;
  TableReading reading;
  if (tables_held && tables_fit) reading.start(r, ThreeWaySolver::empty_tables(config, h->entries));
  const auto refuse = [&reading](const std::string& sentence) {
    reading.stop();
    return fail(sentence);
  };

  if (options.building) options.building();
  // Everything the file names is checked before the solver takes memory.
  Result<threeway::Estimate> e = ThreeWaySolver::estimate(config);
  if (!e) return refuse(e.error());
  if (h->entries != e->entries) return refuse(invalid().message);
  if (!marks_read) return refuse(marks_read.error());
  if (!tables_held) return refuse(kShortFile);
  if (available && e->memory_bytes > available) return refuse(memory_sentence(e->memory_bytes, available));

  Result<std::unique_ptr<ThreeWaySolver>> built = ThreeWaySolver::create(std::move(config), false);
  if (!built) return refuse(built.error());
  ThreeWaySolver& s = **built;
  if (!marks_fit(marks, mark_rows(s))) return refuse(kDamaged);
  s.marks.reserve(marks.size());
  for (ShareMark& m : marks) s.marks.push_back(threeway::Mark{m.iteration, std::move(m.rows)});
  Result<ThreeWaySolver::Tables> tables = reading.finish();
  if (!tables) return fail(tables.error());
  if (s.entries != h->entries) return invalid();
  s.regrets = std::move(tables->regrets);
  s.sums = std::move(tables->sums);

  if (h->values == s.values.size()) {
    if (Status st = r.read_direct(writable_bytes_of(s.values)); !st) return fail(st.error());
  } else if (h->values <= r.left() / 8) {
    if (Status st = r.skip(h->values * 8); !st) return fail(st.error());
  } else {
    r.seek(r.size());  // the skipped bytes run past the end: the next read fails
  }

  std::vector<Lock> locks;
  if (Status st = read_locks(r, locks); !st) return fail(st.error());
  if (Status st = s.restore_locks(std::move(locks)); !st) return fail(st.error());
  std::vector<Aim> aims;
  std::array<std::optional<Profile>, 3> profiles;
  bool present = false;
  if (Status st = read_aims(r, aims, profiles, present); !st) return fail(st.error());
  if (present)
    if (Status st = s.restore_aims(std::move(aims), profiles); !st) return fail(st.error());

  s.iterations = h->iteration;
  s.total_walks = h->walks;
  s.seat_values = h->value;
  s.settling = h->settling;
  s.next_mark = h->next_mark;
  return LoadedThreeWay{std::move(*built), std::move(*h)};
}

}  // namespace plo::preflop::saved
