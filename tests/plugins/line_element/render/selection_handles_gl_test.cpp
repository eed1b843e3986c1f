// A selected connector drawn on headless GL with its outline and handle dots over the board, and a straight
// line bent at its middle showing its ghosts; compared with a golden picture and probed on the dots' ring and
// fill colours.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connector_gl_scene.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "support/png_image.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;
using kavelo::test::channels_near;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr Rgba8 handles_white{255, 255, 255, 255};
// The selection colour (0.05, 0.6, 1.0) in 8 bits.
constexpr Rgba8 handles_blue{13, 153, 255, 255};

class SelectionHandlesGl : public kavelo::test::ConnectorGlScene {
 protected:
  Entity add(const std::optional<core::LineGeometry>& line, const std::optional<core::PolylineGeometry>& polyline) {
    const Entity e = world_.spawn();
    core::Rect box;
    if (line) {
      EXPECT_TRUE(world_.insert_component(e, *line));
      box = line_bounds(*line);
    } else {
      EXPECT_TRUE(world_.insert_component(e, *polyline));
      box = polyline_bounds(*polyline);
    }
    EXPECT_TRUE(world_.insert_component(e, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}}));
    EXPECT_TRUE(world_.insert_component(e, core::Transform{}));
    drawn_.push_back(e);
    return e;
  }

  void prepare() {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.camera = camera_;
    frame.interaction = &interaction_;
    const core::EntitySet visible(drawn_.begin(), drawn_.end());
    frame.visible = &visible;
    frame.rebuild_all = true;
    std::vector<renderer::DrawItem> out;
    renderer_->prepare(world_, {}, frame, out);
    world_.changes.clear();
  }

  // The board layer, then the overlay on top of it.
  gpu::TextureReadback picture() {
    return render([&](gpu::RenderPass&, renderer::DrawContext& draw_context) {
      draw_context.interaction = &interaction_;
      renderer::DrawGroup board;
      board.renderer = "line-element";
      for (const Entity e : drawn_) board.items.push_back(renderer::DrawItem{.entity = e, .renderer = "line-element"});
      renderer_->draw(render_context_, board, draw_context);
      renderer::DrawGroup overlay;
      overlay.renderer = "line-element";
      overlay.layer = 2;
      renderer_->draw(render_context_, overlay, draw_context);
    });
  }

  core::WorldContext world_;
  core::InteractionState interaction_;
  std::vector<Entity> drawn_;
};

TEST_F(SelectionHandlesGl, OutlineGhostsAndDotsOverTheBoard) {
  core::PolylineGeometry path;
  path.points = {{60, 200}, {180, 200}, {180, 140}, {300, 140}};
  path.thickness = 4;
  path.color = {0.2f, 0.2f, 0.2f, 1.0f};
  const Entity polyline = add(std::nullopt, path);
  core::LineGeometry straight;
  straight.start = {300, 40};
  straight.end = {460, 40};
  straight.thickness = 4;
  straight.color = {0.2f, 0.2f, 0.2f, 1.0f};
  add(straight, std::nullopt);

  interaction_.selection = {polyline};
  prepare();
  ASSERT_EQ(renderer_->handle_instances.size(), 7u);
  const auto selected = picture();

  // The white fill at a point's centre, its blue ring 7 px out (the ring is the outer 2 of radius 8), a blue
  // segment dot.
  const auto at = [&](const gpu::TextureReadback& image, Vec2 p) {
    return pixel_at(image, std::uint32_t(std::lround(p.x)), std::uint32_t(std::lround(p.y)));
  };
  EXPECT_TRUE(channels_near(at(selected, {180, 140}), handles_white, 24)) << at(selected, {180, 140});
  const Rgba8 ring = at(selected, {180, 133});
  EXPECT_TRUE(channels_near(ring, handles_blue, 60)) << ring;
  EXPECT_TRUE(channels_near(at(selected, {120, 200}), handles_blue, 40)) << at(selected, {120, 200});
  // Away from the dots the outline runs over the stroke: bluer than the grey stroke.
  const Rgba8 over = at(selected, {150, 200});
  EXPECT_GT(int(over.b), int(over.r) + 60) << over;
  // The unselected line has no dots.
  EXPECT_FALSE(channels_near(at(selected, {380, 40}), handles_blue, 40)) << at(selected, {380, 40});

  auto matched = kavelo::test::match_golden(kavelo::test::to_image(selected), "connectors/handles.png", 16);
  EXPECT_TRUE(matched) << matched.error();
}

TEST_F(SelectionHandlesGl, ABentLineShowsItsGhostsThroughThePointer) {
  core::LineGeometry straight;
  straight.start = {100, 200};
  straight.end = {400, 200};
  straight.thickness = 4;
  straight.color = {0.2f, 0.2f, 0.2f, 1.0f};
  const Entity line = add(straight, std::nullopt);
  interaction_.selection = {line};
  renderer::set_handle_edit_preview(
      interaction_, renderer::HandleEditPreview{line, encode_handle_id(ConnectorHandle::bend()), Vec2{250, 80}});
  prepare();
  const auto bent = picture();
  // Halfway along a ghost, A→P, the overlay is blue; the pointer carries the segment dot.
  const Rgba8 ghost = pixel_at(bent, 175, 140);
  EXPECT_GT(int(ghost.b), int(ghost.r) + 60) << ghost;
  EXPECT_TRUE(channels_near(pixel_at(bent, 250, 80), handles_blue, 40)) << pixel_at(bent, 250, 80);
}

}  // namespace
