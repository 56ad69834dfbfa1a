#pragma once
// The per-thread holder of the last result of the flat, C-style entry
// functions. A function leaves its bytes (an answer, JSON text or an error
// sentence) here and its caller copies them out on the same thread, so results
// never cross threads and no entry function has to return an allocation.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace plo::abi {

struct ResultSlot {
  std::vector<std::uint8_t> owned_bytes;
  std::vector<float> owned_floats;
  const void* ptr = nullptr;  // null until something is stored
  std::size_t len = 0;        // in elements of the current result
  bool borrowed_for_reading = false;
};

// The calling thread's slot, created empty on first use.
ResultSlot& this_thread_slot();

// Takes the bytes; the previous owned bytes are released.
void set_owned(std::vector<std::uint8_t> bytes);
void set_owned(std::string_view text);
void set_floats(std::vector<float> values);
// Makes an array of a live view current without copying; the view must
// outlive the reading of the slot.
void set_borrowed(const void* ptr, std::size_t count);

const void* result_ptr();
std::size_t result_len();

// Copies the current contents as bytes (elements x element_size bytes).
std::vector<std::uint8_t> copy_result(std::size_t element_size = 1);

// Marks the slot as being read: storing meanwhile is a broken invariant.
struct SlotReadGuard {
  SlotReadGuard();
  ~SlotReadGuard();
  SlotReadGuard(const SlotReadGuard&) = delete;
  SlotReadGuard& operator=(const SlotReadGuard&) = delete;
};

}  // namespace plo::abi
