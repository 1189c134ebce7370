// What the engine may ask of the program it runs in. A host installs itself before it starts the
// engine; without one, every question goes unanswered and the engine takes the default.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loomcast {

enum class HostQuestionCode : int32_t {
  OutOfMemory = 1,
  FileMissing = 2,      ///< The host may rewrite the path it is given; non-zero means that it did.
  ScriptNotOpened = 3,  ///< The answer 1 gives up; any other tries again.
  ProcedurePicture = 4,
  SlotsRepaired = 6,
  BuildDespiteShortMemory = 10,  ///< The answer 0 declines.

  // From the graphics filters, which take no notice of the answer.
  FilterLibraryMissing = 15,
  FileTypeLibraryMissing = 16,  ///< The argument is the library's path.
  FilterWrongFormat = 17,
  FilterOutOfMemory = 18,
  FilterFailed = 19,  ///< The argument is the file's name.

  // From the Direct3D device, which takes no notice of the answer.
  ShortOfVideoMemory = 24,
  ShortOfSystemMemory = 25,
  Direct3DSetupFailed = 26,
  OnlySoftwareDriver = 27,
  LinkMaterialFailed = 28,
  PolygonMaterialFailed = 29,
  PolygonTextureFailed = 30,
  TextureSurfaceFailed = 31,
  BackgroundSurfaceFailed = 32,
};

enum class HostStatusCode : int32_t {
  Finished = 0,
  BuildingPalette = 5,
  ImportStarted = 12,
  ImportFinished = 13,
  BuildingVectorPicture = 15,
  BuildingShadowMaps = 17,
  PreparingReflections = 18,
};

enum class HostProgressCode : int32_t {
  Finished = 0,
  BuildingDeviceData = 1,  ///< The argument is a percentage.
  ImportingPicture = 2,    ///< The argument is a percentage.
  BuildingShadowMap = 3,   ///< The argument is a percentage.
};

/// Something that the engine refused or cut short, and then went on.
enum class EngineWarning : int32_t {
  Refused = 1,  ///< An unknown attribute code, or a builder that is busy.
  TooManyCrossings = 15,
  HighlightIndexClamped = 17,
  AngleIndexClamped = 18,
  NormalIndexClamped = 19,
  ControlNetTooLargeWithFlares = 21,
  ControlNetTooLarge = 22,
  PointOffScreen = 23,
  BadLight = 27,
  LightTableFull = 28,
};

/// A code and its arguments. An argument is wide enough for an address: see `HostArgument`.
template <typename Code>
struct HostMessage {
  Code code;
  std::vector<intptr_t> arguments;

  /// Does nothing for an argument that the message does not have.
  void SetArgument(size_t index, intptr_t value) {
    if (index < arguments.size()) arguments[index] = value;
  }
};

using HostQuestion = HostMessage<HostQuestionCode>;
using HostStatusMessage = HostMessage<HostStatusCode>;
using HostProgressMessage = HostMessage<HostProgressCode>;

/// An address as a message argument. It is valid until the sink returns.
inline intptr_t HostArgument(const void* address) { return reinterpret_cast<intptr_t>(address); }

class HostMessageSink {
 public:
  virtual ~HostMessageSink() = default;
  virtual int Ask(const HostQuestion& question) = 0;
  virtual void ShowStatus(const HostStatusMessage&) {}
  virtual void ShowProgress(const HostProgressMessage&) {}
};

/// How a script asks to be shown. The engine only passes it on.
struct SceneSettings {
  std::string movieType;  ///< At most three characters, like `inOut`.
  int32_t movieFormat = 0;
  int32_t colours = 0;
  int32_t movieWidth = 0;
  int32_t workingAreaWidth = 0;
  int32_t workingAreaHeight = 0;
  float sceneLength = 0;
  float pause = 0;
  int32_t frameRate = 0;
  std::string inOut;

  bool operator==(const SceneSettings&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;
  virtual HostMessageSink* GetMessageSink() { return nullptr; }
  /// What a text field of a scene record holds when its file gives none.
  virtual std::string GetDefaultText() { return {}; }
  virtual void ShowDebugMessage(std::string_view) {}
  virtual void TakeSceneSettings(const SceneSettings&) {}
  virtual void OnEngineWarning(EngineWarning) {}
};

/// Installs `host`, or none, and returns the one before it. The caller keeps it alive.
Host* SetHost(Host* host);

[[nodiscard]] HostMessageSink* GetHostMessageSink();
[[nodiscard]] std::string GetHostDefaultText();
void DebugMessage(std::string_view text);
void NotifyHost(const SceneSettings& settings);
void ReportEngineWarning(EngineWarning warning);

/// The host's answer; nothing when it has no message sink.
std::optional<int> AskHost(HostQuestionCode code, std::initializer_list<intptr_t> arguments = {});
void ShowHostStatus(HostStatusCode code, std::initializer_list<intptr_t> arguments = {});
void ShowHostProgress(HostProgressCode code, std::initializer_list<intptr_t> arguments = {});

}  // namespace loomcast
