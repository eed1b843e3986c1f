// A small map like the demo board's (three branches, one with two children, a folded one with two nodes below),
// drawn on headless GL through the built-in plug-in set: the mind-map renderer derives outlines, title boxes,
// connectors and the badge, the shape, text and connector renderers draw them. Probes of the root's tinted
// fill, a connector and the badge come before the comparison with the golden.

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "support/fonts/fixture_font_server.hpp"
#include "support/board_frame_gl.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using kavelo::test::pixel_at;
using nlohmann::json;

constexpr std::uint32_t map_frame_width = 320;
constexpr std::uint32_t map_frame_height = 240;

class MindMapBoardGl : public kavelo::test::BoardFrameGlTest {
 protected:
  MindMapBoardGl()
      : BoardFrameGlTest("mind-map-board", map_frame_width, map_frame_height,
                         renderer::Camera{.width = float(map_frame_width), .height = float(map_frame_height),
                                          .x = 0, .y = 0, .zoom = 0.5f},
                         renderer::ClearColor{0.96, 0.96, 0.96, 1.0}) {}

  core::Entity spawn(json node) {
    const core::Entity entity = world_.fresh_entity_id();
    const auto applied = core::apply_world_command(
        world_, set_.components,
        core::WorldCommand{core::WorldCommand::Spawn{
            entity, std::vector<json>{json{{"type", "entity_type"}, {"entity_type", "mindmap-node"}}, std::move(node)}}});
    EXPECT_TRUE(applied);
    return entity;
  }

  // Only the fixture fonts' letters ("Привет, World") are drawn.
  void place_map() {
    root_ = spawn(json{{"type", "mindmap.node"}, {"title", "Привет"}, {"x", 0.0}, {"y", 0.0}, {"zIndex", 1}});
    const auto child = [&](core::Entity parent, const char* title, const char* side, const char* colour, int order,
                           bool collapsed = false) {
      return spawn(json{{"type", "mindmap.node"}, {"title", title}, {"root", root_.to_bits()},
                        {"parent", parent.to_bits()}, {"side", side}, {"branchColor", colour}, {"order", order},
                        {"collapsed", collapsed}, {"fontSize", 12.0}, {"zIndex", 1}});
    };
    const core::Entity world_branch = child(root_, "World", "right", "#22C55E", 0);
    child(world_branch, "ветер", "right", "#22C55E", 0);
    child(world_branch, "Привет", "right", "#22C55E", 1);
    child(root_, "ветер", "right", "#F59E0B", 1);
    folded_ = child(root_, "Привет", "left", "#EF4444", 2, true);
    child(folded_, "World", "left", "#EF4444", 0);
    child(folded_, "ветер", "left", "#EF4444", 1);
  }

  // The pixel under a world point moved by (dx, dy) pixels; black outside the frame.
  kavelo::test::Rgba8 at(const gpu::TextureReadback& frame, float x, float y, float dx = 0.0f, float dy = 0.0f) const {
    const float px = map_frame_width / 2.0f + (x - camera_.x) * camera_.zoom + dx;
    const float py = map_frame_height / 2.0f + (y - camera_.y) * camera_.zoom + dy;
    if (!(px >= 0.0f && py >= 0.0f && px < float(map_frame_width) && py < float(map_frame_height))) {
      ADD_FAILURE() << "(" << x << ", " << y << ") lies outside the frame";
      return {};
    }
    return pixel_at(frame, static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
  }

  core::Vec2 position(core::Entity entity) const { return world_.get<core::Transform>(entity)->position; }
  float width(core::Entity node) const { return world_.get<MindMapNode>(node)->width; }

  core::Entity root_;
  core::Entity folded_;
};

bool close_to(const kavelo::test::Rgba8& pixel, int r, int g, int b, int tolerance = 24) {
  return std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance && std::abs(pixel.b - b) <= tolerance;
}

TEST_F(MindMapBoardGl, TheMapShowsItsOutlinesConnectorsAndBadge) {
  place_map();
  if (HasFatalFailure()) return;
  // The pointer is far from the map, so no hover button joins the picture.
  world_.insert_resource(renderer::HoverState{std::nullopt, {1.0e6f, 1.0e6f}, 1.0f});
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do {
    run_frame();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (renderer::runtime_needs_redraw(runtime_) && std::chrono::steady_clock::now() < deadline);
  ASSERT_FALSE(renderer::runtime_needs_redraw(runtime_)) << "after " << frames << " frames";
  const gpu::TextureReadback last = run_frame();

  // The root's fill is its branch colour tinted towards white, just inside its left edge.
  const core::Vec2 root = position(root_);
  const auto fill = at(last, root.x - width(root_) / 2.0f, root.y, 4.0f);
  EXPECT_TRUE(close_to(fill, 234, 229, 255, 10)) << "the root's fill: " << int(fill.r) << "," << int(fill.g) << ","
                                                 << int(fill.b);
  // The straight connector to the folded branch, in its red (a line a pixel wide at this zoom, so the reddest
  // of the three pixels across it).
  const core::Vec2 folded = position(folded_);
  const float between = ((root.x - width(root_) / 2.0f) + (folded.x + width(folded_) / 2.0f)) / 2.0f;
  bool red_line = false;
  for (float dy : {-1.0f, 0.0f, 1.0f}) {
    const auto line = at(last, between, root.y, 0.0f, dy);
    red_line = red_line || (line.r > 200 && line.g < 150 && line.b < 150);
  }
  EXPECT_TRUE(red_line) << "the connector";
  // The badge left of the folded branch, filled red.
  std::optional<core::Vec2> badge;
  std::string digits;
  for (auto [entity, marker] : world_.query<const MindMapCollapseBadge>()) {
    if (marker.node != folded_) continue;
    badge = world_.get<core::Transform>(entity)->position;
    digits = core::text::blocks_to_plain_text(world_.get<core::text::TextBoxContent>(entity)->blocks);
  }
  ASSERT_TRUE(badge);
  // The fixture fonts have no digits to draw: the count is read from the badge's text.
  EXPECT_EQ(digits, "2");
  const auto rim = at(last, badge->x, badge->y, -3.0f);
  EXPECT_TRUE(close_to(rim, 0xEF, 0x44, 0x44, 40)) << "the badge: " << int(rim.r) << "," << int(rim.g) << ","
                                                   << int(rim.b);

  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(last), "mindmap_node/demo_map.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
