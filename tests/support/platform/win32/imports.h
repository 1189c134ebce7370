// Diverting this program's calls into system DLLs, by writing to its import table.
#pragma once

/// Declares `variable` as this program's import-table entry for a function. In 32 bits its name
/// includes the size of the arguments.
#ifdef _WIN64
#define DECLARE_IMPORT(variable, function, bytes) extern void* variable asm("__imp_" #function)
#else
#define DECLARE_IMPORT(variable, function, bytes) \
  extern void* variable asm("__imp__" #function "@" #bytes)
#endif

namespace loomcast {

/// Writes to a read-only table, and returns what stood there.
void* ExchangePointer(void** place, void* value);

/// While it lives, the calls through an import-table entry go to `replacement`.
class DivertedImport {
 public:
  template <typename Function>
  DivertedImport(void*& entry, Function* replacement)
      : entry_(&entry), real_(ExchangePointer(&entry, reinterpret_cast<void*>(replacement))) {}
  DivertedImport(const DivertedImport&) = delete;
  DivertedImport& operator=(const DivertedImport&) = delete;
  ~DivertedImport() { ExchangePointer(entry_, real_); }

 private:
  void** entry_;
  void* real_;
};

}  // namespace loomcast
