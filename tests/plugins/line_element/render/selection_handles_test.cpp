// The lone selected connector's outline, drag ghosts and handle dots, prepared on the null back end.

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/connector_handles.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;

// Checks which handle dots, outline and drag ghosts the renderer prepares for a lone selected
// connector. A test spawns connectors in the world, sets the selection and sometimes a drag
// preview on the shared interaction state, runs a prepare pass and then reads the renderer's dot
// list, overlay store and draw items. Selection and preview must be set before that pass, which
// gets them through the frame context. No pixels are compared: expected positions are worked out
// from the geometry, with the dots of points listed ahead of those of segment middles.
constexpr std::array<float, 4> handle_blue{0.05f, 0.6f, 1.0f, 1.0f};
constexpr std::array<float, 4> handle_white{1.0f, 1.0f, 1.0f, 1.0f};

class SelectionHandles : public ::testing::Test {
 protected:
  // The frame context points at state_ and interaction_ rather than copying them, so a selection
  // or preview set later reaches the next prepare without touching frame_ again.
  void SetUp() override {
    state_ = renderer::headless_gpu_state(device_);
    state_.sample_count = 1;
    ASSERT_TRUE(renderer_.set_up(state_));
    frame_.gpu = &state_;
    frame_.camera = renderer::Camera{1600.0f, 1200.0f, 0.0f, 0.0f, 1.0f};
    frame_.interaction = &interaction_;
  }

  Entity add_line(const core::LineGeometry& line) {
    const Entity entity = world_.spawn();
    // EXPECT, not ASSERT: a fatal gtest assertion returns without a value, which a helper
    // returning an Entity cannot do.
    EXPECT_TRUE(world_.insert_component(entity, line));
    const core::Rect box = line_bounds(line);
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}}));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{}));
    return entity;
  }
  Entity add_straight(Vec2 a, Vec2 b) {
    core::LineGeometry line;
    line.start = a;
    line.end = b;
    line.thickness = 4;
    return add_line(line);
  }
  Entity add_polyline(const core::PolylineGeometry& polyline) {
    const Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, polyline));
    const core::Rect box = polyline_bounds(polyline);
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}}));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{}));
    return entity;
  }
  core::PolylineGeometry path(std::vector<Vec2> points, bool orthogonal = false) {
    core::PolylineGeometry polyline;
    polyline.points = std::move(points);
    polyline.orthogonal = orthogonal;
    return polyline;
  }
  // Bound to elements that are gone: the ends count as bound but stay where they are stored.
  void bind_to_gone(Entity connector, bool start, bool end) {
    // Spawning and despawning at once gives an id with no living entity behind it. A side passed
    // as false keeps its default, which lets a test bind one end and leave the other free.
    const Entity gone = world_.spawn();
    ASSERT_TRUE(world_.despawn(gone));
    LineBinding binding;
    BindingEndpoint endpoint;
    endpoint.target = gone;
    if (start) binding.start = endpoint;
    if (end) binding.end = endpoint;
    ASSERT_TRUE(world_.insert_component(connector, binding));
  }
  void select(std::vector<Entity> entities) { interaction_.selection = std::move(entities); }
  void preview(Entity e, ConnectorHandle handle, Vec2 at) {
    renderer::set_handle_edit_preview(interaction_, renderer::HandleEditPreview{e, encode_handle_id(handle), at});
  }
  // Runs one prepare pass and hands back its draw items. The change list is emptied afterwards, so
  // the next pass sees just what was altered in between and not the earlier inserts.
  std::vector<renderer::DrawItem> frame(std::vector<Entity> given) {
    std::vector<renderer::DrawItem> out;
    renderer_.prepare(world_, given, frame_, out);
    world_.changes.clear();
    return out;
  }
  std::vector<Vec2> centers() const {
    std::vector<Vec2> out;
    for (const HandleInstance& h : renderer_.handle_instances) out.push_back({h.center[0], h.center[1]});
    return out;
  }
  static void expect_near(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
  }

  // Members are destroyed in reverse order, so renderer_, declared last, goes while the device,
  // state and world it was used with still exist.
  std::shared_ptr<gpu::null::NullDevice> device_ = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state_;
  renderer::FrameContext frame_;
  core::WorldContext world_;
  core::InteractionState interaction_;
  LineElementRenderer renderer_;
};

// The dots come as start, end, middle. The ends are white with a blue ring, while the middle is
// smaller, solid blue and has no ring.
TEST_F(SelectionHandles, AStraightLineShowsTwoEndDotsAndABlueMiddle) {
  const Entity e = add_straight({0, 0}, {100, 0});
  select({e});
  const auto items = frame({e});
  const auto& dots = renderer_.handle_instances;
  ASSERT_EQ(dots.size(), 3u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(dots[k].radius, 8.0f);
    EXPECT_EQ(dots[k].fill_color, handle_white);
    EXPECT_EQ(dots[k].border_color, handle_blue);
    EXPECT_EQ(dots[k].border_width, 2.0f);
  }
  EXPECT_EQ(dots[2].radius, 6.0f);
  EXPECT_EQ(dots[2].fill_color, handle_blue);
  EXPECT_EQ(dots[2].border_width, 0.0f);
  expect_near(centers()[2], {50, 0});

  ASSERT_TRUE(renderer_.overlay_store);
  ASSERT_EQ(renderer_.overlay_store->segments.size(), 1u);
  // The outline has its own width of 2 although the line is 4 thick, and it carries no arrow
  // heads.
  const StrokeSegment& outline = renderer_.overlay_store->segments[0];
  EXPECT_EQ(outline.thickness, 2.0f);
  EXPECT_EQ(outline.color, (utils::Color{0.05f, 0.6f, 1.0f, 1.0f}));
  EXPECT_EQ(outline.arrow_mode, 0u);
  EXPECT_TRUE(renderer_.overlay_flag);

  // The overlay is a separate draw item on layer 2, next to the connector's own item, and takes
  // the connector's bounding box as its bounds.
  const auto overlay = std::ranges::find_if(items, [](const renderer::DrawItem& i) { return i.layer == 2; });
  ASSERT_NE(overlay, items.end());
  EXPECT_EQ(overlay->z_value, -15);
  EXPECT_EQ(overlay->entity, e);
  const auto box = *world_.get<core::BoundingBox>(e);
  EXPECT_EQ(overlay->bounds, (std::array<float, 4>{box.min.x, box.min.y, box.max.x, box.max.y}));
}

TEST_F(SelectionHandles, ACurveHasItsMiddleDotOnTheCurve) {
  core::LineGeometry line;
  line.start = {0, 0};
  line.end = {100, 0};
  line.ctrl1 = Vec2{0, 100};
  line.ctrl2 = Vec2{100, 100};
  const Entity e = add_line(line);
  select({e});
  frame({e});
  ASSERT_EQ(centers().size(), 3u);
  // The curve at its halfway parameter is (p0 + 3 c1 + 3 c2 + p3) / 8: x = (0 + 0 + 300 + 100) / 8
  // = 50 and y = (0 + 300 + 300 + 0) / 8 = 75. The middle of the chord would be (50, 0).
  expect_near(centers()[2], {50, 75});
  ASSERT_EQ(renderer_.overlay_store->segments.size(), 1u);
  EXPECT_EQ(renderer_.overlay_store->segments[0].kind, SegmentKind::Curved);
}

TEST_F(SelectionHandles, BendingAStraightLineShowsGhostsAndADotUnderThePointer) {
  const Entity e = add_straight({0, 0}, {100, 0});
  select({e});
  preview(e, ConnectorHandle::bend(), {50, 40});
  frame({e});
  const auto& ghosts = renderer_.overlay_store->segments;
  // Exactly two segments means the ghosts stand in place of the outline: start to pointer, then
  // pointer to end.
  ASSERT_EQ(ghosts.size(), 2u);
  expect_near(ghosts[0].p0, {0, 0});
  expect_near(ghosts[0].p3, {50, 40});
  expect_near(ghosts[1].p3, {100, 0});
  ASSERT_EQ(centers().size(), 3u);
  expect_near(centers()[2], {50, 40});
}

TEST_F(SelectionHandles, AnElbowShowsItsEndsAndTheMiddlesOfFreeSegments) {
  const std::vector<Vec2> points{{0, 0}, {50, 0}, {50, 50}, {100, 50}, {100, 100}};
  const Entity free = add_polyline(path(points, true));
  select({free});
  frame({free});
  // Five points make four segments. An orthogonal path gets no dots on its inner corners, so the
  // count is 2 ends + 4 middles = 6.
  EXPECT_EQ(renderer_.handle_instances.size(), 6u);
  EXPECT_EQ(std::ranges::count(renderer_.handle_instances, 8.0f, &HandleInstance::radius), 2);

  const Entity bound = add_polyline(path(points, true));
  bind_to_gone(bound, true, true);
  select({bound});
  frame({bound});
  // With both ends bound, the first and last segments lose their middle dots, which leaves 2 ends
  // + 2 middles.
  ASSERT_EQ(renderer_.handle_instances.size(), 4u);
  // The middles of the inner segments 1 and 2.
  expect_near(centers()[2], {50, 25});
  expect_near(centers()[3], {75, 50});
}

TEST_F(SelectionHandles, RoundedJointsPutInnerDotsOnTheirCorners) {
  core::PolylineGeometry polyline = path({{0, 0}, {100, 0}, {100, 100}, {200, 100}});
  polyline.joint = core::LineJoint::Rounded;
  const Entity e = add_polyline(polyline);
  select({e});
  frame({e});
  ASSERT_EQ(centers().size(), 7u);
  // The radius 8 cuts the corner (100, 0) at (92, 0) and (100, 8). Halfway along the quadratic
  // between them, x = (92 + 2 * 100 + 100) / 4 = 98 and y = (0 + 0 + 8) / 4 = 2.
  expect_near(centers()[1], {98, 2});
  // The second corner starts from the first as already moved, (98, 2), not from (100, 0).
  const double in_x = 2, in_y = 98, in_len = std::hypot(in_x, in_y);
  // The arriving cut lies 8 back along the direction (2, 98), the leaving one at (108, 100). This
  // gives about (101.96, 98.00); starting from (100, 0) would give x = 102, which the 1e-3
  // tolerance tells apart.
  const double x = (200 + 108 + (100 - 8 * in_x / in_len)) / 4;
  const double y = (200 + 100 + (100 - 8 * in_y / in_len)) / 4;
  expect_near(centers()[2], {static_cast<float>(x), static_cast<float>(y)});
}

TEST_F(SelectionHandles, ADraggedSegmentMiddleOfAFreePolylineSitsOnItsNewPoint) {
  const Entity e = add_polyline(path({{0, 0}, {100, 0}, {100, 100}}));
  select({e});
  preview(e, ConnectorHandle::segment_middle(0), {50, 30});
  frame({e});
  // Four points now (one inserted), three segment middles.
  ASSERT_EQ(centers().size(), 7u);
  // Dots of points come first, so index 1 is the point inserted between (0, 0) and (100, 0), lying
  // where the pointer is.
  expect_near(centers()[1], {50, 30});
}

TEST_F(SelectionHandles, AnOffScreenSelectedConnectorIsStillDrawn) {
  const Entity e = add_straight({0, 0}, {100, 0});
  // This pass, with nothing selected yet, uses up the insert changes. In the second pass just the
  // selection and the camera differ, so the overlay cannot depend on the geometry having changed.
  frame({e});
  select({e});
  frame_.camera = renderer::Camera{1600.0f, 1200.0f, 50000.0f, 50000.0f, 1.0f};
  const auto items = frame({e});
  EXPECT_EQ(renderer_.handle_instances.size(), 3u);
  EXPECT_EQ(renderer_.overlay_store->segments.size(), 1u);
  const auto own = std::ranges::find_if(items, [&](const renderer::DrawItem& i) { return i.entity == e && i.layer == 1; });
  ASSERT_NE(own, items.end());
  EXPECT_EQ(own->sub_order, 1u);
}

TEST_F(SelectionHandles, NoHandlesForTwoSelectedOrAnOutline) {
  const Entity a = add_straight({0, 0}, {100, 0});
  const Entity b = add_straight({0, 50}, {100, 50});
  select({a, b});
  frame({a, b});
  EXPECT_TRUE(renderer_.handle_instances.empty());
  EXPECT_FALSE(renderer_.overlay_flag);

  // A lone selection is not enough: the LineElementNoSelection component suppresses both the dots
  // and the layer 2 item.
  const Entity outline = add_polyline(path({{0, 0}, {10, 0}, {10, 10}}));
  ASSERT_TRUE(world_.insert_component(outline, core::LineElementNoSelection{}));
  select({outline});
  const auto items = frame({outline});
  EXPECT_TRUE(renderer_.handle_instances.empty());
  EXPECT_TRUE(std::ranges::none_of(items, [](const renderer::DrawItem& i) { return i.layer == 2; }));
}

TEST_F(SelectionHandles, TheHandleBufferGrowsToFit) {
  std::vector<Vec2> nine;
  for (int i = 0; i < 9; ++i) nine.push_back({i * 20.0f, (i % 2) * 20.0f});
  const Entity many = add_polyline(path(nine));
  select({many});
  frame({many});
  // Nine points and eight segment middles make 17 dots, and the capacity becomes exactly that, not
  // a rounded-up size.
  ASSERT_EQ(renderer_.handle_instances.size(), 17u);
  EXPECT_EQ(renderer_.handle_instance_capacity, 17u);

  // A fresh renderer is needed to see the smallest capacity, because renderer_ already holds a
  // buffer for 17. Six points and five middles make 11 dots; the bound start removes the first
  // middle, leaving 10, and the capacity is still 16.
  LineElementRenderer fresh;
  ASSERT_TRUE(fresh.set_up(state_));
  std::vector<Vec2> six(nine.begin(), nine.begin() + 6);
  const Entity ten = add_polyline(path(six));
  bind_to_gone(ten, true, false);
  select({ten});
  std::vector<renderer::DrawItem> out;
  const std::vector<Entity> given{ten};
  fresh.prepare(world_, given, frame_, out);
  ASSERT_EQ(fresh.handle_instances.size(), 10u);
  EXPECT_EQ(fresh.handle_instance_capacity, 16u);
}

}  // namespace
