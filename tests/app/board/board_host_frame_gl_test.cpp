// The frame step's render targets and published image on a real GL device (Mesa through EGL, no display),
// and what a board opened without a saved view shows once the view has flown to its content.

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_host_frame.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/builtin_components.hpp"
#include "quillmere/scene/snapshot_order.hpp"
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
      BoardEngine engine =
          build_board_engine(std::move(source.commands), "dots", "#f5f5f5", source.saved_view, std::move(options));
      auto board = std::make_unique<BoardInstance>(id);
      board->engine = std::move(engine.host);
      board->board_runtime = std::make_unique<boost::asio::io_context>();
      return board;
    };
    BoardSource source;
    source.saved_view = BoardView{};
    shared.end_prefetch("b1", std::move(source));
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

TEST_F(BoardFrameGl, ThreePlainTargetsDrawnInTurnAndShownOnlyWhenDrawn) {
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
    EXPECT_EQ(target.texture->format(), gpu::TextureFormat::rgba8unorm);
    // Read back too, so that a test sees what the board shows.
    EXPECT_EQ(target.texture->usage(),
              gpu::TextureUsage::texture_binding | gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src);
  }
  EXPECT_EQ(host.camera().width, 427.0f);
  EXPECT_EQ(host.camera().height, 320.0f);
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

nlohmann::json filled_shape(std::uint32_t index, double x, double y, const nlohmann::json& geometry, double half_width,
                            double half_height, const char* color) {
  using nlohmann::json;
  return json{{"id", (std::uint64_t{1} << 32) + index},
              {"components",
               json::array({json{{"type", "entity_type"}, {"entity_type", "shape"}},
                            json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
                            json{{"type", "bounds"}, {"min", {-half_width, -half_height}}, {"max", {half_width, half_height}}},
                            geometry, json{{"type", "shape-element.fill"}, {"color", color}}})}};
}

// The columns of row `y` whose pixel is the rectangle's blue (as the board shows it: light and clearly blue,
// not the near-white background nor the grey dots): the first and the last, if any.
std::optional<std::pair<std::uint32_t, std::uint32_t>> blue_span(const gpu::TextureReadback& image, std::uint32_t y) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> span;
  for (std::uint32_t x = 0; x < image.width; ++x) {
    const auto pixel = kavelo::test::pixel_at(image, x, y);
    if (pixel.b < 235 || pixel.r > 190 || pixel.g > 235) continue;
    if (!span) span = std::pair{x, x};
    span->second = x;
  }
  return span;
}

// Without a saved view the build starts a fly to the content, aimed at the build's stand-in size; the
// canvas size arrives with the first frame. The fly has to end with all of the content inside that canvas,
// and every frame of it, the camera-only ones too, must draw the shapes with that frame's camera.
TEST_F(BoardFrameGl, WithoutASavedViewTheContentIsFittedToTheCanvasAndDrawnWhereTheCameraSays) {
  using nlohmann::json;
  const json rect = filled_shape(1, 0.0, 0.0, json{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 240.0}, {"height", 120.0}},
                                 120.0, 60.0, "#42a5f5");
  const json ellipse = filled_shape(2, 600.0, 300.0, json{{"type", "shape-element.geometry"}, {"shape", "ellipse"}, {"rx", 70.0}, {"ry", 50.0}},
                                    70.0, 50.0, "#ffca28");
  auto commands = quillmere::scene::snapshot_to_commands(json{{"entities", json::array({rect, ellipse})}}, kavelo::test::builtin_components());
  ASSERT_TRUE(commands) << commands.error();
  BoardSource source;
  source.commands = std::move(*commands);
  shared.end_prefetch("fit", std::move(source));

  constexpr std::uint32_t width = 640;
  constexpr std::uint32_t height = 480;
  constexpr float scale = 1.5f;
  run_board_host(slots, shared, "fit", width, height, device_, device_->queue(), scale, blit, &clock);
  ASSERT_TRUE(slots.board_registry.contains("fit"));
  BoardInstance& board = *slots.board_registry.at("fit");
  const quillmere::renderer::Host& host = *board.engine;
  int frames = 1;
  for (; frames < 100 && host.view().animation().animation.running(); ++frames) {
    clock.advance(std::chrono::milliseconds(40));
    run_board_host(slots, shared, "fit", width, height, device_, device_->queue(), scale, blit, &clock);
  }
  ASSERT_FALSE(host.view().animation().animation.running());
  ASSERT_GT(frames, 3) << "the fly takes several frames";

  // The fitted view holds the whole content, with the margin the fit leaves.
  const auto& camera = host.camera();
  const auto screen_x = [&](float world_x) { return ((world_x - camera.x) * camera.zoom + camera.width * 0.5f) * scale; };
  const auto screen_y = [&](float world_y) { return ((world_y - camera.y) * camera.zoom + camera.height * 0.5f) * scale; };
  const float left = screen_x(-120.0f);
  const float right = screen_x(120.0f);
  EXPECT_GT(left, 0.0f) << "the rectangle's left edge is in the canvas";
  EXPECT_LT(screen_x(670.0f), static_cast<float>(width)) << "the ellipse's right edge is in the canvas";
  EXPECT_GT(screen_y(-60.0f), 0.0f);
  EXPECT_LT(screen_y(350.0f), static_cast<float>(height));

  const auto image = read(board.targets[board.target_index].texture);
  ASSERT_EQ(image.width, width);
  const float middle = screen_y(0.0f);
  ASSERT_GE(middle, 0.0f);
  ASSERT_LT(middle, static_cast<float>(height));
  const auto row = static_cast<std::uint32_t>(std::lround(middle));
  const auto span = blue_span(image, row);
  ASSERT_TRUE(span) << "the rectangle is drawn across its middle row";
  const std::string where = " with the camera at " + std::to_string(camera.x) + ", " + std::to_string(camera.y) +
                            " zoom " + std::to_string(camera.zoom);
  EXPECT_NEAR(static_cast<float>(span->first), std::max(left, 0.0f), 2.0f) << where;
  EXPECT_NEAR(static_cast<float>(span->second), std::min(right, static_cast<float>(width - 1)), 2.0f) << where;
}

// What the board shows is the colour the user picked: the board's own targets store the codecs' sRGB values
// as they are, so a fill reads back as its hex value, not encoded a second time (washed out).
TEST_F(BoardFrameGl, FillsReadBackAsTheColoursTheyWerePicked) {
  using nlohmann::json;
  struct Swatch {
    const char* hex;
    std::uint8_t r, g, b;
  };
  const std::vector<Swatch> swatches{{"#e91e63", 0xe9, 0x1e, 0x63}, {"#42a5f5", 0x42, 0xa5, 0xf5},
                                     {"#191919", 0x19, 0x19, 0x19}, {"#ffffff", 0xff, 0xff, 0xff},
                                     {"#000000", 0x00, 0x00, 0x00}, {"#808080", 0x80, 0x80, 0x80}};
  json entities = json::array();
  for (std::size_t i = 0; i < swatches.size(); ++i) {
    entities.push_back(filled_shape(static_cast<std::uint32_t>(i + 1), 150.0 * static_cast<double>(i), 0.0,
                                    json{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 100.0}, {"height", 100.0}},
                                    50.0, 50.0, swatches[i].hex));
  }
  auto commands = quillmere::scene::snapshot_to_commands(json{{"entities", entities}}, kavelo::test::builtin_components());
  ASSERT_TRUE(commands) << commands.error();
  BoardSource source;
  source.commands = std::move(*commands);
  shared.end_prefetch("swatches", std::move(source));

  constexpr std::uint32_t width = 960;
  constexpr std::uint32_t height = 320;
  run_board_host(slots, shared, "swatches", width, height, device_, device_->queue(), 1.0f, blit, &clock);
  ASSERT_TRUE(slots.board_registry.contains("swatches"));
  BoardInstance& board = *slots.board_registry.at("swatches");
  const quillmere::renderer::Host& host = *board.engine;
  for (int frames = 1; frames < 100 && host.view().animation().animation.running(); ++frames) {
    clock.advance(std::chrono::milliseconds(40));
    run_board_host(slots, shared, "swatches", width, height, device_, device_->queue(), 1.0f, blit, &clock);
  }
  ASSERT_FALSE(host.view().animation().animation.running());

  const auto& camera = host.camera();
  const auto image = read(board.targets[board.target_index].texture);
  for (std::size_t i = 0; i < swatches.size(); ++i) {
    SCOPED_TRACE(swatches[i].hex);
    const float x = (150.0f * static_cast<float>(i) - camera.x) * camera.zoom + camera.width * 0.5f;
    const float y = (0.0f - camera.y) * camera.zoom + camera.height * 0.5f;
    ASSERT_GE(x, 0.0f);
    ASSERT_LT(x, static_cast<float>(width));
    const auto pixel = kavelo::test::pixel_at(image, static_cast<std::uint32_t>(std::lround(x)),
                                              static_cast<std::uint32_t>(std::lround(y)));
    EXPECT_NEAR(pixel.r, swatches[i].r, 2);
    EXPECT_NEAR(pixel.g, swatches[i].g, 2);
    EXPECT_NEAR(pixel.b, swatches[i].b, 2);
  }

  // Edges still blend: across the first swatch's right edge every pixel lies between the fill and the
  // background, and the anti-aliased ones lie strictly between them.
  const float edge = (50.0f - camera.x) * camera.zoom + camera.width * 0.5f;
  const auto row = static_cast<std::uint32_t>(std::lround((0.0f - camera.y) * camera.zoom + camera.height * 0.5f));
  const auto background = kavelo::test::pixel_at(image, static_cast<std::uint32_t>(std::lround(edge + 12.0f)), row);
  const int fill_green = swatches[0].g;
  ASSERT_GT(background.g, fill_green + 8);
  bool blended = false;
  for (int dx = -3; dx <= 3; ++dx) {
    const auto pixel = kavelo::test::pixel_at(image, static_cast<std::uint32_t>(std::lround(edge) + dx), row);
    EXPECT_GE(pixel.g + 2, fill_green) << dx;
    EXPECT_LE(pixel.g, background.g + 2) << dx;
    blended = blended || (pixel.g > fill_green + 2 && pixel.g + 2 < background.g);
  }
  EXPECT_TRUE(blended);
}

}  // namespace
}  // namespace kavelo::app
