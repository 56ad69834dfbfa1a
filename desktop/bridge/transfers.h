#pragma once
// Solves moved without the page: an engine's answer streamed into a file (a
// saved solve after the page's header, or a kept file the program holds for
// the page), a file streamed into an engine's request, and the progress and
// cancelling of either. A solve of hundreds of megabytes never crosses the web
// view, whose relay passes answers on in small pieces per turn of the main
// loop. No GUI code.
//
// Requests (little-endian; `argument` is the page's transfer id, 0 for none):
//   110 answer to file: u32 op, u32 arg, u32 n, n bytes (the engine request),
//       u8 destination (0 path, 1 kept), u32 h, h header bytes, then the path.
//       Answer: code 0 for a path, the kept file's id for a kept file; the
//       bytes are the u64 count written after the header.
//   111 file to engine: u32 op, u32 arg, u8 source (0 path, 1 kept), u64
//       offset, then the path or a u32 kept id. The engine request's payload
//       is the file from the offset on; the answer is the engine's.
//   112 read ahead: u64 offset, then the path. Reads the file through once
//       (progress and cancel), so a later 111 finds it in memory and a cancel
//       comes before anything was handed to an engine. Answer: u64 size.
//   113 progress: u64 done, u64 total, u8 1 while running with its total
//       known (0 before: the engine has not announced its answer's size yet),
//       u32 part: which of the moves made under this id it is, from 1 (a
//       solve kept and taken back is two), so a bar can join them.
//   114 cancel; 115 drop a kept file (its id as the argument).

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/grants.h"
#include "host/operations.h"

namespace desktop {

inline constexpr std::uint32_t kAnswerToFile = engine::ops::desktop::kAnswerToFile,
                               kFileToEngine = engine::ops::desktop::kFileToEngine,
                               kReadAhead = engine::ops::desktop::kReadAhead,
                               kTransferProgress = engine::ops::desktop::kTransferProgress,
                               kCancelTransfer = engine::ops::desktop::kCancelTransfer,
                               kDropKept = engine::ops::desktop::kDropKept;

// The refusal a cancelled transfer answers with; the page knows it by text.
inline constexpr std::string_view kCancelled = "The transfer was cancelled.";

struct TransferState {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  // Set with the total: until then the transfer reports itself as not yet
  // running, so the page's first word of it carries its size.
  std::atomic<bool> sized{false};
  std::atomic<bool> cancelled{false};
  std::uint32_t part = 1;  // set before the state is published
};

struct Transfers {
  std::mutex lock;
  std::map<std::uint32_t, std::shared_ptr<TransferState>> running;
  // Cancels that came before their transfer started (a few at most).
  std::deque<std::uint32_t> cancelled_early;
  // The last part of ids whose move ended (a few at most): a next move under
  // the same id is its next part.
  std::deque<std::pair<std::uint32_t, std::uint32_t>> ended_parts;
  // Kept files: unlinked, so they vanish with the program however it ends.
  std::map<std::uint32_t, int> kept;
  std::uint32_t next_kept = 1;
  std::string kept_folder;  // where kept files are made; empty: the system's temporary folder

  Transfers() = default;
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;
  ~Transfers();
};

// The pipe ends of the slot's engine, for one exchange under the slot's lock.
struct EnginePipes {
  int to_engine = -1;
  int from_engine = -1;
};

// An answer frame for the page, or a lost engine (a pipe failed: the caller
// ends the engine and answers 503).
struct Exchanged {
  bool engine_lost = false;
  std::vector<std::uint8_t> answer;
};

// Kept files go below the user's cache folder (never a RAM-backed /tmp).
void configure_transfers(Transfers& transfers);

bool is_engine_transfer(std::uint32_t op);  // 110 and 111: they need the slot's engine
bool is_transfer_service(std::uint32_t op);  // 112 to 115: answered without an engine

Exchanged engine_transfer(Transfers& transfers, Grants& grants, EnginePipes engine, std::uint32_t op,
                          std::uint32_t transfer, std::span<const std::uint8_t> payload);

// Any engine request may be answered after progress notes: frames of code
// kProgressNote whose 16 bytes are u64 done and u64 of how many (the
// three-way save to a path and open from one send them when the argument
// names the page's transfer). Every exchange reads them off before the answer, so an endpoint
// never falls out of step; a request whose argument names a transfer (see
// notes_transfer) shows them as that transfer's progress (113). A frame no
// engine sends ahead of an answer, or bytes waiting before a request is
// written, mean the engine is out of step: it is taken for lost.
inline constexpr std::int64_t kProgressNote = -2;
inline constexpr std::uint32_t kThreeWaySaveTo = engine::ops::threeway::kSaveTo,
                               kThreeWayOpenFrom = engine::ops::threeway::kOpenFrom;

// The transfer whose progress a request's notes are, 0 for none (the notes
// are then read and dropped): a three-way save's or open's argument, or the progress id
// of a heads-up iterate or quality request (session_progress_id).
std::uint32_t notes_transfer(std::span<const std::uint8_t> request);

// One whole request written to the engine and its answer frame read back.
Exchanged engine_exchange(Transfers& transfers, EnginePipes engine, std::span<const std::uint8_t> request);
// The reading half: the answer to a request already written, its notes shown
// as `transfer`'s progress (0: read and dropped).
Exchanged read_engine_answer(Transfers& transfers, int from_engine, std::uint32_t transfer);

// The heads-up engine's iterate request (a second u32 in its payload, after
// the count) and quality request (a u32 payload) may carry a progress id,
// under which the notes of the running iteration or measure (u64 units done,
// u64 its units) are shown as a transfer's progress while the request is in
// flight. The id, or 0 for a request that asks for no notes.
inline constexpr std::uint32_t kHeadsUpIterate = engine::ops::heads_up::kIterate,
                               kHeadsUpQuality = engine::ops::heads_up::kQuality;
std::uint32_t session_progress_id(std::span<const std::uint8_t> request);

std::vector<std::uint8_t> transfer_service(Transfers& transfers, Grants& grants, std::uint32_t op,
                                           std::uint32_t argument, std::span<const std::uint8_t> payload);

}  // namespace desktop
