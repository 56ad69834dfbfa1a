#pragma once
// Small stand-ins for the two preflop solvers: just the pieces a saved file
// holds, sized by their configuration ("deals" sets the regret entries, a
// quarter of them are preflop and carry strategy sums), with helpers to fill
// them at random and to write them to files in a scratch folder.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preflop/saved/solve_file.h"

namespace plo::preflop::saved::testing {

inline std::uint64_t fixed_clock() { return 1'700'000'000; }

inline Layout fake_layout(std::uint64_t entries, Precision p) {
  Layout l;
  l.entries = entries;
  l.sum_entries = entries / 4;
  l.bytes = l.entries * static_cast<std::uint64_t>(regret_width(p)) +
            l.sum_entries * static_cast<std::uint64_t>(sum_width(p)) + 1000;
  return l;
}

// Does not depend on the precision, as the real fingerprint does not.
inline std::uint64_t fake_shape(std::uint32_t deals, std::uint64_t seed) {
  return 0x9e3779b97f4a7c15ULL * (deals + 1) ^ seed;
}

inline Shared make_regrets(const Layout& l, Precision p) {
  if (p == Precision::compact) return Shared::compact(l.entries, l.sum_entries, 64);
  return Shared::make(l.entries, regret_width(p));
}

template <class Config, class M, std::size_t Seats>
struct FakeSolve {
  Config config;
  Shared regrets;
  Shared sums;
  std::vector<M> marks;
  ValueCells values;
  ActionValues action_values;
  std::uint32_t iteration = 0;
  std::uint64_t deals = 0;
  std::array<double, Seats> value{};
  std::optional<Settling> settling;
  std::uint32_t next_mark = 5;
  std::uint32_t warm = 0;
  std::uint64_t shape = 0;

  explicit FakeSolve(Config c) : config(std::move(c)) {
    const Layout l = fake_layout(config.deals, config.precision);
    regrets = make_regrets(l, config.precision);
    sums = Shared::make(l.sum_entries, sum_width(config.precision));
    values = ValueCells(7);
    const std::uint8_t actions[] = {2, 3};
    action_values = ActionValues(actions, 5, 10000, 100, static_cast<int>(Seats));
    action_values.set_valid(false);
    shape = fake_shape(config.deals, config.seed);
  }

  // Two decisions of 2 and 3 values, the shape every mark must have.
  static std::vector<std::uint64_t> mark_rows() { return {2, 3}; }

  Parts<Config, M, Seats> parts() {
    return {&config, &regrets, &sums,  &marks,     &values, &action_values, &iteration,
            &deals,  &value,   &settling, &next_mark, &warm,  shape,          mark_rows()};
  }

  // Random cells, values, codes and counters; marks only when asked.
  void fill(std::uint64_t seed, bool with_marks, bool with_settling, bool ready) {
    std::uint64_t s = seed * 0x9e3779b97f4a7c15ULL + 1;
    for (std::uint64_t i = 0; i < regrets.size(); ++i)
      regrets.set(i, (uniform24(s) - 0.5f) * 100.0f, s);
    for (std::uint64_t i = 0; i < sums.size(); ++i) sums.set(i, uniform24(s) * 1000.0f, s);
    if (Compact* c = regrets.compact_part()) c->set_power(3);
    for (std::uint64_t i = 0; i < values.size(); ++i) values.update(i, uniform24(s) * 10 - 5, 1 + uniform24(s));
    for (std::uint64_t i = 0; i < action_values.size(); ++i)
      action_values.codes().store(i, static_cast<std::uint16_t>(splitmix64(s)));
    action_values.set_valid(ready);
    marks.clear();
    if (with_marks)
      for (std::uint32_t k = 0; k < 3; ++k) {
        M m;
        m.iteration = 5 + k * 3;
        m.rows.resize(mark_rows().size());
        for (std::size_t d = 0; d < m.rows.size(); ++d) {
          auto& row = m.rows[d];
          row.resize(mark_rows()[d]);
          for (auto& v : row) {
            if constexpr (std::is_same_v<M, Mark>)
              v = uniform24(s);
            else
              v = static_cast<std::uint16_t>(splitmix64(s));
          }
        }
        marks.push_back(std::move(m));
      }
    iteration = 17;
    deals = 123456789012ULL;
    for (std::size_t i = 0; i < Seats; ++i) value[i] = 0.25 * static_cast<double>(i) - 0.3;
    if (with_settling) settling = Settling{0.0123, 15, 11};
    next_mark = 21;
    warm = 4;
  }
};

using FakeHeadsUp = FakeSolve<SampledConfig, Mark, 2>;
using FakeMulti = FakeSolve<multi::MultiConfig, ShareMark, 6>;

inline Result<std::uint64_t> heads_up_shape(const SampledConfig& c) { return fake_shape(c.deals, c.seed); }
inline Result<std::uint64_t> multi_shape(const multi::MultiConfig& c) { return fake_shape(c.deals, c.seed); }

// Ops that build into `slot`, as the preflop service keeps the new solver.
inline HeadsUpOps heads_up_ops(std::unique_ptr<FakeHeadsUp>& slot) {
  HeadsUpOps ops;
  ops.estimate = [](const SampledConfig& c) -> Result<Layout> { return fake_layout(c.deals, c.precision); };
  ops.build = [&slot](const SampledConfig& c) -> Result<HeadsUpParts> {
    if (c.precision == Precision::compact) return fail("8-bit tables are for three players or more.");
    slot = std::make_unique<FakeHeadsUp>(c);
    return slot->parts();
  };
  return ops;
}

inline MultiOps multi_ops(std::unique_ptr<FakeMulti>& slot) {
  MultiOps ops;
  ops.estimate = [](const multi::MultiConfig& c) -> Result<Layout> { return fake_layout(c.deals, c.precision); };
  ops.build = [&slot](const multi::MultiConfig& c) -> Result<MultiParts> {
    slot = std::make_unique<FakeMulti>(c);
    return slot->parts();
  };
  return ops;
}

inline SampledConfig heads_up_config(Precision p, std::uint32_t entries = 1000) {
  SampledConfig c;
  c.tree.stack = 10000;
  c.precision = p;
  c.deals = entries;
  c.seed = 7;
  return c;
}

inline multi::MultiConfig multi_config(Precision p, std::uint32_t entries = 1000) {
  multi::MultiConfig c;
  c.players = 4;
  c.tree.stack = 10000;
  c.precision = p;
  c.deals = entries;
  c.seed = 7;
  return c;
}

// A scratch folder removed with the fixture.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "qvsaved-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a saved file with `edit` applied to its header text and the
// header length set to match.
template <class Edit>
std::string with_header(const std::string& bytes, Edit edit) {
  std::uint32_t h = 0;
  std::memcpy(&h, bytes.data() + 8, 4);
  const std::string text = edit(bytes.substr(12, h));
  const std::uint32_t n = static_cast<std::uint32_t>(text.size());
  return bytes.substr(0, 8) + std::string(reinterpret_cast<const char*>(&n), 4) + text + bytes.substr(12 + h);
}

// `text` with its first `from` replaced by `to` (unchanged when absent).
inline std::string replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

inline std::string edit_header(const std::string& bytes, const std::string& from, const std::string& to) {
  return with_header(bytes, [&](const std::string& t) { return replace(t, from, to); });
}

// The bytes with the marks section that starts at `at` written again: the
// same marks and iterations, each mark's row lengths passed through
// `reshape` (a row of values 0.5 for every length it gives).
template <class Reshape>
std::string with_marks(const std::string& bytes, std::size_t at, Reshape reshape) {
  auto u32_at = [&](std::size_t i) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + i, 4);
    return v;
  };
  auto put_u32 = [](std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  std::string section;
  std::size_t i = at;
  const std::uint32_t count = u32_at(i);
  put_u32(section, count);
  i += 4;
  for (std::uint32_t k = 0; k < count; ++k) {
    put_u32(section, u32_at(i));
    std::vector<std::uint32_t> rows(u32_at(i + 4));
    i += 8;
    for (auto& length : rows) {
      length = u32_at(i);
      i += 4 + std::size_t{length} * 4;
    }
    const std::vector<std::uint32_t> shaped = reshape(rows);
    put_u32(section, static_cast<std::uint32_t>(shaped.size()));
    for (const std::uint32_t length : shaped) {
      put_u32(section, length);
      const float half = 0.5f;
      for (std::uint32_t v = 0; v < length; ++v) section.append(reinterpret_cast<const char*>(&half), 4);
    }
  }
  return bytes.substr(0, at) + section + bytes.substr(i);
}

// A stand-in book: the tag alone, so files end as real ones do.
inline Status tiny_book(int fd) {
  Writer w(fd);
  if (Status st = w.u64(0); !st) return st;
  if (Status st = w.write("QVPFBOOK", 8); !st) return st;
  return w.flush();
}

}  // namespace plo::preflop::saved::testing
