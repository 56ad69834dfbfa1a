#pragma once
// Objects each thread keeps for itself (scratch that keeps its allocation
// from use to use), made on a thread's first use and deleted as it ends.
//
// Not `thread_local T`: on a thread's first use of such an object the C
// library registers its destructor, and when that registration cannot
// allocate it ends the process ("failed to register TLS destructor"). A pool
// thread that first meets its scratch in the middle of an iteration under a
// memory limit then took the engine down instead of answering that the
// memory ran out. Here the object hangs on a thread key (the first keys take
// no memory of their own) and the thread's `thread_local` is a bare pointer,
// so the one allocation is the object's, which fails as std::bad_alloc.

#include <memory>

namespace engine::platform {

// A key a thread hangs one value on; `destroy` is called with a thread's
// value as the thread ends. Throws std::system_error when the system has no
// key left.
unsigned make_thread_key(void (*destroy)(void*));

// Hangs `value` on `key` for the calling thread; throws std::bad_alloc when
// the system cannot take it.
void set_thread_value(unsigned key, void* value);

// The calling thread's T of `Tag` (one per pair of types: two objects of a
// type need two tags), value-initialized on its first use.
template <class T, class Tag = T>
T& per_thread() {
  static const unsigned key = make_thread_key([](void* value) { delete static_cast<T*>(value); });
  thread_local T* mine = nullptr;
  if (mine == nullptr) {
    auto made = std::make_unique<T>();
    set_thread_value(key, made.get());
    mine = made.release();
  }
  return *mine;
}

}  // namespace engine::platform
