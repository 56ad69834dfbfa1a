/*
 * Checks that preflop solves written to disk come back unchanged, and that damaged, mismatched or
 * oversized files are refused with the right sentence. Small fake solves are filled, saved through
 * their parts and loaded through a set of operations that builds the new solve into a pointer
 * owned by the test. That pointer doubles as evidence: if it is still null after a refusal,
 * nothing was built. Damaged files are made by editing the bytes of a good one, either by cutting
 * it, overwriting a count or rewriting its header text. Each test works in its own scratch folder.
 */
#include "preflop/saved/solve_file.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "fake_solve.h"

namespace plo::preflop::saved {
namespace {

using testing::FakeHeadsUp;
using testing::FakeMulti;
using testing::file_bytes;
using testing::put_bytes;
using testing::Scratch;

// The header records when the solve was saved, so two saves can only be compared byte for byte if
// both use the same clock reading.
SaveOptions fixed() { return SaveOptions{testing::fixed_clock}; }

// The three flags are handed to fill in this order; ready says whether the action values count as
// valid.
struct RoundTrip {
  Precision precision;
  bool marks, settling, ready;
};

// Each precision has two rows with opposite flags, so every flag is tried on and off in every
// table format. Compact is absent because a heads-up solve refuses 8-bit tables.
constexpr RoundTrip kHeadsUpCases[] = {
    {Precision::full, false, false, false},       {Precision::full, true, true, true},
    {Precision::half_regrets, true, false, true}, {Precision::half_regrets, false, true, false},
    {Precision::half, true, true, false},         {Precision::half, false, false, true},
};

// Compares what was saved with what was loaded, exactly and without tolerance. The numbers must be
// finite, since NaN never equals itself. A failed ASSERT returns from this helper only, so the
// calling test still goes on to its second save.
template <class F>
void expect_same_pieces(F& a, F& b) {
  // The size is settled first because the loop below reads b at every index of a.
  ASSERT_EQ(a.regrets.size(), b.regrets.size());
  for (std::uint64_t i = 0; i < a.regrets.size(); ++i) ASSERT_EQ(a.regrets.get(i), b.regrets.get(i)) << i;
  for (std::uint64_t i = 0; i < a.sums.size(); ++i) ASSERT_EQ(a.sums.get(i), b.sums.get(i)) << i;
  EXPECT_EQ(a.marks, b.marks);
  EXPECT_EQ(a.iteration, b.iteration);
  EXPECT_EQ(a.deals, b.deals);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.settling, b.settling);
  EXPECT_EQ(a.next_mark, b.next_mark);
  EXPECT_EQ(a.warm, b.warm);
  for (std::uint64_t i = 0; i < a.values.size(); ++i) EXPECT_EQ(a.values.raw().load(i), b.values.raw().load(i));
  EXPECT_EQ(a.action_values.valid(), b.action_values.valid());
  // The codes are compared only when they are marked valid; without that mark the flag itself is
  // all that has to agree.
  if (a.action_values.valid()) {
    for (std::uint64_t i = 0; i < a.action_values.size(); ++i)
      EXPECT_EQ(a.action_values.codes().load(i), b.action_values.codes().load(i));
  }
}

TEST(SolveFile, HeadsUpSaveLoadSaveIsByteIdentical) {
  Scratch dir;
  for (const RoundTrip& c : kHeadsUpCases) {
    SCOPED_TRACE(std::string(precision_name(c.precision)) + (c.marks ? " marks" : "") +
                 (c.settling ? " settling" : "") + (c.ready ? " ready" : ""));
    FakeHeadsUp solve(testing::heads_up_config(c.precision));
    solve.fill(3, c.marks, c.settling, c.ready);
    const std::string first = dir.path("a.qvpf"), second = dir.path("b.qvpf");
    Result<std::uint64_t> size = save(solve.parts(), 12.5, first, testing::tiny_book, fixed());
    ASSERT_TRUE(size.ok()) << size.error();
    // A successful save answers with the number of bytes it wrote, which has to be the size of the
    // finished file.
    EXPECT_EQ(*size, std::filesystem::file_size(first));

    // Starts out null; the load fills it through the operations made from it.
    std::unique_ptr<FakeHeadsUp> loaded;
    Result<Header> h = load(first, testing::heads_up_ops(loaded));
    ASSERT_TRUE(h.ok()) << h.error();
    EXPECT_EQ(h->seconds, 12.5);
    EXPECT_EQ(h->saved, testing::fixed_clock());
    expect_same_pieces(solve, *loaded);

    // The elapsed seconds are not among the solve's parts, so they are passed on from the loaded
    // header. Equal bytes in the second file then show that nothing the format stores was lost or
    // changed on the way through memory.
    ASSERT_TRUE(save(loaded->parts(), h->seconds, second, testing::tiny_book, fixed()).ok());
    EXPECT_EQ(file_bytes(first), file_bytes(second));
  }
}

TEST(SolveFile, MultiCompactSaveLoadSaveIsByteIdentical) {
  Scratch dir;
  // Compact is tried with all flags on and all off. The half row shows that a multi-player solve
  // also round-trips without 8-bit tables.
  for (const RoundTrip& c : {RoundTrip{Precision::compact, true, true, true},
                             RoundTrip{Precision::compact, false, false, false},
                             RoundTrip{Precision::half, true, false, true}}) {
    FakeMulti solve(testing::multi_config(c.precision));
    solve.fill(5, c.marks, c.settling, c.ready);
    const std::string first = dir.path("m.qvpf"), second = dir.path("n.qvpf");
    ASSERT_TRUE(save_multi(solve.parts(), 3.0, first, testing::tiny_book, fixed()).ok());
    std::unique_ptr<FakeMulti> loaded;
    Result<MultiHeader> h = load_multi(first, testing::multi_ops(loaded));
    ASSERT_TRUE(h.ok()) << h.error();
    expect_same_pieces(solve, *loaded);
    if (c.precision == Precision::compact) {
      // The decoded regrets were compared above; this pins the scale the compact part was restored
      // with, which has to be exactly 8.
      EXPECT_EQ(loaded->regrets.compact_part()->scale(), 8.0f);
    }
    ASSERT_TRUE(save_multi(loaded->parts(), h->seconds, second, testing::tiny_book, fixed()).ok());
    EXPECT_EQ(file_bytes(first), file_bytes(second));
  }
}

// The offsets at which each part of a heads-up file begins.
struct Offsets {
  std::uint64_t header, marks, tables, sums, values, action_values, book;
};

// Works from both ends of the file. The header length gives the start of the marks, while the
// tables are found by counting back from the end, so the size of the marks need not be known. The
// last 16 bytes are the book. With 7 values of 8 bytes and 25 codes of 2 bytes, the action values
// start 66 bytes before the end and the values 122 bytes before it. The count holds only for a
// file that contains both.
Offsets offsets_of(const std::string& bytes, const FakeHeadsUp& solve) {
  Offsets o{};
  std::uint32_t h = 0;
  std::memcpy(&h, bytes.data() + 8, 4);
  o.header = 12;
  o.marks = 12 + h;
  o.tables = bytes.size() - 16 - 2 * solve.action_values.size() - 8 * solve.values.size() -
             table_bytes(solve.regrets) - table_bytes(solve.sums);
  o.sums = o.tables + table_bytes(solve.regrets);
  o.values = o.sums + table_bytes(solve.sums);
  o.action_values = o.values + 8 * solve.values.size();
  o.book = o.action_values + 2 * solve.action_values.size();
  return o;
}

// The cuts fall on and around the part boundaries, where a reader that checks one part but not the
// next would slip. All of them must give the short-file sentence and not some other error.
TEST(SolveFile, AFileCutShortAnywhereIsRefusedAndNothingIsBuilt) {
  Scratch dir;
  FakeHeadsUp solve(testing::heads_up_config(Precision::half_regrets));
  solve.fill(9, true, true, true);
  const std::string good = dir.path("good.qvpf");
  ASSERT_TRUE(save(solve.parts(), 1, good, testing::tiny_book, fixed()).ok());
  const std::string bytes = file_bytes(good);
  const Offsets o = offsets_of(bytes, solve);
  struct Cut {
    std::uint64_t at;
    const char* expected;
  };
  // The first four end inside the magic or the header length. A cut at the marks leaves a whole
  // header and nothing after it, and three bytes further on it splits the four-byte mark count. A
  // cut one byte past the start of the action values leaves half of the first two-byte code.
  const Cut cuts[] = {
      {0, kShortFile},          {5, kShortFile},          {8, kShortFile},          {11, kShortFile},
      {o.header, kShortFile},   {o.marks - 1, kShortFile}, {o.marks, kShortFile},   {o.marks + 3, kShortFile},
      {o.tables, kShortFile},   {o.sums, kShortFile},     {o.values - 1, kShortFile}, {o.values, kShortFile},
      {o.action_values - 1, kShortFile}, {o.action_values + 1, kShortFile},
  };
  const std::string cut = dir.path("cut.qvpf");
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.at);
    put_bytes(cut, bytes.substr(0, c.at));
    std::unique_ptr<FakeHeadsUp> loaded;
    Result<Header> h = load(cut, testing::heads_up_ops(loaded));
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error(), c.expected);
    // The tables are counted against the file before the solver is built.
    if (c.at <= o.sums) {
      EXPECT_EQ(loaded, nullptr);
    }
  }
  // Cut at the book: the loader never reads it.
  put_bytes(cut, bytes.substr(0, o.book));
  std::unique_ptr<FakeHeadsUp> loaded;
  EXPECT_TRUE(load(cut, testing::heads_up_ops(loaded)).ok());
}

using testing::replace;
using testing::with_header;

// The loader has to check the numbers a file claims against each other and against the file's real
// size before it acts on them. Every case therefore expects an error and a pointer that is still
// null.
TEST(SolveFile, ForgedHeadersAreRefusedBeforeAnythingIsBuilt) {
  Scratch dir;
  FakeMulti solve(testing::multi_config(Precision::compact));
  solve.fill(2, true, true, true);
  const std::string good = dir.path("good.qvpf");
  ASSERT_TRUE(save_multi(solve.parts(), 1, good, testing::tiny_book, fixed()).ok());
  const std::string bytes = file_bytes(good);
  const std::uint64_t marks_at = 12 + [&] {
    std::uint32_t h;
    std::memcpy(&h, bytes.data() + 8, 4);
    return h;
  }();
  struct Forged {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  std::string huge_marks = bytes;
  // Little-endian 2147483647, far more marks than the file has bytes. It must be refused by
  // comparing it with the file, not by trying to make room for it.
  std::memcpy(huge_marks.data() + marks_at, "\xff\xff\xff\x7f", 4);
  std::string huge_header = bytes;
  // A header length of 4294967295, while the whole file is only a few thousand bytes.
  std::memcpy(huge_header.data() + 8, "\xff\xff\xff\xff", 4);
  std::string huge_rows = bytes;
  std::memcpy(huge_rows.data() + marks_at + 8, "\xff\xff\xff\xff", 4);
  // Numbers in the header that contradict each other, or do not suit the kind of solve, give the
  // invalid-file sentence. Numbers that agree with each other but promise more bytes than the file
  // holds give the short-file one. The last case swaps only the eight-byte magic, which alone
  // decides the kind.
  const Forged cases[] = {
      {"entries one more", with_header(bytes, [](std::string t) { return replace(t, "\"entries\":1000", "\"entries\":1001"); }),
       kInvalid},
      {"sumEntries one less",
       with_header(bytes, [](std::string t) { return replace(t, "\"sumEntries\":250", "\"sumEntries\":249"); }), kInvalid},
      // A configuration that lays out gigabytes, with "entries" to match.
      {"gigabytes promised",
       with_header(bytes,
                   [](std::string t) {
                     // Deals, entries and sum entries all grow by the same factor, 4000000: 1000
                     // becomes 4000000000 and 250 becomes 1000000000. The header stays consistent
                     // and passes the layout check, so only the file's size is left to refuse it.
                     t = replace(t, "\"deals\":1000", "\"deals\":4000000000");
                     t = replace(t, "\"sumEntries\":250", "\"sumEntries\":1000000000");
                     return replace(t, "\"entries\":1000", "\"entries\":4000000000");
                   }),
       kShortFile},
      {"two players", with_header(bytes, [](std::string t) { return replace(t, "\"players\":4", "\"players\":2"); }),
       kInvalid},
      {"mark count", huge_marks, kShortFile},
      {"row count", huge_rows, kShortFile},
      {"header length", huge_header, kShortFile},
      {"heads-up magic", "QVPF0001" + bytes.substr(8), kNotMulti},
  };
  for (const Forged& f : cases) {
    SCOPED_TRACE(f.what);
    const std::string path = dir.path("forged.qvpf");
    put_bytes(path, f.bytes);
    std::unique_ptr<FakeMulti> loaded;
    Result<MultiHeader> h = load_multi(path, testing::multi_ops(loaded));
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error(), f.expected);
    EXPECT_EQ(loaded, nullptr);
  }
}

TEST(SolveFile, ASolveLargerThanTheMachineIsRefusedWithTheMemorySentence) {
  Scratch dir;
  FakeHeadsUp solve(testing::heads_up_config(Precision::full));
  const std::string path = dir.path("s.qvpf");
  ASSERT_TRUE(save(solve.parts(), 0, path, testing::tiny_book, fixed()).ok());
  std::unique_ptr<FakeHeadsUp> loaded;
  // The first option is the number of bytes the load may use. 100 is below what 1000 entries need,
  // and the sentence must name both figures. The same file opens further down with 1 << 20 bytes,
  // which shows that the limit alone caused the refusal.
  Result<Header> h = load(path, testing::heads_up_ops(loaded), LoadOptions{100, {}, {}});
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error(), memory_sentence(testing::fake_layout(1000, Precision::full).bytes, 100));
  EXPECT_EQ(loaded, nullptr);
  EXPECT_TRUE(load(path, testing::heads_up_ops(loaded), LoadOptions{1 << 20, {}, {}}).ok());
}

// The bytes this process has mapped (VmSize); 0 when unknown.
std::uint64_t mapped_bytes() {
  // The first number in statm is the mapped size in pages, so 5000 pages of 4096 bytes give
  // 20480000.
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  return read ? pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// A caller that gives no figure of its own gets the room under the
// address-space limit, not the machine's free memory: a solve larger than
// that room is refused with the memory sentence instead of failing halfway
// through its tables.
TEST(SolveFile, WithoutAFigureASolveLargerThanTheRoomUnderTheAddressSpaceLimitIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
  // 16777216 entries, so that the solve's own tables and not the small allocations beside them
  // decide whether it fits.
  constexpr std::uint32_t kEntries = 16u << 20;
  const std::uint64_t solve_bytes = testing::fake_layout(kEntries, Precision::full).bytes;
  Scratch dir;
  const std::string path = dir.path("large.qvpf");
  {
    // This solve is destroyed at the end of the block, before the mapped size is read, so its
    // tables do not count towards the limit chosen below.
    FakeHeadsUp solve(testing::heads_up_config(Precision::full, kEntries));
    ASSERT_TRUE(save(solve.parts(), 0, path, testing::tiny_book, fixed()).ok());
  }
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  const std::uint64_t mapped = mapped_bytes();
  ASSERT_GT(mapped, 0u);
  // The room left is half of what the solve needs: a solve of 200 MB would find 100 MB. The limit
  // covers everything already mapped, which is why that is added in.
  const rlim_t cap = static_cast<rlim_t>(mapped + solve_bytes / 2);
  // A soft limit cannot be set above the hard one, so under a lower hard limit the test cannot
  // create its conditions.
  if (before.rlim_max != RLIM_INFINITY && before.rlim_max < cap) GTEST_SKIP() << "the hard limit is lower";
  rlimit capped = before;
  // Only the soft limit is lowered. A process without privileges could not raise the hard limit
  // again, and later tests would stay under the cap.
  capped.rlim_cur = cap;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
  std::unique_ptr<FakeHeadsUp> loaded;
  // Running out of memory is only noted here and reported after the limit is restored. A fatal
  // assertion in between would leave the process capped, and writing a failure message needs
  // memory itself.
  bool out_of_memory = false;
  Result<Header> h = plo::fail("not loaded");
  try {
    h = load(path, testing::heads_up_ops(loaded));
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  // Frees whatever the load built before the old limit is put back.
  loaded.reset();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
  EXPECT_FALSE(out_of_memory) << "the load ran out of memory instead of refusing the solve";
  ASSERT_FALSE(h.ok());
  // rfind with position 0 tests for a prefix. The figures later in the sentence depend on how much
  // this process had mapped, so they are not compared.
  EXPECT_EQ(h.error().rfind("This spot needs about", 0), 0u) << h.error();
#endif
}

// Wrong counts for the values or action values do not fail the load; the affected part is skipped
// and the rest of the solve opens.
TEST(SolveFile, ValuesThatDoNotFitAreSkippedAndActionValuesAreNotReady) {
  Scratch dir;
  FakeHeadsUp solve(testing::heads_up_config(Precision::half));
  solve.fill(4, false, false, true);
  const std::string path = dir.path("v.qvpf");
  ASSERT_TRUE(save(solve.parts(), 0, path, testing::tiny_book, fixed()).ok());
  const std::string bytes = file_bytes(path);
  struct Case {
    const char* from;
    const char* to;
    bool values_read, ready;
  };
  // Each row changes one count. Without usable values the action values are not ready either, even
  // though their own count is right. A wrong action-value count leaves the values readable. The
  // last row replaces the text with itself and shows that the editing alone does no harm.
  const Case cases[] = {
      {"\"values\":7", "\"values\":null", false, false},
      {"\"values\":7", "\"values\":8", false, false},
      {"\"actionValues\":25", "\"actionValues\":null", true, false},
      {"\"actionValues\":25", "\"actionValues\":24", true, false},
      {"\"values\":7", "\"values\":7", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    put_bytes(path, with_header(bytes, [&](std::string t) { return replace(t, c.from, c.to); }));
    std::unique_ptr<FakeHeadsUp> loaded;
    ASSERT_TRUE(load(path, testing::heads_up_ops(loaded)).ok());
    // Whether the first value matches is compared with whether it should, so a skipped table must
    // differ from the saved one as well as a read one match it.
    EXPECT_EQ(loaded->values.raw().load(0) == solve.values.raw().load(0), c.values_read);
    EXPECT_EQ(loaded->action_values.valid(), c.ready);
  }
}

TEST(SolveFile, TheKindsRefuseEachOther) {
  Scratch dir;
  FakeHeadsUp heads_up(testing::heads_up_config(Precision::half));
  FakeMulti multi(testing::multi_config(Precision::half));
  const std::string hu = dir.path("hu.qvpf"), mp = dir.path("mp.qvpf");
  // Neither solve is filled, since the kind is read from the start of the file and the contents do
  // not matter.
  ASSERT_TRUE(save(heads_up.parts(), 0, hu, testing::tiny_book, fixed()).ok());
  ASSERT_TRUE(save_multi(multi.parts(), 0, mp, testing::tiny_book, fixed()).ok());
  std::unique_ptr<FakeHeadsUp> a;
  std::unique_ptr<FakeMulti> b;
  EXPECT_EQ(load(mp, testing::heads_up_ops(a)).error(), kNotHeadsUp);
  EXPECT_EQ(load_multi(hu, testing::multi_ops(b)).error(), kNotMulti);
  EXPECT_EQ(*is_multi(mp), true);
  EXPECT_EQ(*is_multi(hu), false);
  // A heads-up header asking for 8-bit tables: the solver's own refusal.
  const std::string compact = dir.path("c.qvpf");
  put_bytes(compact, with_header(file_bytes(hu), [](std::string t) {
              return replace(t, "\"precision\":\"half\"", "\"precision\":\"compact\"");
            }));
  EXPECT_EQ(load(compact, testing::heads_up_ops(a)).error(), "8-bit tables are for three players or more.");
}

TEST(SolveFile, SavingOverAFileReplacesItAndLeavesNoTemporaryFile) {
  Scratch dir;
  FakeHeadsUp solve(testing::heads_up_config(Precision::full));
  const std::string path = dir.path("same.qvpf");
  solve.fill(1, true, false, false);
  ASSERT_TRUE(save(solve.parts(), 1, path, testing::tiny_book, fixed()).ok());
  // The iteration number tells the saves apart: 99 belongs to the second and 100 to the one that
  // fails, so reading 99 at the end proves the earlier file survived.
  solve.iteration = 99;
  ASSERT_TRUE(save(solve.parts(), 2, path, testing::tiny_book, fixed()).ok());
  std::unique_ptr<FakeHeadsUp> loaded;
  EXPECT_EQ(load(path, testing::heads_up_ops(loaded))->iteration, 99u);
  // A failing book fails the save, keeps the earlier file and removes its temporary file.
  const BookWriter failing = [](int) -> Status { return fail("No space left on device"); };
  solve.iteration = 100;
  EXPECT_EQ(save(solve.parts(), 3, path, failing, fixed()).error(), "No space left on device");
  EXPECT_EQ(load(path, testing::heads_up_ops(loaded))->iteration, 99u);
  // Listing the whole folder catches a leftover temporary file whatever its name is.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"same.qvpf"});
}

// JSON has no way to write infinity or NaN, so both become null. Null does not say which it was,
// so an infinite value also comes back as NaN.
TEST(SolveFile, NonFiniteValuesAreWrittenAsNullAndReadBackAsNaN) {
  Scratch dir;
  FakeMulti solve(testing::multi_config(Precision::half));
  solve.value[3] = std::numeric_limits<double>::infinity();
  solve.settling = Settling{std::nan(""), 9, 5};
  const std::string path = dir.path("nan.qvpf");
  ASSERT_TRUE(save_multi(solve.parts(), std::nan(""), path, testing::tiny_book, fixed()).ok());
  std::unique_ptr<FakeMulti> loaded;
  Result<MultiHeader> h = load_multi(path, testing::multi_ops(loaded));
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_TRUE(std::isnan(h->seconds));
  EXPECT_TRUE(std::isnan(loaded->value[3]));
  // A null inside the settling record must not make the record itself count as absent; its
  // iteration still has to be there.
  ASSERT_TRUE(loaded->settling.has_value());
  EXPECT_TRUE(std::isnan(loaded->settling->change));
  EXPECT_EQ(loaded->settling->iteration, 9u);
}

}  // namespace
}  // namespace plo::preflop::saved
