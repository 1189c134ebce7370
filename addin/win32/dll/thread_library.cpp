// The few POSIX thread functions that the compiler's run-time calls, written over Windows' own
// primitives so that the DLL links no thread library.
//
// The 32-bit exception unwinder registers the DLL's unwind tables at load under a mutex and a
// once-flag, the exception allocator guards its reserve with a mutex, and the thread-local
// variables of the C++ library, its exception state among them, live under a thread key. The
// thread library that serves those calls otherwise keeps a record of every thread that makes them
// (an event, a thread handle and some heap) and a thread-local slot, and gives none of it back when
// the DLL unloads: a host that loads us often runs out of slots. Here a mutex or once-flag is the
// caller's word alone, waits share one lock of this module, and a key is a fibre-local slot, which
// goes back as the DLL unloads.
//
// Types and initialisers are the thread library's own, from its header, as the run-time was built
// against them: `PTHREAD_MUTEX_INITIALIZER`, `PTHREAD_ONCE_INIT`. Only normal mutexes are offered;
// nothing in the DLL asks for another kind. Should a new caller need a function missing here, the
// linker takes the library again, and the link-map check of the DLL fails.
#include <pthread.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "engine/core/scope_guard.h"

namespace loomcast {
namespace {

// One lock and one condition serve every wait below: a waiter holds the gate while it checks the
// word it waits on and sleeps on the condition, so a change made under the gate cannot slip
// between the check and the sleep. Waits are rare, as the add-in runs on its host's threads and
// starts none. Neither object holds a resource, so unloading leaves nothing to free.
constinit SRWLOCK gate = SRWLOCK_INIT;
constinit CONDITION_VARIABLE gateChanged = CONDITION_VARIABLE_INIT;

class GateLock {
 public:
  GateLock() { AcquireSRWLockExclusive(&gate); }
  ~GateLock() { ReleaseSRWLockExclusive(&gate); }
  GateLock(const GateLock&) = delete;
  GateLock& operator=(const GateLock&) = delete;

  /// Sleeps until another thread changes something under the gate, or spuriously.
  void Wait() { SleepConditionVariableSRW(&gateChanged, &gate, INFINITE, 0); }
  void WakeAll() { WakeAllConditionVariable(&gateChanged); }
};

// A mutex's whole state is its word. `kHeld` is taken without the gate; a thread that finds the
// mutex held marks it `kContended` under the gate and waits, and the thread that releases a
// contended mutex wakes the waiters.
constexpr intptr_t kMutexFree = PTHREAD_MUTEX_INITIALIZER;
constexpr intptr_t kMutexHeld = 1;
constexpr intptr_t kMutexContended = 2;

bool IsHeld(intptr_t state) { return state == kMutexHeld || state == kMutexContended; }

// A once-flag goes from not run to running to done.
constexpr long kOnceNotRun = PTHREAD_ONCE_INIT;
constexpr long kOnceRunning = 1;
constexpr long kOnceDone = 2;

/// The keys, which the run-time creates once and never deletes; it uses one.
struct Key {
  DWORD fibreSlot = FLS_OUT_OF_INDEXES;
  void (*destructor)(void*) = nullptr;
};
constexpr size_t kKeyCount = 4;
constinit std::array<Key, kKeyCount> keys{};
/// Whether `FreeKeys` is to run as the DLL unloads.
constinit bool keysFreedAtUnload = false;

/// What Windows calls with a thread's value of key `N` as the thread ends or the slot is freed.
template <size_t N>
void WINAPI DestroyValue(void* value) {
  if (value != nullptr) keys[N].destructor(value);
}

template <size_t... N>
constexpr std::array<PFLS_CALLBACK_FUNCTION, kKeyCount> MakeValueDestroyers(
    std::index_sequence<N...>) {
  return {DestroyValue<N>...};
}
constexpr auto kValueDestroyers = MakeValueDestroyers(std::make_index_sequence<kKeyCount>());

/// The fibre-local slot of `key`, or FLS_OUT_OF_INDEXES for a key that is not in use.
DWORD FibreSlotOf(pthread_key_t key) {
  return key < kKeyCount ? keys[key].fibreSlot : FLS_OUT_OF_INDEXES;
}

/// Frees the slots as the DLL unloads. Windows first hands every thread's value of each slot to
/// its destructor, so the run-time's thread-local blocks go back as well, on every thread.
void FreeKeys() {
  const GateLock lock;
  for (Key& key : keys) {
    if (key.fibreSlot == FLS_OUT_OF_INDEXES) continue;
    FlsFree(key.fibreSlot);
    key = Key();
  }
}

}  // namespace
}  // namespace loomcast

using namespace loomcast;

extern "C" {

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
  if (attributes != nullptr) return EINVAL;
  std::atomic_ref(*mutex).store(kMutexFree, std::memory_order_release);
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  return IsHeld(std::atomic_ref(*mutex).load(std::memory_order_relaxed)) ? EBUSY : 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  std::atomic_ref word(*mutex);
  intptr_t found = kMutexFree;
  if (word.compare_exchange_strong(found, kMutexHeld, std::memory_order_acquire)) return 0;
  if (!IsHeld(found)) return EINVAL;

  GateLock lock;
  while (word.exchange(kMutexContended, std::memory_order_acquire) != kMutexFree) lock.Wait();
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  std::atomic_ref word(*mutex);
  if (!IsHeld(word.load(std::memory_order_relaxed))) return EPERM;
  if (word.exchange(kMutexFree, std::memory_order_release) == kMutexContended) {
    // Under the gate, so that no waiter is between its check and its sleep.
    GateLock lock;
    lock.WakeAll();
  }
  return 0;
}

/// A call of `function` from inside itself never returns, as POSIX allows.
int pthread_once(pthread_once_t* once, void (*function)()) {
  std::atomic_ref state(*once);
  if (state.load(std::memory_order_acquire) == kOnceDone) return 0;
  {
    GateLock lock;
    while (state.load(std::memory_order_relaxed) == kOnceRunning) lock.Wait();
    if (state.load(std::memory_order_relaxed) == kOnceDone) return 0;
    state.store(kOnceRunning, std::memory_order_relaxed);
  }
  // Should the function leave by an exception, the flag goes back to not run and the waiters wake,
  // so that one of them, or a later caller, runs it again.
  ScopeGuard unwound([&] {
    GateLock lock;
    state.store(kOnceNotRun, std::memory_order_relaxed);
    lock.WakeAll();
  });
  // Outside the gate, as the function may lock mutexes.
  function();
  unwound.Dismiss();
  GateLock lock;
  state.store(kOnceDone, std::memory_order_release);
  lock.WakeAll();
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  const GateLock lock;
  for (pthread_key_t index = 0; index < kKeyCount; ++index) {
    Key& entry = keys[index];
    if (entry.fibreSlot != FLS_OUT_OF_INDEXES) continue;
    // The DLL's exit functions run as it unloads, this one before the destructors of the static
    // objects made before the first key.
    if (!keysFreedAtUnload) keysFreedAtUnload = std::atexit(FreeKeys) == 0;
    if (!keysFreedAtUnload) return EAGAIN;
    entry.destructor = destructor;
    entry.fibreSlot = FlsAlloc(destructor != nullptr ? kValueDestroyers[index] : nullptr);
    if (entry.fibreSlot == FLS_OUT_OF_INDEXES) return EAGAIN;
    *key = index;
    return 0;
  }
  return EAGAIN;
}

void* pthread_getspecific(pthread_key_t key) {
  const DWORD slot = FibreSlotOf(key);
  if (slot == FLS_OUT_OF_INDEXES) return nullptr;
  // The run-time reads its thread-local block while an exception unwinds, where the host's last
  // error must survive.
  const DWORD lastError = GetLastError();
  void* value = FlsGetValue(slot);
  SetLastError(lastError);
  return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  const DWORD slot = FibreSlotOf(key);
  if (slot == FLS_OUT_OF_INDEXES) return EINVAL;
  return FlsSetValue(slot, const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"
