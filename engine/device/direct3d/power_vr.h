// Recognising NEC's PowerVR boards, whose driver takes textures in only a narrow range of sizes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace loomcast {

/// How far the detection got.
enum class PowerVRStage {
  None = 0,
  BoardFound = 1,
  DriverFound = 2,
  DirectDraw2Found = 3,
  HardwareDeviceFound = 4,
  TextureTestPassed = 5,
};

struct PowerVRBoardInfo {
  PowerVRStage stage = PowerVRStage::None;
  int deviceId = 0;
  int vendorId = 0;
  std::string maker;
  std::array<int, 4> driverVersion{};  ///< The most significant part first.
  std::string driverVersionText;
};

/// The questions that the detection puts to the machine. `info` may be null.
class BoardProbe {
 public:
  virtual ~BoardProbe() = default;

  /// Whether this is one of NEC's own computers, whose PCI BIOS is reached another way. One says
  /// so to the debugger.
  virtual bool IsPC98() = 0;
  virtual bool FindPciDevice(int vendorId, int deviceId) = 0;
  virtual bool DetectMatroxM3D() = 0;
  /// Whether the driver's library is installed.
  virtual bool GetHALDLLVersion(PowerVRBoardInfo* info) = 0;
  /// Whether Direct3D reaches the board, which shows in its making a texture of its own format.
  virtual bool TestPowerVRTexture(PowerVRBoardInfo* info) = 0;
};

/// Whether there is a board that works. Without one, nothing but the kind of machine and the PCI
/// devices is looked at.
bool DetectPowerVRBoard(BoardProbe& probe, PowerVRBoardInfo* info = nullptr);

/// NEC's own computers are told by their keyboards.
constexpr bool IsPC98(int keyboardType, int keyboardSubtype) {
  return keyboardType == 7 && keyboardSubtype > 0xD00 && keyboardSubtype < 0xD08;
}

}  // namespace loomcast
