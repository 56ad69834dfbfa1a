#pragma once
// The three-way service's JSON request records share one reading: exactly
// one JSON value, refused with the service's prefix and the reader's message.
// Only the keys the record's reader looks for are built (`kept`, nested
// records' keys and enum variant names included), so a payload's unknown
// keys cost a check and no memory.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace engine {

inline constexpr std::string_view kRequestPrefix = "The request could not be read: ";

// An array form with more values than the record has fields.
inline plo::Status too_many(const plo::json::Value& v) {
  return plo::json::invalid_length(v, "fewer elements in array");
}

template <class Record, class Reader>
plo::Result<Record> read_request(std::span<const std::uint8_t> payload, std::span<const std::string_view> kept,
                                 Reader&& reader) {
  plo::Result<plo::json::Value> v =
      plo::json::parse(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), kept);
  if (!v) return plo::fail(std::string(kRequestPrefix) + v.error());
  Record r;
  if (plo::Status st = reader(*v, r); !st) return plo::fail(std::string(kRequestPrefix) + st.error());
  return r;
}

}  // namespace engine
