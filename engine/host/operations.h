#pragma once
// Every operation of the three endpoints, in one table: its number, the
// endpoints the page sends it on, who answers it (the engine, or the desktop
// program itself), its name, and where its payload names a file or folder.
// An operation is added here first. The engine's switches use the constants
// below; the desktop program passes an engine only what this table lists for
// the request's endpoint and checks every path the table says a payload
// carries; the page's constants are printed from it (operations_ts).
//
// Numbers and payloads never change: saved files, the page and engines of
// other versions rely on them. The engine itself serves every operation on
// every endpoint; which endpoint an operation belongs to is the desktop
// program's rule.
//
// Included by the desktop program too, so it holds nothing but the table.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine::ops {

// Endpoints as bits, so one row can name several.
inline constexpr std::uint8_t kHeadsUp = 1;   // "engine": heads-up postflop
inline constexpr std::uint8_t kPreflop = 2;   // "preflop"
inline constexpr std::uint8_t kThreeWay = 4;  // "threeway"
inline constexpr std::uint8_t kEvery = kHeadsUp | kPreflop | kThreeWay;

enum class Server : std::uint8_t { engine, desktop };

// Where a request's payload names a path, in the form the engine reads it.
enum class PathField : std::uint8_t {
  none,
  // A spot record: "flopTable" of each "postflop" member (object form), or its
  // seventh element (array form): a file the engine opens.
  spot_flop_table,
  // A record's top-level "flopTable" member: a file the engine opens.
  flop_table,
  // A record's "path" member, or its array form's first element: a folder the
  // engine lists, makes and writes in.
  folder,
  // Likewise, a file the engine opens.
  file,
  // u32 H, H leading bytes, then the path to the end: a file the engine writes.
  save_target,
};

struct Operation {
  std::uint32_t op;
  std::uint8_t endpoints;
  Server server;
  std::string_view name;  // snake_case, unique within each of its endpoints
  PathField path = PathField::none;
};

inline constexpr Operation kOperations[] = {
    // The desktop program's own, on every endpoint.
    {0, kEvery, Server::desktop, "start"},
    {60, kEvery, Server::desktop, "choose_folder"},
    {61, kEvery, Server::desktop, "choose_save_file"},
    {62, kEvery, Server::desktop, "write_file"},
    {63, kEvery, Server::desktop, "choose_open_file"},
    {64, kEvery, Server::desktop, "read_file"},
    {65, kEvery, Server::desktop, "file_size"},
    {66, kEvery, Server::desktop, "open_external"},
    {67, kEvery, Server::desktop, "update_check"},
    {68, kEvery, Server::desktop, "update_install"},
    // 110 and 111 carry an engine request of the same endpoint, checked as
    // if it came on its own.
    {110, kEvery, Server::desktop, "answer_to_file"},
    {111, kEvery, Server::desktop, "file_to_engine"},
    {112, kEvery, Server::desktop, "read_ahead"},
    {113, kEvery, Server::desktop, "transfer_progress"},
    {114, kEvery, Server::desktop, "cancel_transfer"},
    {115, kEvery, Server::desktop, "drop_kept"},

    // The engine's host, on every endpoint.
    {20, kEvery, Server::engine, "threads"},
    {22, kEvery, Server::engine, "system"},

    // Heads-up postflop: the host's own, then the session operations (arg:
    // the session id).
    {1, kHeadsUp, Server::engine, "create"},
    {2, kHeadsUp, Server::engine, "free"},
    {23, kHeadsUp, Server::engine, "open_monker"},
    {25, kHeadsUp, Server::engine, "estimate"},
    {3, kHeadsUp, Server::engine, "info"},
    {4, kHeadsUp, Server::engine, "hands"},
    {5, kHeadsUp, Server::engine, "iterate"},
    {6, kHeadsUp, Server::engine, "reset_average"},
    {7, kHeadsUp, Server::engine, "quality"},
    {8, kHeadsUp, Server::engine, "measure"},
    {9, kHeadsUp, Server::engine, "view"},
    {10, kHeadsUp, Server::engine, "equity"},
    {11, kHeadsUp, Server::engine, "lock"},
    {12, kHeadsUp, Server::engine, "lock_range"},
    {13, kHeadsUp, Server::engine, "profile"},
    {14, kHeadsUp, Server::engine, "unlock"},
    {15, kHeadsUp, Server::engine, "lock_hands"},
    {16, kHeadsUp, Server::engine, "snapshot"},
    {17, kHeadsUp, Server::engine, "restore"},
    {18, kHeadsUp, Server::engine, "runouts"},
    {19, kHeadsUp, Server::engine, "summary"},
    {21, kHeadsUp, Server::engine, "iterate_until"},

    // Preflop.
    {40, kPreflop, Server::engine, "estimate", PathField::spot_flop_table},
    {41, kPreflop, Server::engine, "create", PathField::spot_flop_table},
    {42, kPreflop, Server::engine, "iterate"},
    {43, kPreflop, Server::engine, "status"},
    {44, kPreflop, Server::engine, "decision"},
    {45, kPreflop, Server::engine, "classes"},
    {46, kPreflop, Server::engine, "reset_average"},
    {47, kPreflop, Server::engine, "drop_solves"},
    {48, kPreflop, Server::engine, "list"},
    {49, kPreflop, Server::engine, "save"},
    {50, kPreflop, Server::engine, "open", PathField::flop_table},
    {51, kPreflop, Server::engine, "remove"},
    {52, kPreflop, Server::engine, "set_folder", PathField::folder},
    {53, kPreflop, Server::engine, "combos"},
    {54, kPreflop, Server::engine, "line"},
    {55, kPreflop, Server::engine, "warm"},
    {56, kPreflop, Server::engine, "read_part"},
    {57, kPreflop, Server::engine, "reach"},
    {58, kPreflop, Server::engine, "equity"},

    // Three-way flop.
    {70, kThreeWay, Server::engine, "estimate"},
    {71, kThreeWay, Server::engine, "create"},
    {72, kThreeWay, Server::engine, "iterate"},
    {73, kThreeWay, Server::engine, "status"},
    {74, kThreeWay, Server::engine, "node"},
    {75, kThreeWay, Server::engine, "hands"},
    {76, kThreeWay, Server::engine, "reset_average"},
    {77, kThreeWay, Server::engine, "drop"},
    {78, kThreeWay, Server::engine, "list"},
    {79, kThreeWay, Server::engine, "save_named"},
    {80, kThreeWay, Server::engine, "open_named"},
    {81, kThreeWay, Server::engine, "remove_named"},
    {82, kThreeWay, Server::engine, "lock"},
    {83, kThreeWay, Server::engine, "unlock"},
    {84, kThreeWay, Server::engine, "snapshot"},
    {85, kThreeWay, Server::engine, "restore"},
    {86, kThreeWay, Server::engine, "snapshot_part"},
    {87, kThreeWay, Server::engine, "seats"},
    {88, kThreeWay, Server::engine, "equity"},
    {89, kThreeWay, Server::engine, "runouts"},
    {90, kThreeWay, Server::engine, "keep_baseline"},
    {91, kThreeWay, Server::engine, "baseline_restore"},
    {92, kThreeWay, Server::engine, "baseline_node"},
    {93, kThreeWay, Server::engine, "baseline_seats"},
    {94, kThreeWay, Server::engine, "baseline_drop"},
    {95, kThreeWay, Server::engine, "baseline_hands"},
    {96, kThreeWay, Server::engine, "save_to", PathField::save_target},
    {97, kThreeWay, Server::engine, "open_from", PathField::file},
    {98, kThreeWay, Server::engine, "baseline_from", PathField::file},
    {99, kThreeWay, Server::engine, "deviation_start"},
    {100, kThreeWay, Server::engine, "deviation_step"},
    {101, kThreeWay, Server::engine, "deviation_stop"},
    {102, kThreeWay, Server::engine, "profile"},
    {103, kThreeWay, Server::engine, "equity_start"},
    {104, kThreeWay, Server::engine, "equity_step"},
    {105, kThreeWay, Server::engine, "equity_drop"},
};

// The row of `op`, whatever its endpoints; null when the table has none.
constexpr const Operation* find(std::uint32_t op) {
  for (const Operation& o : kOperations)
    if (o.op == op) return &o;
  return nullptr;
}

// The row of `op` when the table lists it for `endpoint` (one bit); else null.
constexpr const Operation* find(std::uint32_t op, std::uint8_t endpoint) {
  const Operation* o = find(op);
  return o != nullptr && (o->endpoints & endpoint) != 0 ? o : nullptr;
}

constexpr PathField path_of(std::uint32_t op) {
  const Operation* o = find(op);
  return o == nullptr ? PathField::none : o->path;
}

// The number of the operation `name` of `endpoint`; a name the table lacks
// does not compile.
consteval std::uint32_t number(std::uint8_t endpoint, std::string_view name) {
  for (const Operation& o : kOperations)
    if ((o.endpoints & endpoint) != 0 && o.name == name) return o.op;
  throw "no such operation";
}

namespace checks {

consteval bool numbers_unique() {
  for (std::size_t i = 0; i < std::size(kOperations); ++i)
    for (std::size_t j = i + 1; j < std::size(kOperations); ++j)
      if (kOperations[i].op == kOperations[j].op) return false;
  return true;
}

consteval bool names_unique_per_endpoint() {
  for (std::size_t i = 0; i < std::size(kOperations); ++i)
    for (std::size_t j = i + 1; j < std::size(kOperations); ++j)
      if ((kOperations[i].endpoints & kOperations[j].endpoints) != 0 && kOperations[i].name == kOperations[j].name)
        return false;
  return true;
}

// The desktop program reads paths only out of what an engine is sent.
consteval bool paths_only_on_engine_operations() {
  for (const Operation& o : kOperations)
    if (o.path != PathField::none && o.server != Server::engine) return false;
  return true;
}

}  // namespace checks

static_assert(checks::numbers_unique(), "an operation number is listed twice");
static_assert(checks::names_unique_per_endpoint(), "an endpoint has two operations of one name");
static_assert(checks::paths_only_on_engine_operations(), "a path is declared on an operation no engine serves");

namespace desktop {
inline constexpr std::uint32_t kStart = number(kEvery, "start");
inline constexpr std::uint32_t kChooseFolder = number(kEvery, "choose_folder");
inline constexpr std::uint32_t kChooseSaveFile = number(kEvery, "choose_save_file");
inline constexpr std::uint32_t kWriteFile = number(kEvery, "write_file");
inline constexpr std::uint32_t kChooseOpenFile = number(kEvery, "choose_open_file");
inline constexpr std::uint32_t kReadFile = number(kEvery, "read_file");
inline constexpr std::uint32_t kFileSize = number(kEvery, "file_size");
inline constexpr std::uint32_t kOpenExternal = number(kEvery, "open_external");
inline constexpr std::uint32_t kUpdateCheck = number(kEvery, "update_check");
inline constexpr std::uint32_t kUpdateInstall = number(kEvery, "update_install");
inline constexpr std::uint32_t kAnswerToFile = number(kEvery, "answer_to_file");
inline constexpr std::uint32_t kFileToEngine = number(kEvery, "file_to_engine");
inline constexpr std::uint32_t kReadAhead = number(kEvery, "read_ahead");
inline constexpr std::uint32_t kTransferProgress = number(kEvery, "transfer_progress");
inline constexpr std::uint32_t kCancelTransfer = number(kEvery, "cancel_transfer");
inline constexpr std::uint32_t kDropKept = number(kEvery, "drop_kept");
}  // namespace desktop

namespace host {
inline constexpr std::uint32_t kThreads = number(kEvery, "threads");
inline constexpr std::uint32_t kSystem = number(kEvery, "system");
}  // namespace host

namespace heads_up {
inline constexpr std::uint32_t kCreate = number(kHeadsUp, "create");
inline constexpr std::uint32_t kFree = number(kHeadsUp, "free");
inline constexpr std::uint32_t kOpenMonker = number(kHeadsUp, "open_monker");
inline constexpr std::uint32_t kEstimate = number(kHeadsUp, "estimate");
inline constexpr std::uint32_t kInfo = number(kHeadsUp, "info");
inline constexpr std::uint32_t kHands = number(kHeadsUp, "hands");
inline constexpr std::uint32_t kIterate = number(kHeadsUp, "iterate");
inline constexpr std::uint32_t kResetAverage = number(kHeadsUp, "reset_average");
inline constexpr std::uint32_t kQuality = number(kHeadsUp, "quality");
inline constexpr std::uint32_t kMeasure = number(kHeadsUp, "measure");
inline constexpr std::uint32_t kView = number(kHeadsUp, "view");
inline constexpr std::uint32_t kEquity = number(kHeadsUp, "equity");
inline constexpr std::uint32_t kLock = number(kHeadsUp, "lock");
inline constexpr std::uint32_t kLockRange = number(kHeadsUp, "lock_range");
inline constexpr std::uint32_t kProfile = number(kHeadsUp, "profile");
inline constexpr std::uint32_t kUnlock = number(kHeadsUp, "unlock");
inline constexpr std::uint32_t kLockHands = number(kHeadsUp, "lock_hands");
inline constexpr std::uint32_t kSnapshot = number(kHeadsUp, "snapshot");
inline constexpr std::uint32_t kRestore = number(kHeadsUp, "restore");
inline constexpr std::uint32_t kRunouts = number(kHeadsUp, "runouts");
inline constexpr std::uint32_t kSummary = number(kHeadsUp, "summary");
inline constexpr std::uint32_t kIterateUntil = number(kHeadsUp, "iterate_until");
}  // namespace heads_up

namespace preflop {
inline constexpr std::uint32_t kEstimate = number(kPreflop, "estimate");
inline constexpr std::uint32_t kCreate = number(kPreflop, "create");
inline constexpr std::uint32_t kIterate = number(kPreflop, "iterate");
inline constexpr std::uint32_t kStatus = number(kPreflop, "status");
inline constexpr std::uint32_t kDecision = number(kPreflop, "decision");
inline constexpr std::uint32_t kClasses = number(kPreflop, "classes");
inline constexpr std::uint32_t kResetAverage = number(kPreflop, "reset_average");
inline constexpr std::uint32_t kDropSolves = number(kPreflop, "drop_solves");
inline constexpr std::uint32_t kList = number(kPreflop, "list");
inline constexpr std::uint32_t kSave = number(kPreflop, "save");
inline constexpr std::uint32_t kOpen = number(kPreflop, "open");
inline constexpr std::uint32_t kRemove = number(kPreflop, "remove");
inline constexpr std::uint32_t kSetFolder = number(kPreflop, "set_folder");
inline constexpr std::uint32_t kCombos = number(kPreflop, "combos");
inline constexpr std::uint32_t kLine = number(kPreflop, "line");
inline constexpr std::uint32_t kWarm = number(kPreflop, "warm");
inline constexpr std::uint32_t kReadPart = number(kPreflop, "read_part");
inline constexpr std::uint32_t kReach = number(kPreflop, "reach");
inline constexpr std::uint32_t kEquity = number(kPreflop, "equity");
}  // namespace preflop

namespace threeway {
inline constexpr std::uint32_t kEstimate = number(kThreeWay, "estimate");
inline constexpr std::uint32_t kCreate = number(kThreeWay, "create");
inline constexpr std::uint32_t kIterate = number(kThreeWay, "iterate");
inline constexpr std::uint32_t kStatus = number(kThreeWay, "status");
inline constexpr std::uint32_t kNode = number(kThreeWay, "node");
inline constexpr std::uint32_t kHands = number(kThreeWay, "hands");
inline constexpr std::uint32_t kResetAverage = number(kThreeWay, "reset_average");
inline constexpr std::uint32_t kDrop = number(kThreeWay, "drop");
inline constexpr std::uint32_t kList = number(kThreeWay, "list");
inline constexpr std::uint32_t kSaveNamed = number(kThreeWay, "save_named");
inline constexpr std::uint32_t kOpenNamed = number(kThreeWay, "open_named");
inline constexpr std::uint32_t kRemoveNamed = number(kThreeWay, "remove_named");
inline constexpr std::uint32_t kLock = number(kThreeWay, "lock");
inline constexpr std::uint32_t kUnlock = number(kThreeWay, "unlock");
inline constexpr std::uint32_t kSnapshot = number(kThreeWay, "snapshot");
inline constexpr std::uint32_t kRestore = number(kThreeWay, "restore");
inline constexpr std::uint32_t kSnapshotPart = number(kThreeWay, "snapshot_part");
inline constexpr std::uint32_t kSeats = number(kThreeWay, "seats");
inline constexpr std::uint32_t kEquity = number(kThreeWay, "equity");
inline constexpr std::uint32_t kRunouts = number(kThreeWay, "runouts");
inline constexpr std::uint32_t kKeepBaseline = number(kThreeWay, "keep_baseline");
inline constexpr std::uint32_t kBaselineRestore = number(kThreeWay, "baseline_restore");
inline constexpr std::uint32_t kBaselineNode = number(kThreeWay, "baseline_node");
inline constexpr std::uint32_t kBaselineSeats = number(kThreeWay, "baseline_seats");
inline constexpr std::uint32_t kBaselineDrop = number(kThreeWay, "baseline_drop");
inline constexpr std::uint32_t kBaselineHands = number(kThreeWay, "baseline_hands");
inline constexpr std::uint32_t kSaveTo = number(kThreeWay, "save_to");
inline constexpr std::uint32_t kOpenFrom = number(kThreeWay, "open_from");
inline constexpr std::uint32_t kBaselineFrom = number(kThreeWay, "baseline_from");
inline constexpr std::uint32_t kDeviationStart = number(kThreeWay, "deviation_start");
inline constexpr std::uint32_t kDeviationStep = number(kThreeWay, "deviation_step");
inline constexpr std::uint32_t kDeviationStop = number(kThreeWay, "deviation_stop");
inline constexpr std::uint32_t kProfile = number(kThreeWay, "profile");
inline constexpr std::uint32_t kEquityStart = number(kThreeWay, "equity_start");
inline constexpr std::uint32_t kEquityStep = number(kThreeWay, "equity_step");
inline constexpr std::uint32_t kEquityDrop = number(kThreeWay, "equity_drop");
}  // namespace threeway

}  // namespace engine::ops
