// A shape dragged by a transform override with a straight, a curved and an elbow connector bound to it:
// three prepared frames on headless GL, the last compared with a golden picture and probed where each
// connector meets each shape.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connector_gl_scene.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "support/png_image.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;
using kavelo::test::channels_near;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Builds a small world of four box shapes and three connectors bound to the middle one, then moves
// that shape through the interaction state alone. Each entity to draw is appended to drawn_, which
// serves both as the visible set for preparing and as the draw order. A full prepare comes first
// and an incremental one follows for each step of the drag; only then do segments_of and picture
// have the final state to read. The test checks stroke ends as numbers, the ink beside the shape
// as pixels, and the whole picture.
constexpr Rgba8 drag_paper{255, 255, 255, 255};
// Half sizes, so at (256, 128) the box covers x 226..286 and y 108..148; the connectors below
// start at the middles of its left and right sides.
constexpr Vec2 dragged_half{30, 20};
constexpr Vec2 fixed_half{24, 16};

class ConnectorDragGl : public kavelo::test::ConnectorGlScene {
 protected:
  void SetUp() override {
    ConnectorGlScene::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    dragged_ = add_shape({256, 128}, dragged_half);
    left_top_ = add_shape({60, 44}, fixed_half);
    left_bottom_ = add_shape({60, 212}, fixed_half);
    right_ = add_shape({452, 212}, fixed_half);

    core::LineGeometry straight;
    // From the left side, 256 - 30 = 226, to the right side of the upper left shape, 60 + 24 = 84.
    straight.start = {226, 128};
    straight.end = {84, 44};
    straight.thickness = 3;
    straight.color = {0.15f, 0.2f, 0.6f, 1.0f};
    straight.arrow = 1;
    straight_ = add_connector(straight, std::nullopt);

    core::PolylineGeometry curved;
    curved.points = {{226, 128}, {84, 212}};
    // Only the two handles that face each other along the single piece are set; the outer ones
    // stay empty.
    curved.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{-60, 0}}, {Vec2{60, 0}, std::nullopt}};
    curved.thickness = 3;
    curved.color = {0.6f, 0.1f, 0.5f, 1.0f};
    curved.arrow = 1;
    curved_ = add_connector(std::nullopt, curved);

    core::PolylineGeometry elbow;
    // Leaves the right side at x 286, turns at the far shape's centre line and ends on its top
    // side, 212 - 16 = 196.
    elbow.points = {{286, 128}, {452, 128}, {452, 196}};
    elbow.orthogonal = true;
    elbow.thickness = 3;
    elbow.color = {0.0f, 0.5f, 0.5f, 1.0f};
    elbow.arrow = 1;
    elbow_ = add_connector(std::nullopt, elbow);

    bind(straight_, dragged_, left_top_);
    bind(curved_, dragged_, left_bottom_);
    bind(elbow_, dragged_, right_);
  }

  Entity add_shape(Vec2 at, Vec2 half) {
    const Entity shape = world_.spawn();
    EXPECT_TRUE(world_.insert_component(shape, core::Transform{at}));
    EXPECT_TRUE(world_.insert_component(shape, core::BoundingBox{{-half.x, -half.y}, {half.x, half.y}}));
    // Its outline, kept as shapes keep theirs, shows where the shape is drawn.
    core::PolylineGeometry outline;
    // Corners are relative to the shape's centre: the ring's own transform is the identity, and
    // its position comes from the parent, including a dragged one.
    outline.points = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}, {-half.x, -half.y}};
    outline.closed = true;
    outline.thickness = 2;
    outline.color = {0.2f, 0.2f, 0.2f, 1.0f};
    const Entity ring = world_.spawn();
    EXPECT_TRUE(world_.insert_component(ring, outline));
    EXPECT_TRUE(world_.insert_component(ring, core::BoundingBox{{-half.x, -half.y}, {half.x, half.y}}));
    EXPECT_TRUE(world_.insert_component(ring, core::Transform{}));
    EXPECT_TRUE(world_.insert_component(ring, core::Parent{shape}));
    EXPECT_TRUE(world_.insert_component(ring, core::LineElementNoSelection{}));
    // Only the ring is drawn. The shape has no line geometry and is returned as the target for
    // bindings and overrides.
    drawn_.push_back(ring);
    return shape;
  }

  // Exactly one of the two arguments must hold a value; without a line, the polyline is
  // dereferenced unchecked.
  Entity add_connector(const std::optional<core::LineGeometry>& line,
                       const std::optional<core::PolylineGeometry>& polyline) {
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

  // Leaves the side of both endpoints unset, so none is prescribed for the rebuild. Returns void
  // because ASSERT_TRUE needs that.
  void bind(Entity connector, Entity start, Entity end) {
    LineBinding binding;
    binding.start = BindingEndpoint{};
    binding.start->anchor = BindingAnchor::AutoCenter;
    binding.start->target = start;
    binding.end = BindingEndpoint{};
    binding.end->anchor = BindingAnchor::AutoCenter;
    binding.end->target = end;
    ASSERT_TRUE(world_.insert_component(connector, binding));
  }

  void prepare(bool rebuild_all) {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.camera = camera_;
    frame.interaction = &interaction_;
    // The frame holds a pointer to this local set, so it is valid only until prepare returns.
    const core::EntitySet visible(drawn_.begin(), drawn_.end());
    frame.visible = &visible;
    frame.rebuild_all = rebuild_all;
    std::vector<renderer::DrawItem> out;
    renderer_->prepare(world_, {}, frame, out);
    // Drops the recorded changes, so the next incremental frame has only the override to react to,
    // not the inserts of the set-up.
    world_.changes.clear();
  }

  gpu::TextureReadback picture() {
    return render([&](gpu::RenderPass&, renderer::DrawContext& draw_context) {
      // The same interaction state as in prepare, so drawing sees the override that the segments
      // were built with.
      draw_context.interaction = &interaction_;
      renderer::DrawGroup group;
      group.renderer = "line-element";
      for (const Entity e : drawn_) group.items.push_back(renderer::DrawItem{.entity = e, .renderer = "line-element"});
      renderer_->draw(render_context_, group, draw_context);
    });
  }

  // Goes from entity to segment ids to the current index of each id and copies the records in
  // id-list order, which the test reads as start to end. An entity without segments gives an empty
  // list.
  std::vector<StrokeSegment> segments_of(Entity e) const {
    std::vector<StrokeSegment> out;
    const auto found = renderer_->segment_ids_by_entity.find(e);
    if (found == renderer_->segment_ids_by_entity.end()) return out;
    for (const std::uint64_t id : found->second) {
      if (const auto index = renderer_->board_store->segment_index(id)) {
        out.push_back(renderer_->board_store->segments[*index]);
      }
    }
    return out;
  }

  core::WorldContext world_;
  core::InteractionState interaction_;
  std::vector<Entity> drawn_;
  Entity dragged_, left_top_, left_bottom_, right_;
  Entity straight_, curved_, elbow_;
};

// Whether the point lies on the box's border, within the tolerance.
bool on_border(Vec2 p, Vec2 centre, Vec2 half, float tolerance = 1.0f) {
  // Distances from the centre fold the four sides into one quarter of the box.
  const float dx = std::abs(p.x - centre.x);
  const float dy = std::abs(p.y - centre.y);
  // On a vertical side, and not beyond its ends. With centre (330, 84) and half (30, 20), (300,
  // 84) gives dx 30 and dy 0 and passes; (300, 110) has dy 26 and fails both tests.
  const bool on_x = std::abs(dx - half.x) <= tolerance && dy <= half.y + tolerance;
  const bool on_y = std::abs(dy - half.y) <= tolerance && dx <= half.x + tolerance;
  return on_x || on_y;
}

TEST_F(ConnectorDragGl, BoundConnectorsFollowTheDraggedShape) {
  prepare(true);
  const Vec2 path[] = {{280, 112}, {304, 96}, {330, 84}};
  for (const Vec2 at : path) {
    // Each step replaces the previous override; the stored Transform stays at (256, 128).
    interaction_.transform_overrides[dragged_] = core::Transform{at};
    // Without rebuild_all the connectors must be found through their bindings, as nothing in the
    // world has changed.
    prepare(false);
  }
  const Vec2 shown = path[2];

  struct DragProbe {
    std::string name;
    Entity connector;
    Vec2 far_centre;
  };
  const DragProbe probes[] = {
      {"straight", straight_, {60, 44}},
      {"curved", curved_, {60, 212}},
      {"elbow", elbow_, {452, 212}},
  };
  const auto frame = picture();
  for (const DragProbe& probe : probes) {
    const auto segments = segments_of(probe.connector);
    // Fatal, because front and back of an empty vector are undefined.
    ASSERT_FALSE(segments.empty()) << probe.name;
    const StrokeSegment& first = segments.front();
    const StrokeSegment& last = segments.back();
    EXPECT_TRUE(on_border(first.p0, shown, dragged_half)) << probe.name << " starts on the dragged shape at "
                                                          << first.p0.x << ", " << first.p0.y;
    EXPECT_TRUE(on_border(last.p3, probe.far_centre, fixed_half))
        << probe.name << " ends on its other shape at " << last.p3.x << ", " << last.p3.y;
    // Just off the dragged shape, along the stroke, the connector is drawn.
    const Vec2 toward = first.kind == SegmentKind::Straight ? first.p3 : first.c1;
    // A curve leaves its start towards its first control point, so that point gives the direction
    // there.
    const Vec2 d = toward - first.p0;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    ASSERT_GT(length, 0.0f) << probe.name;
    // Five units out clears the ring, whose stroke of thickness 2 reaches about one unit past the
    // border. World units are pixels in this view, so the point serves as a pixel position.
    const Vec2 probe_at = first.p0 + d * (5.0f / length);
    const Rgba8 pixel = pixel_at(frame, std::uint32_t(std::lround(probe_at.x)), std::uint32_t(std::lround(probe_at.y)));
    // Passes as soon as one channel is more than 40 away from white, that is below 215.
    EXPECT_FALSE(channels_near(pixel, drag_paper, 40)) << probe.name << " inked next to the shape: " << pixel;
  }
  // The stored geometry stays as it was: the rebuild only draws.
  EXPECT_EQ(world_.get<core::LineGeometry>(straight_)->start, (Vec2{226, 128}));
  auto matched = kavelo::test::match_golden(kavelo::test::to_image(frame), "connectors/drag.png", 16);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
