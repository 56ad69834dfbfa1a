/*
 * Keeps one result per thread as a pointer and a count: a setter replaces it, and the readers see
 * it only from the same thread.
 */
#include "core/result_slot.h"

#include <cstring>

#include "core/fatal.h"
#include "platform/per_thread.h"

namespace plo::abi {

ResultSlot& this_thread_slot() { return engine::platform::per_thread<ResultSlot>(); }

namespace {

ResultSlot& writable_slot() {
  ResultSlot& slot = this_thread_slot();
  // Replacing the result under a live SlotReadGuard could free the buffer being read.
  PLO_CHECK(!slot.borrowed_for_reading);
  return slot;
}

}  // namespace

void set_owned(std::vector<std::uint8_t> bytes) {
  ResultSlot& slot = writable_slot();
  slot.owned_bytes = std::move(bytes);
  slot.ptr = slot.owned_bytes.data();
  slot.len = slot.owned_bytes.size();
}

void set_owned(std::string_view text) {
  set_owned(std::vector<std::uint8_t>(text.begin(), text.end()));
}

void set_floats(std::vector<float> values) {
  ResultSlot& slot = writable_slot();
  slot.owned_floats = std::move(values);
  slot.ptr = slot.owned_floats.data();
  // Counts floats, not bytes: for 3 floats copy_result needs element_size 4 to copy 12 bytes.
  slot.len = slot.owned_floats.size();
}

// Copies nothing, so the caller's memory must outlive every read.
void set_borrowed(const void* ptr, std::size_t count) {
  ResultSlot& slot = writable_slot();
  slot.ptr = ptr;
  slot.len = count;
}

const void* result_ptr() { return this_thread_slot().ptr; }
std::size_t result_len() { return this_thread_slot().len; }

std::vector<std::uint8_t> copy_result(std::size_t element_size) {
  const ResultSlot& slot = this_thread_slot();
  std::vector<std::uint8_t> out(slot.len * element_size);
  // An empty result may have a null pointer, which memcpy must not get even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), slot.ptr, out.size());
  return out;
}

SlotReadGuard::SlotReadGuard() {
  ResultSlot& slot = this_thread_slot();
  // Guards cannot nest: the flag is no counter, so the inner one's end would unlock the slot
  // early.
  PLO_CHECK(!slot.borrowed_for_reading);
  slot.borrowed_for_reading = true;
}

SlotReadGuard::~SlotReadGuard() { this_thread_slot().borrowed_for_reading = false; }

}  // namespace plo::abi
