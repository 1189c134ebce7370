/*
 * Runs the work on a POSIX thread whose stack size is set through its attributes, and aborts if no
 * such thread can be made.
 */
#include "tests/support/platform/small_stack.h"

#include <pthread.h>

#include <cstdlib>

namespace loomcast {

void RunOnSmallStack(std::function<void()> work) {
  const auto run = [](void* function) -> void* {
    (*static_cast<std::function<void()>*>(function))();
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kSmallStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, run, &work) != 0) std::abort();
  // The thread uses `work` through its address, so this function must outlast it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace loomcast
