/*
 * Wraps the two pthread calls that per_thread rests on and turns their returned error numbers into
 * exceptions; no key is deleted, so each lasts until the process ends.
 */
#include "platform/per_thread.h"

#include <pthread.h>

#include <new>
#include <system_error>

namespace engine::platform {

unsigned make_thread_key(void (*destroy)(void*)) {
  pthread_key_t key;
  if (const int error = pthread_key_create(&key, destroy); error != 0)
    throw std::system_error(error, std::generic_category(), "no thread key left");
  return static_cast<unsigned>(key);
}

void set_thread_value(unsigned key, void* value) {
  if (pthread_setspecific(static_cast<pthread_key_t>(key), value) != 0) throw std::bad_alloc();
}

}  // namespace engine::platform
