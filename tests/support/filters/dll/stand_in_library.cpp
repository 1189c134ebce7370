// The stand-in libraries as real DLLs, for the tests on Windows. One source makes three: the
// driver, which also serves as the file-type library, an export filter and an import filter,
// chosen by STAND_IN_KIND. Each entry passes its call to the stand-in of the same name.

#include <windows.h>

#include "tests/support/filters/stand_in_filters.h"

namespace loomcast {
namespace {

// The preprocessor takes an undefined name as 0, so a build that does not set `STAND_IN_KIND`
// makes the driver.
#define STAND_IN_DRIVER 0
#define STAND_IN_EXPORT 1
#define STAND_IN_IMPORT 2

const char* LibraryName() {
#if STAND_IN_KIND == STAND_IN_DRIVER
  return kDriverLibraryName;
#elif STAND_IN_KIND == STAND_IN_EXPORT
  return "ebbmp2.flt";
#else
  return "ibbmp2.flt";
#endif
}

template <typename Entry>
Entry Find(const char* name) {
  // Built at the first call and kept until the DLL unloads. As this is a template, each `Entry`
  // type has a list of its own.
  static const std::vector<StandInLibrary> libraries =
      StandInLibraries({"ebbmp2.flt", "ibbmp2.flt"});
  for (const StandInLibrary& library : libraries) {
    for (const auto& [entry, address] : library.entries) {
      if (entry == name) return reinterpret_cast<Entry>(address);
    }
  }
  // The exported functions call the result at once, so each name they pass must be in the list.
  return nullptr;
}

}  // namespace
}  // namespace loomcast

using namespace loomcast;

// `extern "C"` keeps C++ name mangling off the exports, so that they can be looked up by their
// plain names.
#define STAND_IN_EXPORT_ENTRY extern "C" __declspec(dllexport)

// Code linked into a DLL has its own globals, apart from those of the test program. The test hands
// its state over here, and should do so before it calls the other entries. Unlike them, this one
// has the default calling convention.
STAND_IN_EXPORT_ENTRY void ShareStandIns(StandInState* state) { ShareStandInState(state); }

#if STAND_IN_KIND == STAND_IN_DRIVER
STAND_IN_EXPORT_ENTRY FilterWord LOOMCAST_FILTER_CALL C_OpenCGI(int32_t value) {
  return Find<filter_entry::OpenCgi>(filter_entry_name::kOpenCgi)(value);
}
STAND_IN_EXPORT_ENTRY void* const* LOOMCAST_FILTER_CALL C_GetGDSFAddr(FilterWord session) {
  return Find<filter_entry::GetSessionTable>(filter_entry_name::kGetSessionTable)(session);
}
STAND_IN_EXPORT_ENTRY int32_t LOOMCAST_FILTER_CALL IMSGetFileTypeInstalled(
    int32_t a, const char* name, const FileTypeRow* rows, int32_t size, int32_t b, int32_t c) {
  return Find<filter_entry::GetFileTypeInstalled>(filter_entry_name::kGetFileTypeInstalled)(
      a, name, rows, size, b, c);
}
#else
// From here to the `#endif` the entries are common to the export and the import filter.
STAND_IN_EXPORT_ENTRY FilterWord LOOMCAST_FILTER_CALL CreateSetup(int32_t a, int32_t b, int32_t c,
                                                                  int32_t d) {
  return Find<filter_entry::CreateSetup>(filter_entry_name::kCreateSetup)(a, b, c, d);
}
STAND_IN_EXPORT_ENTRY int32_t LOOMCAST_FILTER_CALL EscapeSetup(FilterWord setup, int32_t code,
                                                               int32_t size, const void* data,
                                                               int32_t a, int32_t b) {
  return Find<filter_entry::EscapeSetup>(filter_entry_name::kEscapeSetup)(setup, code, size, data,
                                                                          a, b);
}
STAND_IN_EXPORT_ENTRY int32_t LOOMCAST_FILTER_CALL DestroySetup(FilterWord setup) {
  return Find<filter_entry::DestroySetup>(filter_entry_name::kDestroySetup)(setup);
}
STAND_IN_EXPORT_ENTRY uint32_t LOOMCAST_FILTER_CALL IMSGetFilterVersion() {
  return Find<filter_entry::GetFilterVersion>(filter_entry_name::kGetFilterVersion)();
}
#endif

#if STAND_IN_KIND == STAND_IN_EXPORT
STAND_IN_EXPORT_ENTRY int32_t LOOMCAST_FILTER_CALL GetFileInfo(int32_t word, int32_t* size,
                                                               FilterWord call, FilterWord option) {
  return Find<filter_entry::GetFileInfo>(filter_entry_name::kGetFileInfo)(word, size, call, option);
}
STAND_IN_EXPORT_ENTRY int32_t LOOMCAST_FILTER_CALL dd_entry(int32_t, int32_t, int32_t, int32_t) {
  return 0;
}
STAND_IN_EXPORT_ENTRY int32_t LOOMCAST_FILTER_CALL RASTER_dd_entry(int32_t, int32_t, int32_t,
                                                                   int32_t) {
  return 0;
}
#elif STAND_IN_KIND == STAND_IN_IMPORT
// Only the import filter has this entry. The strings and the call block are passed on without a
// copy, so they must stay valid for the whole call.
STAND_IN_EXPORT_ENTRY int32_t LOOMCAST_FILTER_CALL ImportFile(int32_t a, const char* b,
                                                              const char* output, const char* input,
                                                              FilterCallBlock* call) {
  return Find<filter_entry::ImportFile>(filter_entry_name::kImportFile)(a, b, output, input, call);
}
#endif

// Returns TRUE for every reason, so loading is never refused here. The list in `Find` is left to
// the first entry called, which keeps that work out of the loader lock.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  // Keeps `LibraryName` referenced, since compilers may warn of an uncalled function in an unnamed
  // namespace.
  static_cast<void>(LibraryName());
  return TRUE;
}
