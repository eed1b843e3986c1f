// A scene-built host on headless GL with two rectangles: a drag through the host's pointer routing reaches
// the select tool, moves one rectangle, commits it as one "world_commit", and the host's undo puts the world
// back exactly.

#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/element_ids.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "renderer/host/host_gl_fixture.hpp"
#include "support/host_test_access.hpp"

namespace quillmere::renderer {
namespace {

// The square view puts its centre, and with it the world origin, at pixel (128, 128).
constexpr std::uint32_t view_width = 256;
constexpr std::uint32_t view_height = 256;

// Needs a GL context from its base fixture. The tests place elements directly in the world and
// then drive the host with pointer input and frames.
class HostSelectDragGl : public test::HostGlTest {
 protected:
  void frame() {
    auto target = make_target(view_width, view_height, gpu::TextureFormat::rgba8unorm);
    auto view = target->create_view();
    // A failed ASSERT leaves only this helper and not the test that called it, so the test goes on
    // after reporting it.
    ASSERT_TRUE(view);
    // Time moves 40 ms a frame, so the host never sees two updates at the same moment.
    clock_.advance(std::chrono::milliseconds(40));
    (void)host_->update(*view, view_width, view_height);
  }
  core::Entity rectangle(float x, float y) {
    const core::Entity shape = host_->world.spawn();
    EXPECT_TRUE(host_->world.insert_component(shape, core::Geometry{core::Geometry::rect, {60, 30, 0}}));
    // The box is 60 by 30 around the local origin, matching the geometry, so (x, y) is the
    // rectangle's centre and the point to press.
    EXPECT_TRUE(host_->world.insert_component(shape, core::BoundingBox{{-30, -15}, {30, 15}}));
    EXPECT_TRUE(host_->world.insert_component(shape, core::Transform{{x, y}, {1, 1}, 0, 0}));
    // As loaded from a board: the element has its wire id, which commits and the history name it by.
    (void)core::assign_element_wire_id(quillmere::renderer::HostTestAccess::id_range(*host_), host_->world, shape);
    return shape;
  }
};

TEST_F(HostSelectDragGl, DragCommitsOneMoveAndUndoRestoresTheWorld) {
  auto constructors = plugins::builtin::builtin_plugin_constructors();
  // The shape plugin is the only one this hook adds to the element set, and it is enough for the
  // rectangles used here.
  constructors.shape_element.elements = [](scene::PluginSet& set) {
    set.add_plugin(std::make_unique<plugins::shape_element::ShapeElementPlugin>(), nullptr);
  };
  build(constructors, view_width, view_height);
  ASSERT_TRUE(host_);
  // Done before the rectangles are made, because rectangle() takes their wire ids from the host's
  // id range.
  host_->set_id_ordinal(3);
  kavelo::test::EventRecorder recorder;
  host_->set_event_sink(recorder.sink());

  // The world origin sits at the view's centre.
  const core::Entity left = rectangle(-60, 0);
  const core::Entity right = rectangle(60, 0);
  // The starting transforms are copied, since the checks after the drag and the undo need the old
  // values.
  const core::Transform left_start = *host_->world.get<core::Transform>(left);
  const core::Transform right_start = *host_->world.get<core::Transform>(right);
  // The first frame takes in the new elements; what it reports is then cleared, so the commit
  // found later belongs to the drag.
  frame();
  recorder.clear();

  kavelo::test::InputDriver driver(*host_);
  const float cx = view_width / 2.0f;
  const float cy = view_height / 2.0f;
  // This is pixel (68, 128), the centre of the left rectangle at (-60, 0). The right one lies 120
  // pixels away and must not be hit.
  driver.press(cx - 60, cy);
  frame();
  // Four steps of (10, 5) with a frame after each add up to (40, 20), so the tool sees a gradual
  // drag and not one jump.
  for (int step = 1; step <= 4; ++step) {
    driver.move_to(cx - 60 + 10.0f * step, cy + 5.0f * step);
    frame();
  }
  // The release is at the point of the last move, since -60 + 40 = -20, so it adds no movement of
  // its own.
  driver.release(cx - 20, cy + 20);
  frame();

  const core::Transform moved = *host_->world.get<core::Transform>(left);
  EXPECT_FLOAT_EQ(moved.position.x, left_start.position.x + 40.0f);
  EXPECT_FLOAT_EQ(moved.position.y, left_start.position.y + 20.0f);
  EXPECT_EQ(*host_->world.get<core::Transform>(right), right_start);

  const auto commits = recorder.named("world_commit");
  // The four moves must give one commit and not one for each step, or an undo would go back only
  // part of the way.
  ASSERT_EQ(commits.size(), 1u);
  const nlohmann::json& action = (*commits[0].payload)["actions"][0];
  ASSERT_EQ(action["forward"].size(), 1u);
  ASSERT_EQ(action["inverse"].size(), 1u);
  EXPECT_EQ(action["forward"][0]["type"], "set_component");
  // Forward holds the final transform and inverse the one from before the press, not that of the
  // step before the last.
  EXPECT_EQ(action["forward"][0]["component"], core::transform_to_json(moved));
  EXPECT_EQ(action["inverse"][0]["type"], "set_component");
  EXPECT_EQ(action["inverse"][0]["component"], core::transform_to_json(left_start));
  // A commit names the element by wire id, as other clients do not share this host's local
  // entities.
  EXPECT_EQ(action["forward"][0]["entity"], host_->world.wire_id(left));
  EXPECT_EQ(action["inverse"][0]["entity"], host_->world.wire_id(left));
  EXPECT_EQ(host_->interaction.borrow()->selection, std::vector<core::Entity>{left});

  ASSERT_TRUE(host_->undo());
  frame();
  // The comparison is exact, without a tolerance: undo puts back the saved transform and does not
  // subtract the movement.
  EXPECT_EQ(*host_->world.get<core::Transform>(left), left_start);
  EXPECT_EQ(*host_->world.get<core::Transform>(right), right_start);
}

}  // namespace
}  // namespace quillmere::renderer
