/*
 * Checks what the plugin hands over to the core: component codecs for a registry, and a default
 * behaviour that answers for entities by their geometry. The codecs are looked up by name, while
 * the behaviour is tried on a small world through its bounds and hit test. The plugin itself
 * claims no entity.
 */
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"

namespace quillmere::plugins::shape_element {
namespace {

TEST(ShapeElementPlugin, RegistersTheFourCodecs) {
  core::ComponentRegistry registry;
  // The plugin is a temporary that is gone after this line, so the factories looked up below have
  // to stand without it.
  ShapeElementPlugin{}.register_components(registry);
  for (const char* key : {"shape-element.geometry", "shape-element.fill", "shape-element.stroke",
                          "shape-element.shadow"}) {
    SCOPED_TRACE(key);
    const core::ComponentFactory* factory = registry.factory_for_name(key);
    ASSERT_NE(factory, nullptr);
    EXPECT_FALSE(factory->element_kind());
    EXPECT_TRUE(factory->entity_ref_fields().empty());
  }
  // An exact count, so a codec added to the plugin has to be added to the list above too.
  EXPECT_EQ(registry.factories().size(), 4u);
}

TEST(ShapeElementPlugin, DefaultBehaviourForEntitiesWithGeometry) {
  core::ElementBehaviors behaviors;
  const ShapeElementPlugin plugin;
  plugin.register_behaviors(behaviors);
  ASSERT_EQ(behaviors.size(), 1u);

  core::WorldContext world;
  const core::Entity shape = world.spawn();
  const core::Entity other = world.spawn();
  ASSERT_TRUE(world.insert_component(shape, core::Geometry{core::Geometry::rect, {40, 20, 0}}));
  ASSERT_TRUE(world.insert_component(shape, core::BoundingBox{{-20, -10}, {20, 10}}));
  ASSERT_TRUE(world.insert_component(shape, core::Transform{{100, 50}, {2, 1}, 0, 0}));
  // Has the same box as the shape but no Geometry, which shows that the geometry alone selects the
  // behaviour.
  ASSERT_TRUE(world.insert_component(other, core::BoundingBox{{-20, -10}, {20, 10}}));
  EXPECT_NE(behaviors.find(world, shape), nullptr);
  EXPECT_EQ(behaviors.find(world, other), nullptr);

  const auto bounds = core::behavior_world_bounds(behaviors, world, shape);
  ASSERT_TRUE(bounds);
  // The local box of ±20 by ±10 is scaled by (2, 1) to ±40 by ±10 and moved to (100, 50), giving
  // 60 to 140 across and 40 to 60 down. The hit tests then probe just inside the corner and just
  // past the right edge.
  EXPECT_EQ(*bounds, (core::Rect{60, 40, 140, 60}));
  EXPECT_TRUE(core::behavior_hit_test(behaviors, world, shape, {139, 59}, 0));
  EXPECT_FALSE(core::behavior_hit_test(behaviors, world, shape, {141, 50}, 0));

  EXPECT_EQ(plugin.kind(), "shape-element");
  // Ownership is separate from behaviour: the same shape found a behaviour above, yet the plugin
  // does not own it and reports no properties or tags for it.
  EXPECT_FALSE(plugin.owns(world, shape));
  EXPECT_FALSE(plugin.properties(world, shape));
  EXPECT_TRUE(plugin.type_tags(world, shape).empty());
}

}  // namespace
}  // namespace quillmere::plugins::shape_element
