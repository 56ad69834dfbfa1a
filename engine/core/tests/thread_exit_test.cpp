// Pool threads first meet their scratch (frame stacks, lane sums, a range's
// table, ...) in the middle of an iteration. A `thread_local` with a
// destructor registers that destructor on first use, and when the C library
// cannot allocate for it under a memory limit it ends the process instead of
// letting the request answer that the memory ran out. So the engine's own
// per-thread objects register nothing: this file counts the registrations
// made by code linked into this program while a thread solves, views, saves
// and parses for the first time.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/result_slot.h"
#include "core/solver/game.h"
#include "game_fixture.h"

namespace {

std::atomic<int> registered_here{0};

}  // namespace

// This program's own handle (each shared library has one), which the
// compiler passes with every registration it makes for our code.
extern "C" void* __dso_handle __attribute__((visibility("hidden")));

// Stands in front of the C++ runtime's entry for the code of this program
// (the library's own callers are untouched) and passes each call on.
extern "C" int __cxa_thread_atexit(void (*destroy)(void*), void* object, void* dso) noexcept {
  if (dso == &__dso_handle) registered_here.fetch_add(1);
  using Next = int (*)(void (*)(void*), void*, void*);
  static const Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "__cxa_thread_atexit"));
  return next(destroy, object, dso);
}

namespace plo {
namespace {

using testing::hands_of;
using testing::make_game;

// A river solve with a few hundred hands a side (its showdowns take the
// lane sweeps), and an abstracted flop whose iterations and measure take
// the buckets' scratch and the packed rows'.
void solve_view_and_save() {
  const std::string river = R"({"board":"Qs Jd 8h 4c 2d","pot":10,"stack":100,"maxRaises":1,)"
                            R"("sizes":[[{},{},{"bet":[75]}],[{},{},{"bet":[75]}]],"ranges":[")" +
                            hands_of("AsAhKsKhQcQhTcTh9s9h") + R"(",")" + hands_of("JcJhTsTd9c9d8c8d7s7h") +
                            R"("]})";
  auto g = make_game(river);
  ASSERT_TRUE(g);
  for (int i = 0; i < 3; ++i) g->iterate();
  EXPECT_TRUE(g->locate_with({}, true));
  EXPECT_TRUE(g->equity({}));
  EXPECT_TRUE(g->snapshot_as(false));
  g->quality();

  auto flop = make_game(
      R"({"board":"Qs 8d 3c","pot":10,"stack":20,"maxRaises":1,)"
      R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c 6s5s4h3h","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h KcQd9c8c"],)"
      R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],)"
      R"("abstraction":{"buckets":3,"boards":6,"texture":"large"}})");
  ASSERT_TRUE(flop);
  for (int i = 0; i < 2; ++i) flop->iterate();
  flop->quality();
  EXPECT_TRUE(flop->snapshot_as(true));
  abi::set_owned(std::string_view("an answer"));
}

TEST(ThreadExit, TheEnginesPerThreadObjectsRegisterNoDestructorWithTheCLibrary) {
  // On a thread of its own, with no pool: every object is first used here.
  const int before = registered_here.load();
  std::thread([] { tbb::task_arena(1).execute(solve_view_and_save); }).join();
  EXPECT_EQ(registered_here.load() - before, 0);
  // And on a pool, whose threads (under ctest, each test runs in a process
  // of its own) start now.
  tbb::task_arena(4).execute(solve_view_and_save);
  EXPECT_EQ(registered_here.load() - before, 0);
}

}  // namespace
}  // namespace plo
