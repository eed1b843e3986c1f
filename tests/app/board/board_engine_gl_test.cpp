// The board engine on a real GL device (Mesa through EGL, no display): the back end is reported once the
// GPU is attached, and the engine draws its first frame.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "kavelo/app/board/board_engine.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/gpu_context.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app {
namespace {

class BoardEngineGl : public kavelo::test::GlDeviceTest {};

TEST_F(BoardEngineGl, LogsTheBackendAndDrawsTheFirstFrame) {
  kavelo::testing::LogCapture log;
  quillmere::utils::ManualClock clock{1'700'000'000'000};
  std::vector<quillmere::core::WorldCommand> commands;
  BoardEngineOptions options;
  options.device = device_;
  options.clock = &clock;
  BoardEngine engine = build_board_engine(commands, "dots", "#f5f5f5", std::nullopt, std::move(options));
  const auto lines = log.lines();
  EXPECT_NE(std::ranges::find(lines, "debug quillmere_renderer: Renderer backend = WebGL2"), lines.end());
  ASSERT_NE(engine.host->runtime.render_context->gpu(), nullptr);

  auto target = make_target(1280, 720, quillmere::gpu::TextureFormat::rgba8unorm_srgb);
  ASSERT_TRUE(target);
  auto view = target->create_view();
  ASSERT_TRUE(view);
  const auto output = engine.host->update(*view, 1280, 720);
  EXPECT_GE(output.draw_count, 1u) << "the background grid is drawn";
  engine = BoardEngine();  // GL objects go while the context is current
}

}  // namespace
}  // namespace kavelo::app
