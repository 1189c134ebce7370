// The filter host: it loads a graphics filter with its driver library, hands it the records it
// expects, runs one import, export or conversion with the status window open, and frees everything
// again before it returns, on every path.
//
// A filter path is the filter folder followed directly by the filter's file name. The folder is set
// by the engine root and must be absolute: until it is, every run fails as if the libraries were
// missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter_abi.h"
#include "filters/filter_library.h"

namespace loomcast {

/// What a run answers: the filter's own status, or one of these.
enum class FilterStatus : int32_t {
  Done = 0,
  Failed = 1,  ///< An entry was missing, or the picture was not written.

  RasterEntryMissing = 11,
  LibraryMissing = -1,
  WrongFormat = -24,
  OutOfMemory = 0x4700,
};

/// The filter folder, with its trailing backslash; empty until the engine root sets it.
const std::string& FilterFolder();
void SetFilterFolder(std::string_view folder);
/// The folder followed by `fileName`.
std::string FilterPath(std::string_view fileName);

/// What the engine's element callback keeps between calls.
struct ElementCallbackState {
  int32_t elementBufferSize = 0;
  std::vector<uint8_t> reply;
  bool replyPending = false;
  int64_t runningTotal = 0;
};
ElementCallbackState& ElementCallback();

/// Back to the state at start-up: no folder, nothing pending.
void ResetFilterHost();

/// The element callback of an import into the engine. It keeps no elements: it answers the
/// filter's questions and counts the bytes it is given.
int32_t LOOMCAST_FILTER_CALL ImportElementCallback(FilterWord context, int32_t code, void* data,
                                                   int32_t length);
/// The same callback as a library entry would offer it.
int32_t ImportElementEntry(int32_t code, void* data, int32_t length);

/// What an export run asks of the file it writes.
class ExportRun {
 public:
  virtual ~ExportRun() = default;
  /// Before anything is loaded. False, with nothing written, when memory ran short.
  [[nodiscard]] virtual bool WriteFilterOptions() { return true; }
  virtual void SendFilterEscapes(const FilterLibrary& /*filter*/, FilterWord /*setup*/) {}
  /// Draws the picture through the driver's graphics session: `Done`, `Failed`, or `OutOfMemory`
  /// when the row buffers could not be had.
  [[nodiscard]] virtual FilterStatus WritePicture(FilterCallBlock& call, std::string_view fileName,
                                                  const FilterLibrary& driver) = 0;
};

/// Loads "ISGDI32.DLL" from the folder of `filterPath`.
FilterLibrary LoadFilterDriver(std::string_view filterPath);

/// Runs an import filter on `fileName`, with the engine's element callback.
FilterStatus ImportThroughFilter(const FilterParameterBlock& block, std::string_view filterPath,
                                 std::string_view fileName);

/// Runs an export filter: the file's options and escapes, the raster picture entry, then the
/// file's writer. `Done` once the writer was reached and succeeded; the writer's failure else.
FilterStatus RunExportFilter(const FilterParameterBlock& block, std::string_view filterPath,
                             std::string_view fileName, ExportRun& run);

/// The same without options, escapes and the raster entry.
FilterStatus ExportThroughFilter(const FilterParameterBlock& block, std::string_view filterPath,
                                 std::string_view fileName, ExportRun& run);

/// Which picture entry of the export filter a conversion hands on.
enum class ConversionEntry { Picture, RasterPicture };

/// Converts a file through an import filter into an export filter.
FilterStatus ConvertThroughFilters(const FilterParameterBlock& block, std::string_view importPath,
                                   std::string_view inputName, std::string_view exportPath,
                                   std::string_view outputName, ConversionEntry entry);

/// Calls the filter's `GetFileInfo`. `size` outside 1 to 224 becomes 56 first. False when the
/// library or the entry is missing.
[[nodiscard]] bool QueryFilterFileInfo(const FilterParameterBlock& block,
                                       std::string_view filterPath, int32_t word, int32_t& size);

/// The function table of the driver's graphics session, closed when it goes.
class GraphicsSession {
 public:
  /// Nothing when the driver has no session entries, refuses a session or gives no table.
  static std::optional<GraphicsSession> Open(const FilterLibrary& driver);

  GraphicsSession(GraphicsSession&& other) noexcept
      : handle_(std::exchange(other.handle_, 0)), table_(other.table_) {}
  GraphicsSession& operator=(GraphicsSession&&) = delete;
  ~GraphicsSession() { Close(); }

  /// The entry's result; 0 when the table has no such entry.
  template <SessionEntry entry, typename... Arguments>
  int32_t Call(Arguments... arguments) const {
    if (!table_) return 0;
    const auto function = reinterpret_cast<SessionEntryFn<entry>>(table_[static_cast<int>(entry)]);
    return function ? function(handle_, arguments...) : 0;
  }

  /// Asks the driver for its error state: false when it reports an error.
  [[nodiscard]] bool Check() const;

  /// Ends the session; the 16-bit result of its last entry.
  int16_t Close();

 private:
  GraphicsSession(FilterWord handle, void* const* table) : handle_(handle), table_(table) {}

  FilterWord handle_;
  void* const* table_;
};

}  // namespace loomcast
