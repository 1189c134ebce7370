#include "filters/filter_host.h"

#include <cstdio>
#include <cstring>

#include "engine/core/path.h"
#include "filters/status/filter_status.h"
#include "platform/code_page.h"

namespace loomcast {
namespace {

struct FilterHostState {
  std::string folder;
  ElementCallbackState elements;
};

FilterHostState& State() {
  static FilterHostState state;
  return state;
}

constexpr char kEmpty[] = "";
/// The escapes and calls that carry a 32-bit word give its size.
constexpr int32_t kWordSize = 4;

// Element codes that the callback answers.
constexpr uint16_t kExtentQuery = 0x803;
constexpr uint16_t kEscapeQuery = 0xF02;
/// The reply to an extent query: a picture 30000 units square.
constexpr int16_t kExtentReply[] = {0, 0, 30000, 30000, 30000, 30000};

/// The longest text that the initialisation trace reads through a filter's address.
constexpr size_t kMaxTracedText = 260;

/// A text whose address the filter gave, read no further than its end or the limit.
std::string_view TracedText(const char* text) {
  if (!text) return "(null)";
  return {text, strnlen(text, kMaxTracedText)};
}

void TraceInitialisation(const ElementInitRecord& record, int32_t length) {
  std::fprintf(stderr, "DUMPIMP: opcode=DD_INIT len=%ld\n", static_cast<long>(length));
  std::fprintf(stderr, "DUMPIMP: pinit->elbufsz=%d\n", record.elementBufferSize);
  std::fprintf(stderr, "DUMPIMP: pinit->grbufsz=%d\n", record.graphicsBufferSize);
  const std::pair<const char*, const char*> texts[] = {
      {"drpath", record.driverPath}, {"wkpath", record.workPath}, {"tmpath", record.tempPath},
      {"fntpath", record.fontPath},  {"connect", record.connect}, {"type", record.type}};
  for (const auto& [name, address] : texts) {
    const std::string_view text = TracedText(address);
    std::fprintf(stderr, "DUMPIMP: pinit->%s=%.*s\n", name, static_cast<int>(text.size()),
                 text.data());
  }
}

int32_t HandleElement(ElementCallbackState& state, const uint8_t* data, int32_t length) {
  state.runningTotal += length;
  state.replyPending = false;
  if (!data || length < 2) return length;
  uint16_t code;
  std::memcpy(&code, data, sizeof code);
  if (code == kExtentQuery) {
    state.reply.assign(reinterpret_cast<const uint8_t*>(kExtentReply),
                       reinterpret_cast<const uint8_t*>(kExtentReply) + sizeof kExtentReply);
    state.replyPending = true;
    return 0;
  }
  if (code == kEscapeQuery) {
    state.reply.assign(2, 0);
    state.replyPending = true;
    return 0;
  }
  return length;
}

/// The libraries and the setup of one side of a run, released in the reverse order.
struct LoadedFilter {
  FilterLibrary library;
  FilterWord setup = 0;

  LoadedFilter() = default;
  LoadedFilter(LoadedFilter&&) = default;
  ~LoadedFilter() {
    if (setup == 0) return;
    if (const auto destroy =
            library.Find<filter_entry::DestroySetup>(filter_entry_name::kDestroySetup)) {
      destroy(setup);
    }
  }

  /// Loads the filter and creates its setup; nothing when either fails.
  static std::optional<LoadedFilter> Load(std::string_view path) {
    LoadedFilter filter;
    filter.library = FilterLibrary::Load(path);
    if (!filter.library) return std::nullopt;
    if (const auto create =
            filter.library.Find<filter_entry::CreateSetup>(filter_entry_name::kCreateSetup)) {
      filter.setup = create(0, 0, 0, 0);
    }
    if (filter.setup == 0) return std::nullopt;
    return filter;
  }

  void Escape(FilterEscape code, const void* data) const {
    if (const auto escape =
            library.Find<filter_entry::EscapeSetup>(filter_entry_name::kEscapeSetup)) {
      escape(setup, static_cast<int32_t>(code), kWordSize, data, 0, 0);
    }
  }

  uint32_t Version() const {
    const auto version =
        library.Find<filter_entry::GetFilterVersion>(filter_entry_name::kGetFilterVersion);
    return version ? version() : 0;
  }

  FilterStatus Import(const char* outputName, std::string_view inputName, FilterCallBlock& call,
                      FilterStatus missing) const {
    const auto import = library.Find<filter_entry::ImportFile>(filter_entry_name::kImportFile);
    if (!import) return missing;
    return static_cast<FilterStatus>(
        import(0, kEmpty, outputName, std::string(inputName).c_str(), &call));
  }
};

/// The blocks of a run, with the parts that every run fills.
struct RunBlocks {
  FilterCallBlock call;
  FilterDriverBlock driver;

  RunBlocks(const FilterParameterBlock& block, FilterStatusWindow& status) {
    call.emptyStrings[0] = call.emptyStrings[1] = call.emptyStrings[2] = kEmpty;
    call.driver = &driver;
    call.callWord = block.callWord;
    driver.statusHandle = status.Handle();
    driver.statusCallback = &FilterStatusWindow::Callback;
    driver.driverWord = block.driverWord;
  }
};

void SendOptions(const FilterParameterBlock& block, const LoadedFilter& filter) {
  if (block.optionPointer != 0) {
    filter.Escape(FilterEscape::Options, reinterpret_cast<const void*>(block.optionPointer));
  }
}

/// The export run itself, with or without the file's own steps.
FilterStatus RunExport(const FilterParameterBlock& block, std::string_view filterPath,
                       std::string_view fileName, ExportRun& run, bool fileSteps) {
  if (fileSteps && !run.WriteFilterOptions()) return FilterStatus::OutOfMemory;
  const FilterLibrary driver = LoadFilterDriver(filterPath);
  if (!driver) return FilterStatus::LibraryMissing;
  const std::optional<LoadedFilter> filter = LoadedFilter::Load(filterPath);
  if (!filter) return FilterStatus::LibraryMissing;

  const uint32_t version = filter->Version();
  FilterStatusWindow status(block, {.outputName = fileName, .outputFilter = filterPath}, version);
  RunBlocks blocks(block, status);
  blocks.call.exportSetup = filter->setup;

  SendOptions(block, *filter);
  if (fileSteps) run.SendFilterEscapes(filter->library, filter->setup);
  blocks.driver.pictureEntry = filter->library.FindAddress(filter_entry_name::kPictureEntry);
  if (fileSteps) {
    blocks.driver.pictureEntry =
        filter->library.FindAddress(filter_entry_name::kRasterPictureEntry);
  }
  return run.WritePicture(blocks.call, fileName, driver);
}

}  // namespace

const std::string& FilterFolder() { return State().folder; }
void SetFilterFolder(std::string_view folder) { State().folder = WithTrailingBackslash(folder); }
std::string FilterPath(std::string_view fileName) { return State().folder + std::string(fileName); }

ElementCallbackState& ElementCallback() { return State().elements; }

void ResetFilterHost() { State() = {}; }

FilterLibrary LoadFilterDriver(std::string_view filterPath) {
  size_t cut = FindLastOf(filterPath, "\\");
  if (cut == std::string_view::npos) cut = FindLastOf(filterPath, ":");
  const std::string_view folder =
      cut == std::string_view::npos ? std::string_view() : filterPath.substr(0, cut + 1);
  return FilterLibrary::Load(std::string(folder) + kDriverLibraryName);
}

int32_t LOOMCAST_FILTER_CALL ImportElementCallback(FilterWord, int32_t code, void* data,
                                                   int32_t length) {
  ElementCallbackState& state = State().elements;
  auto* bytes = static_cast<uint8_t*>(data);
  switch (static_cast<ElementOpcode>(static_cast<int16_t>(code))) {
    case ElementOpcode::CallbackAddress:
      if (bytes && length >= static_cast<int32_t>(sizeof(ImportElementCallbackFn))) {
        const ImportElementCallbackFn self = &ImportElementCallback;
        std::memcpy(bytes, &self, sizeof self);
      }
      return length;
    case ElementOpcode::Version:
      if (bytes && length >= kWordSize) std::memcpy(bytes, &kElementCallbackVersion, kWordSize);
      return length;
    case ElementOpcode::Initialise: {
      if (!bytes || length < static_cast<int32_t>(sizeof(ElementInitRecord))) return 0;
      ElementInitRecord record;
      std::memcpy(&record, bytes, sizeof record);
      TraceInitialisation(record, length);
      state.elementBufferSize = record.elementBufferSize;
      state.reply.clear();
      state.replyPending = false;
      return 0;
    }
    case ElementOpcode::FetchReply: {
      if (!state.replyPending) return 0;
      state.replyPending = false;
      if (!bytes || length <= 0) return 0;
      const size_t size = std::min(state.reply.size(), static_cast<size_t>(length));
      std::memcpy(bytes, state.reply.data(), size);
      return static_cast<int32_t>(size);
    }
    case ElementOpcode::Element:
      return HandleElement(state, bytes, length);
  }
  return length;
}

int32_t ImportElementEntry(int32_t code, void* data, int32_t length) {
  const auto opcode = static_cast<ElementOpcode>(static_cast<int16_t>(code));
  if (opcode == ElementOpcode::CallbackAddress || opcode == ElementOpcode::Version) {
    ImportElementCallback(0, code, data, length);
    return length & 0xFFFF;
  }
  return ImportElementCallback(0, code, data, length);
}

FilterStatus ImportThroughFilter(const FilterParameterBlock& block, std::string_view filterPath,
                                 std::string_view fileName) {
  if (fileName.size() > kMaxFilterPath) return FilterStatus::LibraryMissing;
  const FilterLibrary driver = LoadFilterDriver(filterPath);
  if (!driver) return FilterStatus::LibraryMissing;
  const std::optional<LoadedFilter> filter = LoadedFilter::Load(filterPath);
  if (!filter) return FilterStatus::LibraryMissing;

  const uint32_t version = filter->Version();
  FilterStatusWindow status(block, {.inputName = fileName, .inputFilter = filterPath}, version);
  RunBlocks blocks(block, status);
  blocks.driver.kind = DriverKind::ImportIntoEngine;
  blocks.driver.elementCallback = &ImportElementCallback;
  blocks.call.importSetup = filter->setup;
  blocks.call.exportSetup = reinterpret_cast<FilterWord>(block.clientData);

  SendOptions(block, *filter);
  filter->Escape(FilterEscape::DriverModule, driver.ModuleAddress());
  return filter->Import(kEmpty, fileName, blocks.call, FilterStatus::Failed);
}

FilterStatus RunExportFilter(const FilterParameterBlock& block, std::string_view filterPath,
                             std::string_view fileName, ExportRun& run) {
  return RunExport(block, filterPath, fileName, run, true);
}

FilterStatus ExportThroughFilter(const FilterParameterBlock& block, std::string_view filterPath,
                                 std::string_view fileName, ExportRun& run) {
  return RunExport(block, filterPath, fileName, run, false);
}

FilterStatus ConvertThroughFilters(const FilterParameterBlock& block, std::string_view importPath,
                                   std::string_view inputName, std::string_view exportPath,
                                   std::string_view outputName, ConversionEntry entry) {
  if (inputName.size() > kMaxFilterPath || outputName.size() > kMaxFilterPath) {
    return FilterStatus::LibraryMissing;
  }
  const FilterLibrary driver = LoadFilterDriver(importPath);
  if (!driver) return FilterStatus::LibraryMissing;
  const std::optional<LoadedFilter> reader = LoadedFilter::Load(importPath);
  const std::optional<LoadedFilter> writer = LoadedFilter::Load(exportPath);
  if (!reader || !writer) return FilterStatus::LibraryMissing;

  FilterStatusWindow status(block,
                            {.inputName = inputName,
                             .inputFilter = importPath,
                             .outputName = outputName,
                             .outputFilter = exportPath},
                            reader->Version());
  RunBlocks blocks(block, status);
  blocks.call.importSetup = reader->setup;
  blocks.call.exportSetup = writer->setup;
  SendOptions(block, *reader);
  SendOptions(block, *writer);
  reader->Escape(FilterEscape::DriverModule, driver.ModuleAddress());

  void* picture = writer->library.FindAddress(filter_entry_name::kPictureEntry);
  FilterStatus missing = FilterStatus::Failed;
  if (entry == ConversionEntry::RasterPicture) {
    if (void* raster = writer->library.FindAddress(filter_entry_name::kRasterPictureEntry)) {
      picture = raster;
    }
    missing = FilterStatus::RasterEntryMissing;
  }
  if (!picture) return missing;
  blocks.driver.pictureEntry = picture;
  const std::string output(outputName);
  return reader->Import(output.c_str(), inputName, blocks.call, missing);
}

bool QueryFilterFileInfo(const FilterParameterBlock& block, std::string_view filterPath,
                         int32_t word, int32_t& size) {
  constexpr int32_t kMaxInfoSize = 224;
  constexpr int32_t kDefaultInfoSize = 56;
  const FilterLibrary filter = FilterLibrary::Load(filterPath);
  const auto info = filter.Find<filter_entry::GetFileInfo>(filter_entry_name::kGetFileInfo);
  if (!info) return false;
  if (size <= 0 || size > kMaxInfoSize) size = kDefaultInfoSize;
  info(word, &size, block.callWord, block.optionPointer);
  return true;
}

// The graphics session

std::optional<GraphicsSession> GraphicsSession::Open(const FilterLibrary& driver) {
  const auto open = driver.Find<filter_entry::OpenCgi>(filter_entry_name::kOpenCgi);
  const auto table =
      driver.Find<filter_entry::GetSessionTable>(filter_entry_name::kGetSessionTable);
  if (!open || !table) return std::nullopt;
  const FilterWord handle = open(0);
  if (handle == 0) return std::nullopt;
  void* const* entries = table(handle);
  // Without a table the session has no closing entry: it ends with the driver library, which
  // the caller unloads as the run fails.
  if (!entries) return std::nullopt;
  return GraphicsSession(handle, entries);
}

bool GraphicsSession::Check() const {
  int32_t count = 0;
  int16_t code = 0;
  Call<SessionEntry::InquireError>(int32_t{1}, &count, &code);
  return count == 0 || code == 0;
}

int16_t GraphicsSession::Close() {
  if (handle_ == 0) return 0;
  const int32_t result = Call<SessionEntry::CloseSession>();
  handle_ = 0;
  return static_cast<int16_t>(result);
}

}  // namespace loomcast
