/*
 * Drives the compare-first writers and the point rotation that place a card's child entities. One
 * table covers the writers: a row stores a component, the change log is cleared, the writer runs,
 * and both its return value and the log must agree on whether anything was written. The two
 * answers are checked together because a later pass relies on an unchanged child leaving no trace
 * in the log. The remaining tests pin the layer a z index ends up in and the order of turning and
 * moving.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "render/child_writes.hpp"

namespace quillmere::plugins::task_card {
namespace {

// NaN compares unequal to itself, so storing and then writing it again counts as a difference even
// though the value is the same.
const float nan = std::nanf("");

// Each writer on an entity already holding `stored`: whether it wrote, and whether it recorded a change.
struct WriteCase {
  std::string name;
  // Sets up the entity before the change log is cleared, so what it inserts does not count towards
  // the result.
  std::function<void(core::WorldContext&, core::Entity)> store;
  std::function<bool(core::WorldContext&, core::Entity)> write;
  // Expected both as the writer's return value and as the presence of a recorded change.
  bool writes;
};

TEST(ChildWrites, CompareFirstAndTakeNanAsDifferent) {
  const core::Fill blue = core::Fill::solid_color({0.0f, 0.0f, 1.0f, 1.0f});
  core::Fill blue_other_end = blue;
  blue_other_end.end = {1.0f, 0.0f, 0.0f, 1.0f};  // a solid fill shows its start colour only
  // Starts with the same blue as the solid fill, so a comparison that stopped at the start colour
  // would miss the switch from solid to gradient.
  const core::Fill gradient{{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 0.5f, core::Fill::linear_gradient};
  // Differs from the gradient in the angle alone, 1.0 against 0.5. The angle has to count for a
  // gradient.
  core::Fill gradient_turned = gradient;
  gradient_turned.angle = 1.0f;
  const core::Stroke thin{{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f};
  const core::Transform placed{.position = {3.0f, 4.0f}, .scale = {1.0f, 1.0f}, .rotation = 0.0f, .extra = 0.0f};

  // The inner lambda holds its own copy of the value, because it runs later in the loop, after the
  // argument given here is gone.
  const auto store = [](auto value) {
    return [value](core::WorldContext& world, core::Entity entity) { (void)world.insert_component(entity, value); };
  };
  // Leaves the entity without the component, for the rows where the writer has to insert it.
  const auto nothing = [](core::WorldContext&, core::Entity) {};
  // This and the four lambdas after it bind a value to one writer and give it the common signature
  // of the table.
  const auto fill = [](core::Fill value) {
    return [value](core::WorldContext& world, core::Entity entity) {
      return set_fill_if_changed(world, entity, value);
    };
  };
  const auto stroke = [](core::Stroke value) {
    return [value](core::WorldContext& world, core::Entity entity) {
      return set_stroke_if_changed(world, entity, value);
    };
  };
  const auto transform = [](core::Transform value) {
    return [value](core::WorldContext& world, core::Entity entity) {
      return set_transform_if_changed(world, entity, value);
    };
  };
  const auto z_index = [](std::int32_t value) {
    return [value](core::WorldContext& world, core::Entity entity) {
      return set_z_index_if_changed(world, entity, value);
    };
  };
  const auto local_z = [](std::int32_t value) {
    return [value](core::WorldContext& world, core::Entity entity) {
      return set_local_z_if_changed(world, entity, value);
    };
  };
  // The next copies change one part of the transform at a time, so a comparison that skipped that
  // part fails the row named after it.
  core::Transform moved = placed;
  moved.position.x = 3.5f;
  core::Transform turned = placed;
  turned.rotation = 0.1f;
  core::Transform scaled = placed;
  scaled.scale = {1.0f, 2.0f};
  // After position x and y, scale x and y, and rotation, this is the sixth number of the
  // transform; it starts at 0 in the base value.
  core::Transform sixth = placed;
  sixth.extra = 1.0f;
  core::Transform nan_placed = placed;
  nan_placed.position.y = nan;

  // The z index row with nothing stored writes 0, so a missing component must not be taken for a
  // stored zero.
  const WriteCase cases[] = {
      {"fill: none stored", nothing, fill(blue), true},
      {"fill: the same solid colour", store(blue), fill(blue), false},
      {"fill: a solid fill ignores its end colour", store(blue), fill(blue_other_end), false},
      {"fill: another solid colour", store(blue), fill(core::Fill::solid_color({0.0f, 1.0f, 0.0f, 1.0f})), true},
      {"fill: solid against gradient", store(blue), fill(gradient), true},
      {"fill: the same gradient", store(gradient), fill(gradient), false},
      {"fill: a gradient turned", store(gradient), fill(gradient_turned), true},
      {"fill: NaN colour", store(core::Fill::solid_color({nan, 0.0f, 0.0f, 1.0f})),
       fill(core::Fill::solid_color({nan, 0.0f, 0.0f, 1.0f})), true},
      {"stroke: the same", store(thin), stroke(thin), false},
      {"stroke: wider", store(thin), stroke(core::Stroke{thin.color, 2.0f}), true},
      {"stroke: another colour", store(thin), stroke(core::Stroke{{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f}), true},
      {"stroke: NaN width", store(core::Stroke{thin.color, nan}), stroke(core::Stroke{thin.color, nan}), true},
      {"transform: the same", store(placed), transform(placed), false},
      {"transform: moved", store(placed), transform(moved), true},
      {"transform: turned", store(placed), transform(turned), true},
      {"transform: scaled", store(placed), transform(scaled), true},
      {"transform: sixth value", store(placed), transform(sixth), true},
      {"transform: NaN position", store(nan_placed), transform(nan_placed), true},
      {"z index: the same", store(core::ZIndex{5, core::ZIndex::normal_layer}), z_index(5), false},
      {"z index: another value", store(core::ZIndex{5, core::ZIndex::normal_layer}), z_index(6), true},
      {"z index: another layer", store(core::ZIndex{5, core::ZIndex::overlay_layer}), z_index(5), true},
      {"z index: none stored", nothing, z_index(0), true},
      {"local z: the same", store(core::LocalZ{3}), local_z(3), false},
      {"local z: another", store(core::LocalZ{3}), local_z(4), true},
  };
  for (const WriteCase& c : cases) {
    // A new world for each row keeps the stored components and the change log of one row out of
    // the next.
    core::WorldContext world;
    const core::Entity entity = world.spawn();
    c.store(world, entity);
    // Without this the insertion made by the store step would be in the log and the rows that
    // expect no write would fail.
    world.changes.clear();

    EXPECT_EQ(c.write(world, entity), c.writes) << c.name;
    EXPECT_EQ(!world.changes.is_clean(), c.writes) << c.name;
  }
}

TEST(ChildWrites, ZIndexIsWrittenInTheNormalLayer) {
  core::WorldContext world;
  const core::Entity entity = world.spawn();
  ASSERT_TRUE(world.insert_component(entity, core::ZIndex{5, core::ZIndex::overlay_layer}));

  // The value is already 5, so the layer is the sole difference. The writer takes no layer
  // argument and has to replace the overlay layer itself.
  set_z_index_if_changed(world, entity, 5);

  EXPECT_EQ(*world.get<core::ZIndex>(entity), (core::ZIndex{5, core::ZIndex::normal_layer}));
}

// The point turns about the origin first and the position is added afterwards. In the last row (2,
// 1) turned by half a circle is (-2, -1), and adding (5, 5) gives (3, 4). Moving first would turn
// (7, 6) into (-7, -6).
TEST(RotateAbout, TurnsThenMoves) {
  struct Case {
    const char* name;
    core::Vec2 point;
    float angle;
    core::Vec2 position;
    core::Vec2 expected;
  } cases[] = {
      {"no turn moves only", {1.0f, 2.0f}, 0.0f, {10.0f, 20.0f}, {11.0f, 22.0f}},
      {"a quarter turn", {1.0f, 0.0f}, std::numbers::pi_v<float> / 2.0f, {0.0f, 0.0f}, {0.0f, 1.0f}},
      {"a half turn about a position", {2.0f, 1.0f}, std::numbers::pi_v<float>, {5.0f, 5.0f}, {3.0f, 4.0f}},
  };
  for (const Case& c : cases) {
    const core::Vec2 turned = rotate_about(c.point, c.angle, c.position);
    // A float pi is not exact, so its sine and cosine leave small remainders and the comparison
    // needs a tolerance.
    EXPECT_NEAR(turned.x, c.expected.x, 1e-5) << c.name;
    EXPECT_NEAR(turned.y, c.expected.y, 1e-5) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::plugins::task_card
