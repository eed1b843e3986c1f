// A labelled connector and a second connector passing under its label, drawn on headless GL through the
// built-in plug-in set as the host draws a frame: once the label's text is laid out and fitted, both strokes
// stop short of the label's box on every side and go on beyond it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/line/system/label_spawn.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/board_frame_gl.hpp"
#include "support/fonts/fixture_font_server.hpp"
#include "support/png_image.hpp"

namespace quillmere::plugins::line {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;
using nlohmann::json;

constexpr std::uint32_t gap_frame_width = 320;
constexpr std::uint32_t gap_frame_height = 240;
constexpr std::uint64_t across_id = 4294967296ull + 700;
constexpr std::uint64_t down_id = 4294967296ull + 701;

class LabelGapGl : public kavelo::test::BoardFrameGlTest {
 protected:
  LabelGapGl()
      : BoardFrameGlTest("label-gap-board", gap_frame_width, gap_frame_height,
                         renderer::Camera{.width = float(gap_frame_width), .height = float(gap_frame_height),
                                          .x = 0, .y = 0, .zoom = 1},
                         renderer::ClearColor{1.0, 1.0, 1.0, 1.0}) {}

  static json connector_record(std::uint64_t id, float x0, float y0, float x1, float y1) {
    return {{"id", id},
            {"components",
             {{{"type", "entity_type"}, {"entity_type", "line"}},
              {{"type", "line"}, {"startX", x0}, {"startY", y0}, {"endX", x1}, {"endY", y1},
               {"color", "#000000"}, {"thickness", 4}, {"arrow", "none"}}}}};
  }

  // A horizontal connector through the middle of the frame with the label "World" at its middle, and a
  // vertical one crossing it under the label.
  void place_board() {
    auto commands = scene::snapshot_to_commands(json{
        {"entities", json::array({connector_record(across_id, -140, 0, 140, 0),
                                  connector_record(down_id, 0, -100, 0, 100)})}}, set_.components);
    ASSERT_TRUE(commands) << commands.error();
    core::spawn_missing_command_entities(world_, *commands);
    for (const core::WorldCommand& command : *commands) {
      ASSERT_TRUE(core::apply_world_command(world_, set_.components, command)) << command.kind_name();
    }
    across_ = *core::Entity::from_bits(across_id);
    down_ = *core::Entity::from_bits(down_id);

    text_ = world_.spawn();
    core::text::TextBoxContent content(label_box_width);
    content.padding = label_padding;
    content.font_size = label_font_size;
    content.effective_font_size = label_font_size;
    content.color = core::text::Color{0, 0, 0, 1};
    content.centered = true;
    content.alignment = core::text::TextAlign::Center;
    content.vertical_align = core::text::VerticalAlign::Center;
    content.blocks = core::text::blocks_from_plain_text("World");
    (void)world_.insert_component(text_, content);
    (void)world_.insert_component(text_, core::Transform{});
    (void)world_.insert_component(text_, core::BoundingBox{{-label_box_width / 2, -label_box_height / 2},
                                                           {label_box_width / 2, label_box_height / 2}});
    (void)world_.insert_component(text_, core::text::TextBoxLinks{});
    (void)world_.insert_component(text_, core::Parent{across_});
    (void)world_.insert_component(text_, core::ZIndex{1, core::ZIndex::normal_layer});
    const auto* labels = set_.components.factory_for_name("line.label");
    ASSERT_NE(labels, nullptr);
    ASSERT_TRUE(labels->create(world_, across_, json{{"type", "line.label"}, {"textEntity", text_.to_bits()}}));
  }

  bool label_fitted() const {
    const auto content = world_.get<core::text::TextBoxContent>(text_);
    return content && content->layout && !content->layout_dirty && content->width < label_box_width &&
           world_.world.has<line_element::LineGapList>(down_);
  }

  gpu::TextureReadback settle() {
    int frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      run_frame();
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while ((renderer::runtime_needs_redraw(runtime_) || !label_fitted()) &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(label_fitted()) << "after " << frames << " frames";
    EXPECT_FALSE(renderer::runtime_needs_redraw(runtime_)) << "after " << frames << " frames";
    return run_frame();
  }

  Rgba8 at(const gpu::TextureReadback& frame, float x, float y) const {
    const auto screen = camera_.world_to_screen(x, y);
    return pixel_at(frame, std::uint32_t(screen.x), std::uint32_t(screen.y));
  }

  // Whether a stroke four units wide is drawn across this point: the darkest of the pixels beside it.
  bool stroke_at(const gpu::TextureReadback& frame, float x, float y) const {
    int darkest = 255;
    for (const float d : {-1.0f, 0.0f, 1.0f}) {
      const Rgba8 p = at(frame, x + d, y + d);
      darkest = std::min(darkest, std::max({int(p.r), int(p.g), int(p.b)}));
    }
    return darkest < 80;
  }
  static bool blank(const Rgba8& p) { return p.r > 230 && p.g > 230 && p.b > 230; }

  core::Entity across_;
  core::Entity down_;
  core::Entity text_;
};

TEST_F(LabelGapGl, BothStrokesOpenAroundTheLabelAndGoOnBeyondIt) {
  place_board();
  if (HasFatalFailure()) return;
  const gpu::TextureReadback frame = settle();

  ASSERT_TRUE(world_.world.has<line_element::LineGap>(across_));
  ASSERT_TRUE(world_.world.has<line_element::LineGapList>(down_));
  const auto gap = *world_.get<line_element::LineGap>(across_);
  const auto list = *world_.get<line_element::LineGapList>(down_);
  ASSERT_EQ(list.gaps.size(), 1u);
  const auto& under = list.gaps[0];
  EXPECT_FLOAT_EQ(under.half_width, gap.half_width + 1);

  // Inside the gap, in the text box's padding or beyond it: nothing of either stroke.
  const float inside_x = gap.half_width - 3.5f;
  const float inside_y = under.half_height - 3.5f;
  for (const float side : {-1.0f, 1.0f}) {
    EXPECT_TRUE(blank(at(frame, side * inside_x, 0))) << "the labelled connector's stroke at x " << side * inside_x;
    EXPECT_TRUE(blank(at(frame, 0, side * inside_y))) << "the crossing connector's stroke at y " << side * inside_y;
    // And both strokes a little beyond the gap.
    EXPECT_TRUE(stroke_at(frame, side * (gap.half_width + 6), 0)) << "beyond the gap at x " << side;
    EXPECT_TRUE(stroke_at(frame, 0, side * (under.half_height + 6))) << "beyond the gap at y " << side;
  }
  // The text itself is drawn inside: some pixel of its box is dark.
  bool text_drawn = false;
  for (float x = -gap.half_width + 4; x < gap.half_width - 4 && !text_drawn; x += 1.0f) {
    if (std::abs(x) < 4) continue;  // where the crossing stroke would be
    for (float y = -6; y <= 6 && !text_drawn; y += 1.0f) text_drawn = !blank(at(frame, x, y));
  }
  EXPECT_TRUE(text_drawn);

  // Kept for the developer to look at.
  const auto written = kavelo::test::write_png(std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "line" / "label_gap.png",
                                               kavelo::test::to_image(frame));
  EXPECT_TRUE(written) << (written ? "" : written.error());
}

}  // namespace
}  // namespace quillmere::plugins::line
