// Graphics-filter libraries of our own for the tests: a driver library with its graphics session,
// export filters that record the rows they are sent, import filters that call back as a real one
// would, and a file-type library. They write down every call and can fail at any step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filters/filter_abi.h"

namespace loomcast {

/// The step at which a stand-in fails.
enum class StandInFailure {
  None,
  CreateSetup,       ///< The setup is 0.
  OpenSession,       ///< C_OpenCGI gives no session.
  SessionTable,      ///< C_GetGDSFAddr gives no table.
  Initialise,        ///< Entry 267 answers non-zero.
  OpenDevice,        ///< Entry 264 reports an error after entry 269.
  BeginPicture,      ///< ... after entry 5.
  BeginPictureBody,  ///< ... after entry 6.
  FilterError,       ///< The import reports an error and answers -24.
  OutOfMemory,       ///< The import answers 0x4700.
  Question,          ///< The import asks a question, and stops when told to.
};

struct RecordedRow {
  BitmapCorners corners;
  BitmapSize size;
  int32_t colourMode;
  std::vector<uint8_t> bytes;  ///< Three bytes a pixel for colour mode -24, one for -8.
};

/// What a filter run's element source does with the client data, the picture import model.
using ElementSource = std::function<void(void* clientData)>;

struct StandInState {
  StandInFailure failure = StandInFailure::None;
  /// Version of the filters: major 2, minor 1, build 7.
  uint32_t version = 0x02010007;
  /// Rows that `IMSGetFileTypeInstalled` answers; -1 for no type.
  int32_t fileTypeRow = -1;
  ElementSource elementSource;
  /// What the import filter's status callback answered to its question.
  int32_t questionAnswer = -1;

  std::vector<std::string> calls;  ///< "library:entry", in order.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> escapes;
  std::vector<RecordedRow> rows;
  std::vector<ColourSlots> colourTable;
  std::vector<ColourSlots> backgrounds;
  ExtentRecord extent{};
  double scale = 0;
  int32_t cellArrayTransparency = -1;
  FilterDriverBlock driverSeen{};
  FilterCallBlock callSeen{};
  void* clientDataSeen = nullptr;
  std::vector<uint8_t> extentReply;  ///< What the element callback replied to an extent query.
  int32_t callbackVersion = 0;
  int32_t fileInfoSize = 0;
  int setupsAlive = 0;
  int sessionsAlive = 0;
  /// Set by the entry after which `InquireError` reports an error.
  bool errorPending = false;
};

/// The record that the stand-ins write to. A library of its own, in a DLL, is told to write to
/// the test program's.
StandInState& StandIns();
void ShareStandInState(StandInState* state);

/// Each library's name and entries, for the loader of the system.
struct StandInLibrary {
  std::string fileName;
  std::vector<std::pair<std::string, void*>> entries;
};

/// The driver, the file-type library, and one filter of each name given.
std::vector<StandInLibrary> StandInLibraries(const std::vector<std::string>& filterNames);

/// Every filter name that the engine uses.
std::vector<std::string> AllFilterNames();

/// Empties the record and clears the failure; the counts of live setups and sessions stay.
void ResetStandIns();

}  // namespace loomcast
