// The five built-in animations as the program draws them: taken in from their generated texts, baked, and
// placed as elements of one draw-list item through the renderer's prepare and draw on headless GL (Mesa's
// llvmpipe). One sheet shows each document at frames 0 and 45; it is compared with a golden and probed
// where the documents' mattes, colours and dashes would go wrong first.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lottie_samples.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "render/animation_renderer.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::animation {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Five columns of 128 (one per document, in the flyout's order), a row per frame; each element 112 square,
// so an 8-pixel margin of board shows around it. World units are pixels.
constexpr std::uint32_t sheet_width = 640;
constexpr std::uint32_t sheet_height = 256;
constexpr float cell = 128.0f;
constexpr float element_side = 112.0f;
constexpr std::array<float, 2> sheet_frames{0.0f, 45.0f};

// A board colour no document paints, so that what an element leaves clear is told from its light fills.
constexpr gpu::Color board_colour{0.95, 0.93, 0.88, 1.0};
const Rgba8 board{242, 237, 224, 255};

// The document's point (x, y), on a 400 × 400 canvas, in the sheet at `column` and `row`.
struct SheetPoint {
  std::uint32_t x = 0, y = 0;
};
SheetPoint sheet_point(std::uint32_t column, std::uint32_t row, float x, float y) {
  const float scale = element_side / 400.0f;
  const float left = cell * static_cast<float>(column) + (cell - element_side) / 2.0f;
  const float top = cell * static_cast<float>(row) + (cell - element_side) / 2.0f;
  return {static_cast<std::uint32_t>(left + x * scale), static_cast<std::uint32_t>(top + y * scale)};
}

bool near(Rgba8 actual, Rgba8 expected, int tolerance) {
  return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
         std::abs(actual.b - expected.b) <= tolerance;
}
bool close_to(Rgba8 actual, Rgba8 expected) { return near(actual, expected, 6); }

Rgba8 rgb(double r, double g, double b) {
  const auto level = [](double value) { return static_cast<std::uint8_t>(std::lround(value * 255.0)); };
  return {level(r), level(g), level(b), 255};
}

enum Column : std::uint32_t { chemistry = 0, management = 1, paper_plane = 2, laughing_cat = 3, no_internet = 4 };

class BuiltinSheetGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    state_.device = device_;
    state_.queue = device().queue();
    state_.config.format = gpu::TextureFormat::rgba8unorm;
    state_.backend = device().backend_code();
    state_.sample_count = 1;
    renderer_.emplace(std::make_unique<AnimationLoads>([](std::string, std::function<void(utils::FetchResult)>) {}),
                      clock_);
    renderer_->init(state_);
    ASSERT_TRUE(renderer_->pipeline_state());
    context_.attach_gpu(state_);
    const auto samples = kavelo::lottie_samples::builtin_samples();
    ASSERT_EQ(samples.size(), 5u);
    for (std::uint32_t column = 0; column < samples.size(); ++column) {
      const std::string path(samples[column].file_name);
      renderer_->loads().fetched().borrow_mut()->push_back({path, samples[column].text()});
      for (std::uint32_t row = 0; row < sheet_frames.size(); ++row) add(path, column, row);
    }
    image_ = draw_sheet();
  }

  void TearDown() override {
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  void add(const std::string& path, std::uint32_t column, std::uint32_t row) {
    const core::Entity entity = world_.spawn();
    const core::Vec2 centre{cell * (static_cast<float>(column) + 0.5f), cell * (static_cast<float>(row) + 0.5f)};
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{centre, {1, 1}, 0, 0}));
    EXPECT_TRUE(world_.insert_component(
        entity, core::BoundingBox{{-element_side / 2, -element_side / 2}, {element_side / 2, element_side / 2}}));
    Animation animation;
    animation.file_path = path;
    animation.frame = sheet_frames[row];
    animation.playing = false;
    EXPECT_TRUE(world_.insert_component(entity, animation));
    entities_.push_back(entity);
  }

  // One prepare and one draw of every element as one item, over the board colour.
  gpu::TextureReadback draw_sheet() {
    const renderer::Camera camera{float(sheet_width), float(sheet_height), sheet_width / 2.0f, sheet_height / 2.0f, 1};
    auto buffer = device().create_buffer_init("test_camera", gpu::BufferUsage::uniform,
                                              renderer::CameraUniform::from_camera(camera).to_bytes());
    EXPECT_TRUE(buffer);
    if (!buffer) return {};
    auto group = device().create_bind_group(
        {"shared_camera_bind_group", renderer_->camera_layout(), {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
    EXPECT_TRUE(group);
    if (!group) return {};
    renderer::FrameContext frame_context;
    frame_context.gpu = &state_;
    frame_context.camera = camera;
    renderer::DrawGroup items;
    items.renderer = "animation";
    renderer_->begin_frame();
    renderer_->prepare(world_, entities_, frame_context, items.items);
    EXPECT_EQ(items.items.size(), entities_.size());
    EXPECT_EQ(renderer_->loaded_animations().size(), 5u);

    auto target = make_target(sheet_width, sheet_height, gpu::TextureFormat::rgba8unorm);
    auto depth = device().create_texture({"test_depth", {sheet_width, sheet_height, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::depth24plus_stencil8,
                                          gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(depth);
    if (!target || !depth) return {};
    auto descriptor = white_pass("merged_board_pass", *target, **depth);
    descriptor.color_attachments.front().clear_value = board_colour;
    auto encoder = device().create_command_encoder("animation");
    {
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &draws_;
      draw_context.camera_bind_group = *group;
      renderer_->draw(context_, items, draw_context);
    }
    submit(*encoder);
    return read(target);
  }

  Rgba8 at(std::uint32_t column, std::uint32_t row, float x, float y) const {
    const SheetPoint point = sheet_point(column, row, x, y);
    return pixel_at(image_, point.x, point.y);
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext context_;
  utils::ManualClock clock_{1'000'000};
  std::optional<AnimationElementRenderer> renderer_;
  core::WorldContext world_;
  std::vector<core::Entity> entities_;
  std::uint32_t draws_ = 0;
  gpu::TextureReadback image_;
};

TEST_F(BuiltinSheetGl, SheetMatchesTheGolden) {
  ASSERT_EQ(sheet_width * sheet_height * 4u, image_.bytes.size());
  // Both frames of one document are consecutive instances of one file: one run per document.
  EXPECT_EQ(draws_, 5u);
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(image_), "animation/builtin_sheet.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

TEST_F(BuiltinSheetGl, BoardShowsOutsideEveryElement) {
  ASSERT_FALSE(image_.bytes.empty());
  for (std::uint32_t column = 0; column < 5; ++column) {
    for (std::uint32_t row = 0; row < 2; ++row) {
      const auto left = static_cast<std::uint32_t>(cell) * column;
      const auto top = static_cast<std::uint32_t>(cell) * row;
      // The margins between the elements, and each element's own top-left corner, which no document paints.
      EXPECT_PRED2(close_to, pixel_at(image_, left + 3, top + 64), board) << column << ", " << row;
      EXPECT_PRED2(close_to, pixel_at(image_, left + 64, top + 3), board) << column << ", " << row;
      EXPECT_PRED2(close_to, at(column, row, 6.0f, 6.0f), board) << column << ", " << row;
    }
  }
}

TEST_F(BuiltinSheetGl, LiquidOnlyInsideTheFlask) {
  ASSERT_FALSE(image_.bytes.empty());
  const Rgba8 liquid = rgb(0.30, 0.78, 0.47);
  for (std::uint32_t row = 0; row < 2; ++row) {
    EXPECT_PRED2(close_to, at(chemistry, row, 150.0f, 300.0f), liquid) << row;
    EXPECT_PRED2(close_to, at(chemistry, row, 250.0f, 300.0f), liquid) << row;
    // The liquid's path runs from x 40 to 360 and down to 370, past the flask on both sides and below it.
    EXPECT_PRED2(close_to, at(chemistry, row, 50.0f, 300.0f), board) << row;
    EXPECT_PRED2(close_to, at(chemistry, row, 355.0f, 300.0f), board) << row;
    EXPECT_PRED2(close_to, at(chemistry, row, 200.0f, 365.0f), board) << row;
  }
  // The neck holds the glass tint above the liquid, not the liquid.
  EXPECT_PRED2(close_to, at(chemistry, 0, 200.0f, 110.0f), rgb(0.88, 0.93, 0.98));
}

TEST_F(BuiltinSheetGl, TheSlashIsRedAndTheSignalGivesWayAroundIt) {
  ASSERT_FALSE(image_.bytes.empty());
  const Rgba8 red = rgb(0.89, 0.19, 0.19);
  const Rgba8 signal = rgb(0.24, 0.33, 0.45);
  // The slash from (112, 96) to (300, 340), red along its length and over the arcs it crosses.
  for (std::uint32_t row = 0; row < 2; ++row) {
    EXPECT_PRED2(close_to, at(no_internet, row, 206.0f, 218.0f), red) << row;
    EXPECT_PRED2(close_to, at(no_internet, row, 150.0f, 145.3f), red) << row;
    EXPECT_PRED2(close_to, at(no_internet, row, 200.0f, 312.0f), signal) << "the dot, " << row;
  }
  // The innermost arc (radius 64 about (200, 312)) is dimmed to a quarter at frame 0 and on by frame 45.
  const Rgba8 dimmed{static_cast<std::uint8_t>((signal.r + 3 * board.r) / 4),
                     static_cast<std::uint8_t>((signal.g + 3 * board.g) / 4),
                     static_cast<std::uint8_t>((signal.b + 3 * board.b) / 4), 255};
  EXPECT_PRED3(near, at(no_internet, 0, 168.0f, 256.6f), dimmed, 8);
  EXPECT_PRED2(close_to, at(no_internet, 1, 168.0f, 256.6f), signal);
  // Where the arc passes 15 from the slash, inside the 46-wide gap the inverted matte cuts, the board shows.
  for (std::uint32_t row = 0; row < 2; ++row) EXPECT_PRED2(close_to, at(no_internet, row, 211.1f, 249.0f), board) << row;
}

TEST_F(BuiltinSheetGl, BarsGrowFromNothing) {
  ASSERT_FALSE(image_.bytes.empty());
  // Frame 0: no bar has started, and a bar of no height leaves the base line as it is between the bars.
  const Rgba8 between = at(management, 0, 141.0f, 340.0f);
  for (const float x : {110.0f, 172.0f, 234.0f, 296.0f}) {
    EXPECT_PRED3(near, at(management, 0, x, 340.0f), between, 4) << x;
    EXPECT_PRED2(close_to, at(management, 0, x, 320.0f), board) << x;
  }
  // Frame 45: the first two have grown to their heights, 84 and 136 above the base at 340.
  EXPECT_PRED2(close_to, at(management, 1, 110.0f, 300.0f), rgb(0.50, 0.74, 0.98));
  EXPECT_PRED2(close_to, at(management, 1, 110.0f, 250.0f), board);
  EXPECT_PRED2(close_to, at(management, 1, 172.0f, 215.0f), rgb(0.38, 0.65, 0.95));
}

// The paper plane's trail is dashed 2 on, 13 off, with round caps 4 wide, its offset running from 0 to 45
// over the 90 frames: along the first leg of the route, from (64, 300) to (160, 176), a dash starts every 15.
TEST_F(BuiltinSheetGl, DashGapsOfTheTrailAreClear) {
  ASSERT_FALSE(image_.bytes.empty());
  const auto along = [](float distance) {
    const float length = std::hypot(96.0f, 124.0f);
    return std::pair{64.0f + 96.0f * distance / length, 300.0f - 124.0f * distance / length};
  };
  const Rgba8 trail = rgb(0.55, 0.64, 0.78);
  // Frame 0 dashes [75, 77] and gaps (77, 90); frame 45 (offset 22.5) dashes [82.5, 84.5] and gaps (69.5, 82.5).
  for (const auto& [row, dash, gap] : {std::tuple{0u, 76.0f, 83.5f}, std::tuple{1u, 83.5f, 76.0f}}) {
    const auto [dash_x, dash_y] = along(dash);
    const auto [gap_x, gap_y] = along(gap);
    EXPECT_PRED3(near, at(paper_plane, row, dash_x, dash_y), trail, 48) << row;
    EXPECT_PRED2(close_to, at(paper_plane, row, gap_x, gap_y), board) << row;
  }
}

}  // namespace
}  // namespace quillmere::plugins::animation
