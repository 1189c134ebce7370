/*
 * Starts and stops the engine and checks what each step leaves: after a successful start the
 * host's render device is also the initialized one, and after a stop both are null.
 */
#include "addin/engine_lifetime.h"

#include <gtest/gtest.h>

#include "engine/device/device_factory.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/settings/render_settings.h"

namespace loomcast {
namespace {

TEST(EngineLifetime, StartsWithTheAddinsOptionsAndStopsWithoutATrace) {
  // The second round shows that a stopped engine can start again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(StartEngine(""));
    EXPECT_NE(GetHostRenderDevice(), nullptr);
    EXPECT_EQ(GetInitializedDevice(), GetHostRenderDevice());
    EXPECT_TRUE(Options().capabilities.Has(Capability::IgnoreBeginPositions));
    EXPECT_EQ(RenderSettings().background.placement, BackgroundPlacement::Stretch);
    StopEngine();
    EXPECT_EQ(GetHostRenderDevice(), nullptr);
    EXPECT_EQ(GetInitializedDevice(), nullptr);
  }
  // Stopping an engine that has already stopped must change nothing.
  StopEngine();
}

TEST(EngineLifetime, OnlyTheVeryWordChoosesDirect3D) {
  // Case does not matter, but a single trailing space is enough to select OpenGL.
  for (const auto& [renderer, type] : {std::pair{"dIRECT3d", DeviceType::Direct3D},
                                       {"Direct3D ", DeviceType::OpenGL},
                                       {"Other", DeviceType::OpenGL}}) {
    // Where there is no Direct3D, the start fails and leaves nothing.
    const bool started = StartEngine(renderer);
    EXPECT_EQ(GetRenderDeviceType(), type) << renderer;
    EXPECT_EQ(started, GetHostRenderDevice() != nullptr);
    StopEngine();
  }
}

}  // namespace
}  // namespace loomcast
