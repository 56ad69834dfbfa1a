#pragma once
// The table the bridge tests give a bridge whose engine is the stand-in
// (fake_engine): every operation of the real table on every endpoint, so one
// case runs on all three slots, the stand-in's own 900 to 910, and 1234, an
// operation no engine has, which it echoes like any other.
#include <span>
#include <vector>

#include "host/operations.h"

namespace desktop::test {

inline std::span<const engine::ops::Operation> fake_engine_operations() {
  static const std::vector<engine::ops::Operation> table = [] {
    std::vector<engine::ops::Operation> t;
    for (engine::ops::Operation o : engine::ops::kOperations) {
      o.endpoints = engine::ops::kEvery;
      t.push_back(o);
    }
    for (std::uint32_t op = 900; op <= 910; ++op)
      t.push_back({op, engine::ops::kEvery, engine::ops::Server::engine, "stand_in"});
    t.push_back({1234, engine::ops::kEvery, engine::ops::Server::engine, "echoed"});
    return t;
  }();
  return table;
}

}  // namespace desktop::test
