/*
 * Writes and reads the binary sections that follow a header. Tables and value cells go between
 * memory and file as raw bytes, while marks are stored as counted lists of f32 values whichever
 * type the solver keeps. The sections carry no tag for their kind or storage form, so reading
 * works only when it follows the order of writing and the caller has already built tables of the
 * right form and size. Counts from the header decide whether the value sections are read at all.
 */
#include "preflop/saved/sections.h"

#include "preflop/saved/header.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace plo::preflop::saved {
namespace {

// A view of the buffer's own memory, without a copy, so the bytes are in the machine's order and
// the buffer must outlive the span.
template <class T>
std::span<const std::uint8_t> bytes_of(const large::Buffer<T>& b) {
  return {reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::size_t>(b.size() * sizeof(T))};
}
// The buffer is const but its cells are not: the span writes into them without changing the
// buffer's size.
template <class T>
std::span<std::uint8_t> writable_bytes_of(const large::Buffer<T>& b) {
  return {reinterpret_cast<std::uint8_t*>(b.data()), static_cast<std::size_t>(b.size() * sizeof(T))};
}

// Full and half tables are one block of cells. A compact table is three pieces in a row: its
// 16-bit part, its codes, and a four-byte power.
Status write_table(int fd, const Shared& t) {
  switch (t.form()) {
    case Shared::Form::full:
      return write_direct(fd, bytes_of(t.full_cells()));
    case Shared::Form::half:
      return write_direct(fd, bytes_of(t.half_cells()));
    case Shared::Form::compact:
      break;
  }
  const Compact& c = *t.compact_part();
  if (Status st = write_direct(fd, bytes_of(c.half())); !st) return st;
  if (Status st = write_direct(fd, bytes_of(c.codes())); !st) return st;
  // The signed power goes through an unsigned value so that its bits can be split, low byte first.
  // A power of -2 is stored as FE FF FF FF.
  const std::uint32_t p = static_cast<std::uint32_t>(c.power());
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
  return write_all(fd, b);
}

// Straight into `out`; with `stop`, in pieces of kWatchedReadBytes, giving up
// between two once it is set.
Status read_into(Reader& r, std::span<std::uint8_t> out, const std::atomic<bool>* stop) {
  if (stop == nullptr) return r.read_direct(out);
  while (!out.empty()) {
    // Checked before the first piece as well, so a flag that is already set stops the reading
    // before a byte of this block is read. Relaxed order is enough because the flag is a plain
    // signal and no other data is taken over with it.
    if (stop->load(std::memory_order_relaxed)) return fail(kStoppedReading);
    const std::size_t n = std::min(out.size(), kWatchedReadBytes);
    if (Status st = r.read_direct(out.first(n)); !st) return st;
    out = out.subspan(n);
  }
  return ok();
}

// Mirrors write_table piece by piece. The form comes from the table in memory, because the section
// does not record it.
Status read_table(Reader& r, Shared& t, const std::atomic<bool>* stop) {
  switch (t.form()) {
    case Shared::Form::full:
      return read_into(r, writable_bytes_of(t.full_cells()), stop);
    case Shared::Form::half:
      return read_into(r, writable_bytes_of(t.half_cells()), stop);
    case Shared::Form::compact:
      break;
  }
  Compact& c = *t.compact_part();
  if (Status st = read_into(r, writable_bytes_of(c.half()), stop); !st) return st;
  if (Status st = read_into(r, writable_bytes_of(c.codes()), stop); !st) return st;
  std::int32_t power = 0;
  if (Status st = r.read_i32(power); !st) return st;
  c.set_power(power);
  return ok();
}

// One mark: the iteration, the number of rows, then each row as its length and its values. Rows
// may differ in length.
template <class Row>
Status write_rows(Writer& w, std::uint32_t iteration, const std::vector<Row>& rows) {
  if (Status st = w.u32(iteration); !st) return st;
  if (Status st = w.u32(static_cast<std::uint32_t>(rows.size())); !st) return st;
  for (const Row& row : rows) {
    if (Status st = w.u32(static_cast<std::uint32_t>(row.size())); !st) return st;
    for (const auto v : row) {
      float f;
      // The loop variable is const, so the type to compare with is const float. Shares are widened
      // to f32 here, which gives both mark types the same layout in the file.
      if constexpr (std::is_same_v<decltype(v), const float>)
        f = v;
      else
        f = share_to_f32(v);
      if (Status st = w.f32(f); !st) return st;
    }
  }
  return ok();
}

// Marks in file order. Every count is checked against the bytes left: a mark
// takes at least 8 bytes, a row 4, a value 4.
template <class M, class Convert>
Status read_mark_list(Reader& r, std::vector<M>& marks, Convert convert) {
  std::uint32_t count = 0;
  if (Status st = r.read_u32(count); !st) return st;
  // A count of 3, for instance, needs at least 24 bytes left, for three iterations and three row
  // counts.
  if (!r.holds(count, 8)) return fail(kShortFile);
  for (std::uint32_t k = 0; k < count; ++k) {
    M mark;
    std::uint32_t rows = 0;
    if (Status st = r.read_u32(mark.iteration); !st) return st;
    if (Status st = r.read_u32(rows); !st) return st;
    if (!r.holds(rows, 4)) return fail(kShortFile);
    mark.rows.resize(rows);
    for (auto& row : mark.rows) {
      std::uint32_t length = 0;
      if (Status st = r.read_u32(length); !st) return st;
      if (!r.holds(length, 4)) return fail(kShortFile);
      row.resize(length);
      for (auto& v : row) {
        float f = 0;
        if (Status st = r.read_f32(f); !st) return st;
        v = convert(f);
      }
    }
    // A mark is added once it is complete. If a later one fails, the earlier ones remain in the
    // list, so the caller must not use it after an error.
    marks.push_back(std::move(mark));
  }
  return ok();
}

}  // namespace

Failure invalid() { return fail(kInvalid); }

float share_to_f32(std::uint16_t s) { return static_cast<float>(s) / 65535.0f; }

// 0.5 gives 32767.5, which rounds to 32768, and 2.0 is clamped to 65535. A share that went through
// share_to_f32 comes back unchanged, because the f32 error is far below half a step.
std::uint16_t f32_to_share(float v) {
  const float x = std::round(v * 65535.0f);
  if (!(x > 0)) return 0;  // NaN too
  // The clamp must come before the cast, since converting a float outside the range of the integer
  // type is undefined.
  if (x >= 65535.0f) return 65535;
  return static_cast<std::uint16_t>(x);
}

Status write_marks(Writer& w, const std::vector<Mark>& marks) {
  if (Status st = w.u32(static_cast<std::uint32_t>(marks.size())); !st) return st;
  for (const Mark& m : marks)
    if (Status st = write_rows(w, m.iteration, m.rows); !st) return st;
  return ok();
}

Status write_marks(Writer& w, const std::vector<ShareMark>& marks) {
  if (Status st = w.u32(static_cast<std::uint32_t>(marks.size())); !st) return st;
  for (const ShareMark& m : marks)
    if (Status st = write_rows(w, m.iteration, m.rows); !st) return st;
  return ok();
}

Status read_marks(Reader& r, std::vector<Mark>& marks) {
  return read_mark_list(r, marks, [](float f) { return f; });
}

Status read_marks(Reader& r, std::vector<ShareMark>& marks) {
  return read_mark_list(r, marks, f32_to_share);
}

// Reads the counts but allocates nothing, so they are not checked in advance. The lengths still
// have to be read one by one, because the section does not store its total size.
Status skip_marks(Reader& r) {
  std::uint32_t count = 0;
  if (Status st = r.read_u32(count); !st) return st;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t rows = 0;
    if (Status st = r.skip(4); !st) return st;
    if (Status st = r.read_u32(rows); !st) return st;
    for (std::uint32_t i = 0; i < rows; ++i) {
      std::uint32_t length = 0;
      if (Status st = r.read_u32(length); !st) return st;
      // Widened before the multiplication: a length of 2^30 times 4 would wrap to 0 in 32 bits.
      if (Status st = r.skip(std::uint64_t{length} * 4); !st) return st;
    }
  }
  return ok();
}

std::uint64_t stored_bytes(Shared::Form form, std::uint64_t entries, std::uint64_t split) {
  switch (form) {
    case Shared::Form::full:
      return entries * 4;
    case Shared::Form::half:
      return entries * 2;
    case Shared::Form::compact:
      break;
  }
  // The first split entries take two bytes and the rest one, plus four for the power. With 10
  // entries and a split of 4 that is 8 + 6 + 4 = 18 bytes; with 3 entries the split is cut to 3,
  // giving 6 + 0 + 4 = 10.
  const std::uint64_t half = std::min(entries, split);
  return 2 * half + (entries - half) + 4;
}

std::uint64_t table_bytes(const Shared& t) {
  return stored_bytes(t.form(), t.size(), t.compact_part() ? t.compact_part()->split() : 0);
}

Status write_tables(int fd, const Shared& regrets, const Shared& sums) {
  if (Status st = write_table(fd, regrets); !st) return st;
  return write_table(fd, sums);
}

Status read_tables(Reader& r, Shared& regrets, Shared& sums, const std::atomic<bool>* stop) {
  if (Status st = read_table(r, regrets, stop); !st) return st;
  return read_table(r, sums, stop);
}

Status write_values(int fd, ValueCells& values) {
  // A cell is the mean's f32 in its low half and the weight's in its high
  // half: on a little-endian machine its 8 bytes are the pair as stored.
  static_assert(std::endian::native == std::endian::little);
  Writer w(fd);
  if (Status st = w.write(bytes_of(values.raw())); !st) return st;
  // The writer is local to this section, so its bytes have to reach the descriptor before another
  // section is written to it.
  return w.flush();
}

Status read_values(Reader& r, ValueCells& values) { return r.read(writable_bytes_of(values.raw())); }

// When the codes are not ready, no bytes and no marker are written. The reader has to learn this
// from the count passed to read_both_values.
Status write_action_values(int fd, ActionValues& action_values) {
  if (!action_values.valid()) return ok();
  Writer w(fd);
  if (Status st = w.write(bytes_of(action_values.codes())); !st) return st;
  return w.flush();
}

Status read_both_values(Reader& r, std::optional<std::uint64_t> values, std::optional<std::uint64_t> action_values,
                        ValueCells& pairs, ActionValues& codes) {
  // Cleared first so that each early return, failed reads included, leaves the codes not ready.
  // They become valid again after their last byte has been read.
  codes.set_valid(false);
  // A missing or different count is not an error: the pairs keep their content and the reader
  // stays in front of the unread section. The codes are then passed over too, since they come
  // after the pairs.
  if (!values || *values != pairs.size()) return ok();
  if (Status st = read_values(r, pairs); !st) return st;
  if (!action_values || *action_values != codes.size()) return ok();
  if (Status st = r.read(writable_bytes_of(codes.codes())); !st) return st;
  codes.set_valid(true);
  return ok();
}

Result<bool> is_multi(const std::string& path) {
  Result<Fd> fd = open_regular(path);
  if (!fd) return fail(fd.error());
  std::uint8_t magic[8];
  if (Status st = read_all(fd->get(), magic); !st) return fail(st.error());
  // False means just that the first eight bytes are something else; it does not confirm a heads-up
  // file, whose magic is checked when its header is read.
  return std::memcmp(magic, kMultiMagic, 8) == 0;
}

}  // namespace plo::preflop::saved
