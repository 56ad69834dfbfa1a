/*
 * Writes a preflop solve to disk and reads it back, for the heads-up and the multi-player solver
 * alike. Both savers go through save_any, which writes the magic, header, marks, tables, values,
 * action values and an optional book, then commits. Both loaders read their own header and share
 * load_rest, which takes the same sections in the same order from one Reader and leaves the book
 * unread. A change to the order on one side therefore needs the same change on the other.
 */
#include "preflop/saved/solve_file.h"

#include <cstdio>

#include "core/gigabytes.h"
#include "platform/system.h"

namespace plo::preflop::saved {
namespace {

// Any precision other than full and compact is stored as half.
Shared::Form regret_form(Precision p) {
  if (p == Precision::full) return Shared::Form::full;
  return p == Precision::compact ? Shared::Form::compact : Shared::Form::half;
}
Shared::Form sum_form(Precision p) { return sum_width(p) == 4 ? Shared::Form::full : Shared::Form::half; }

// Bytes of the tables section of a layout: the 16-bit part of a compact
// regret table covers the sum table's entries.
std::uint64_t section_bytes(Precision p, const Layout& layout) {
  // The same forms decide how many bytes the loader expects, so they must agree with what
  // write_tables puts in the file. The sum table has no second part, hence its 0.
  return stored_bytes(regret_form(p), layout.entries, layout.sum_entries) +
         stored_bytes(sum_form(p), layout.sum_entries, 0);
}

template <class P, class H>
void fill_common(const P& s, double seconds, std::uint64_t saved, H& h) {
  h.config = *s.config;
  h.iteration = *s.iteration;
  h.deals = *s.deals;
  h.value = *s.value;
  h.settling = *s.settling;
  h.seconds = seconds;
  h.saved = saved;
  h.entries = s.regrets->size();
  h.next_mark = *s.next_mark;
  h.values = s.values->size();
  // Set only while the action values are valid. Otherwise the header keeps its default, and
  // load_rest passes that same field to read_both_values.
  if (s.action_values->valid()) h.action_values = s.action_values->size();
  h.warm = *s.warm;
  h.shape_text = format_shape(s.shape);
}

// Every early return leaves before commit, so only a file with all its sections written is
// committed.
template <class P, class H>
Result<std::uint64_t> save_any(const P& s, const H& header, const char* magic, const std::string& path,
                               const BookWriter& book) {
  Result<Replacement> file = Replacement::create(path);
  if (!file) return fail(file.error());
  const std::string text = header_json(header);
  const int fd = file->fd();
  {
    // The header length sits at byte 8 and the text at byte 12, so a 300-byte header puts the
    // marks at byte 312.
    Writer w(fd);
    if (Status st = w.write(magic, 8); !st) return fail(st.error());
    if (Status st = w.u32(static_cast<std::uint32_t>(text.size())); !st) return fail(st.error());
    if (Status st = w.write(text.data(), text.size()); !st) return fail(st.error());
    if (Status st = write_marks(w, *s.marks); !st) return fail(st.error());
    // From here on the sections go to the descriptor directly. Anything still held by the Writer
    // has to be out first, or it would land behind the tables.
    if (Status st = w.flush(); !st) return fail(st.error());
  }
  if (Status st = write_tables(fd, *s.regrets, *s.sums); !st) return fail(st.error());
  if (Status st = write_values(fd, *s.values); !st) return fail(st.error());
  if (Status st = write_action_values(fd, *s.action_values); !st) return fail(st.error());
  // An empty std::function throws when called, so a save without a book must skip this step.
  if (book)
    if (Status st = book(fd); !st) return fail(st.error());
  return file->commit();
}

// Copies back only the running state. The configuration already went into `build`, and the seconds
// and save time stay in the header that the loader returns.
template <class P, class H>
void restore(const H& h, const P& s) {
  *s.iteration = h.iteration;
  *s.deals = h.deals;
  *s.value = h.value;
  *s.settling = h.settling;
  *s.next_mark = h.next_mark;
  *s.warm = h.warm;
}

// Steps shared by both loaders once the header is read. Every count of the
// file is checked before memory is taken for it: "entries" against the
// layout, the marks against the bytes left, the tables against the bytes
// left, the layout's memory against what the machine has. Only then is the
// solver built.
template <class H, class P, class OpsT>
Status load_rest(Reader& r, const H& h, std::optional<std::uint64_t> sum_entries, const OpsT& ops,
                 const LoadOptions& options) {
  // The count must still have room for the next iteration.
  if (h.iteration == UINT32_MAX) return fail(kDamaged);
  Result<Layout> layout = ops.estimate(h.config);
  if (!layout) return fail(layout.error());
  if (h.entries != layout->entries) return invalid();
  // Heads-up loading passes no count here. Its sum table is still compared with the layout after
  // the build.
  if (sum_entries && *sum_entries != layout->sum_entries) return invalid();

  using MarkT = typename std::remove_reference_t<decltype(*std::declval<P>().marks)>::value_type;
  std::vector<MarkT> marks;
  if (Status st = read_marks(r, marks); !st) return st;
  // Checked after the marks, because only then does the reader stand at the start of the tables.
  // It is a lower bound: the values and the book may follow.
  if (r.left() < section_bytes(h.config.precision, *layout)) return fail(kShortFile);

  const std::uint64_t available =
      options.available_bytes ? options.available_bytes : engine::platform::memory_status().available_bytes;
  // A layout that needs exactly the available bytes passes; an available figure of 0 skips the
  // test.
  if (available && layout->bytes > available) return fail(memory_sentence(layout->bytes, available));

  // The first step that builds the solver. A failure after it can leave that solver partly filled.
  Result<P> built = ops.build(h.config);
  if (!built) return fail(built.error());
  const P& s = *built;
  // A solver that does not match its own layout cannot take these bytes.
  if (s.regrets->size() != layout->entries || s.sums->size() != layout->sum_entries) return invalid();
  // Has to wait for the build, since the expected row lengths come with the solver's parts, and
  // has to precede the move into the solver.
  if (!marks_fit(marks, s.mark_rows)) return fail(kDamaged);
  *s.marks = std::move(marks);
  if (Status st = read_tables(r, *s.regrets, *s.sums); !st) return st;
  if (Status st = read_both_values(r, h.values, h.action_values, *s.values, *s.action_values); !st) return st;
  // Comes last, so the counters change only after every section has been read.
  restore(h, s);
  return ok();
}

}  // namespace

std::string flop_table_not_chosen(const std::string& path) {
  return "This solve reads the flop table " + path +
         ", which was not chosen here. Choose that file to open the solve.";
}

std::string memory_sentence(std::uint64_t needed, std::uint64_t available) {
  const GigabytePair figures = gigabytes_apart(needed, available);
  return "This spot needs about " + figures.needed + " GB, more than the " + figures.available +
         " GB available. Close other programs, or open the solve on a machine with more memory.";
}

Header header_of(const HeadsUpParts& s, double seconds, std::uint64_t saved) {
  Header h;
  fill_common(s, seconds, saved, h);
  h.tables = s.config->precision;
  h.sum_entries = s.sums->size();
  return h;
}

MultiHeader header_of(const MultiParts& s, double seconds, std::uint64_t saved) {
  MultiHeader h;
  fill_common(s, seconds, saved, h);
  h.sum_entries = s.sums->size();
  return h;
}

Result<std::uint64_t> save(const HeadsUpParts& s, double seconds, const std::string& path, const BookWriter& book,
                           const SaveOptions& options) {
  // The clock is read while the header is made, so the recorded time is from before the first byte
  // is written.
  return save_any(s, header_of(s, seconds, options.clock()), kHeadsUpMagic, path, book);
}

Result<std::uint64_t> save_multi(const MultiParts& s, double seconds, const std::string& path,
                                 const BookWriter& book, const SaveOptions& options) {
  return save_any(s, header_of(s, seconds, options.clock()), kMultiMagic, path, book);
}

Result<Header> load(const std::string& path, const HeadsUpOps& ops, const LoadOptions& options) {
  Result<OpenFile> f = open_reader(path);
  if (!f) return fail(f.error());
  Result<Header> h = read_header(f->reader);
  if (!h) return h;
  // The header is returned only if the rest of the file loaded too; the solver itself reaches the
  // caller through `ops.build`.
  if (Status st = load_rest<Header, HeadsUpParts>(f->reader, *h, std::nullopt, ops, options); !st)
    return fail(st.error());
  return h;
}

Result<MultiHeader> load_multi(const std::string& path, const MultiOps& ops, const LoadOptions& options) {
  Result<OpenFile> f = open_reader(path);
  if (!f) return fail(f.error());
  Result<MultiHeader> h = read_multi_header(f->reader);
  if (!h) return h;
  // Our writer never makes one: two players are solved heads-up.
  if (h->config.players < 3) return invalid();
  if (Status st = load_rest<MultiHeader, MultiParts>(f->reader, *h, h->sum_entries, ops, options); !st)
    return fail(st.error());
  return h;
}

}  // namespace plo::preflop::saved
