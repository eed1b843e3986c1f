// The frame step's render targets and published image on a real GL device (Mesa through EGL, no display).

#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_host_frame.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/gpu_context.hpp"

namespace kavelo::app {
namespace {

namespace gpu = quillmere::gpu;
namespace board_input = quillmere::renderer::board_input;

class BoardFrameGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    gpu::SamplerDescriptor sampler;
    sampler.label = "board_blit_sampler";
    blit.sampler = *device_->create_sampler(sampler);
    blit.layout = *device_->create_bind_group_layout(
        {"board_blit_layout",
         {{0, gpu::ShaderStage::fragment, gpu::BindingType::texture},
          {1, gpu::ShaderStage::fragment, gpu::BindingType::sampler}}});
    slots.board_loader = [this](UiThreadSlots&, const std::string& id, const std::shared_ptr<gpu::Device>& device,
                                const std::shared_ptr<gpu::Queue>&,
                                BoardSource source) -> std::expected<std::unique_ptr<BoardInstance>, std::string> {
      BoardEngineOptions options;
      options.device = device;
      options.clock = &clock;
      BoardEngine engine = build_board_engine(std::move(source.commands), "dots", "#f5f5f5", BoardView{}, std::move(options));
      auto board = std::make_unique<BoardInstance>(id);
      board->engine = std::move(engine.host);
      board->board_runtime = std::make_unique<boost::asio::io_context>();
      return board;
    };
    shared.end_prefetch("b1", BoardSource{});
  }

  void TearDown() override {
    slots.board_image.reset();
    slots.board_registry.clear();  // GL objects go while the context is current
    blit = {};
    GlDeviceTest::TearDown();
  }

  void frame(bool with_input) {
    if (with_input) {
      if (auto found = slots.board_registry.find("b1"); found != slots.board_registry.end()) {
        board_input::Pointer move;
        move.x = 20.0f;
        move.y = 20.0f;
        found->second->recent_input.push_back(move);
      }
    }
    run_board_host(slots, shared, "b1", 640, 480, device_, device_->queue(), 1.5f, blit, &clock);
  }

  quillmere::utils::ManualClock clock{1'700'000'000'000};
  BoardBlitResources blit;
  UiThreadSlots slots;
  SharedBoardState shared;
};

TEST_F(BoardFrameGl, ThreeSrgbTargetsDrawnInTurnAndShownOnlyWhenDrawn) {
  std::vector<std::size_t> used;
  std::vector<std::shared_ptr<gpu::BindGroup>> images;
  for (int i = 0; i < 4; ++i) {
    frame(true);
    ASSERT_TRUE(slots.board_registry.contains("b1"));
    used.push_back(slots.board_registry.at("b1")->target_index);
    images.push_back(slots.board_image);
  }
  BoardInstance& board = *slots.board_registry.at("b1");
  const auto& host = *board.engine;
  ASSERT_EQ(board.targets.size(), 3u);
  for (const auto& target : board.targets) {
    EXPECT_EQ(target.texture->width(), 640u);
    EXPECT_EQ(target.texture->height(), 480u);
    EXPECT_EQ(target.texture->format(), gpu::TextureFormat::rgba8unorm_srgb);
    // Read back too, so that a test sees what the board shows.
    EXPECT_EQ(target.texture->usage(),
              gpu::TextureUsage::texture_binding | gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src);
  }
  EXPECT_EQ(host.camera.width, 427.0f);
  EXPECT_EQ(host.camera.height, 320.0f);
  EXPECT_EQ(host.scale_factor, 1.5f);
  EXPECT_EQ(host.physical_width, 640u);
  EXPECT_EQ(host.physical_height, 480u);
  EXPECT_EQ(used, (std::vector<std::size_t>{1, 2, 0, 1}));
  for (std::size_t i = 0; i < images.size(); ++i) {
    ASSERT_NE(images[i], nullptr);
    EXPECT_EQ(images[i]->label(), "board_blit_bind");
    EXPECT_EQ(std::get<std::shared_ptr<gpu::TextureView>>(images[i]->entry(0)->resource), board.targets[used[i]].view);
    EXPECT_EQ(std::get<std::shared_ptr<gpu::Sampler>>(images[i]->entry(1)->resource), blit.sampler);
  }

  // Idle long enough for the engine to stop drawing: the last image stays.
  clock.advance(std::chrono::milliseconds(400));
  frame(false);
  const auto shown = slots.board_image;
  clock.advance(std::chrono::milliseconds(400));
  frame(false);
  frame(false);
  EXPECT_EQ(slots.board_image, shown);
  frame(true);
  EXPECT_NE(slots.board_image, shown);
}

}  // namespace
}  // namespace kavelo::app
