// The render output stream: its sink hears open, rows, finish or abort, and close, in that order.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/core/stop_flag.h"
#include "engine/shading/render_output.h"

namespace loomcast {
namespace {

class RecordingSink final : public RenderOutputSink {
 public:
  bool Open(int32_t, int32_t, const PixelRect& output, const PixelRect& target) override {
    calls.push_back("open");
    outputWindow = output;
    targetWindow = target;
    return opens;
  }
  void WriteRow(RowView, int32_t row) override { calls.push_back("row " + std::to_string(row)); }
  void Finish() override { calls.push_back("finish"); }
  void Abort() override { calls.push_back("abort"); }
  void Close() override { calls.push_back("close"); }

  bool opens = true;
  std::vector<std::string> calls;
  PixelRect outputWindow, targetWindow;
};

TEST(RenderOutput, RowsThenFinishAndCloseAtTheLastRow) {
  RecordingSink sink;
  RenderOutputStream stream;
  ASSERT_TRUE(stream.Begin(sink, 4, 3, 1, 4, 3, 1));
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(stream.WriteRow({}, row));
  EXPECT_THAT(sink.calls,
              testing::ElementsAre("open", "row 0", "row 1", "row 2", "finish", "close"));
  EXPECT_FALSE(stream.WriteRow({}, 0));
  EXPECT_TRUE(stream.IsClosed());
}

TEST(RenderOutput, AStopAbortsAndRowMinusOneEnds) {
  RecordingSink sink;
  RenderOutputStream stream;
  ASSERT_TRUE(stream.Begin(sink, 4, 3, 1, 4, 3, 1));
  EXPECT_TRUE(stream.WriteRow({}, 0));
  EngineStopFlag::Raise();
  EXPECT_TRUE(stream.WriteRow({}, 1));
  EngineStopFlag::Clear();
  EXPECT_THAT(sink.calls, testing::ElementsAre("open", "row 0", "row 1", "abort", "close"));

  RecordingSink early;
  ASSERT_TRUE(stream.Begin(early, 4, 3, 1, 4, 3, 1));
  EXPECT_TRUE(stream.WriteRow({}, -1));
  EXPECT_THAT(early.calls, testing::ElementsAre("open", "finish", "close"));

  RecordingSink refusing;
  refusing.opens = false;
  EXPECT_FALSE(stream.Begin(refusing, 4, 3, 1, 4, 3, 1));
  EXPECT_FALSE(stream.WriteRow({}, 0));
}

TEST(RenderOutput, TheOutputIsFittedAndARegionGoesToItsShare) {
  RecordingSink sink;
  RenderOutputStream stream;
  // A 200 x 100 output into a 100 x 100 target is letterboxed: 100 x 50 in the middle.
  ASSERT_TRUE(stream.Begin(sink, 200, 100, 1, 100, 100, 1));
  EXPECT_EQ(sink.targetWindow.Width(), 100);
  EXPECT_EQ(sink.targetWindow.Height(), 50);
  // The right half of a 101-wide output goes to the right half of an equal target.
  ASSERT_TRUE(stream.Begin(sink, 101, 11, 1, 101, 11, 1, OutputRegion{{50, 0, 101, 11}}));
  EXPECT_EQ(sink.targetWindow, (PixelRect{50, 0, 101, 11}));
  EXPECT_EQ(sink.outputWindow, (PixelRect{0, 0, 51, 11}));
}

}  // namespace
}  // namespace loomcast
