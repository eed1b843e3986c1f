// The "layout" and "layout-item" codecs on a world: what create, update and remove leave on the entity.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

// The stacking value the tests expect on an element that became a container, far below the 5 that
// shape_entity() starts with but in the same layer.
constexpr core::ZIndex pinned{-1000000, core::ZIndex::normal_layer};

// The base class supplies the world, the registry, the plug-in and the codec for the name given
// here. Item tests fetch the second codec from the same registry.
class LayoutFactoryWorld : public kavelo::test::PluginCodecWorld<LayoutPlugin> {
 protected:
  LayoutFactoryWorld() : PluginCodecWorld("layout") {}

  const core::ComponentFactory& item_codec() const { return *registry.factory_for_name("layout-item"); }

  // Tells whether a change of this component type is on record for the entity. Records pile up
  // during setup, so tests clear them right before the step they examine.
  template <typename T>
  bool marked(core::Entity entity) const {
    return world.changes.changed_entities_of<T>().contains(entity);
  }

  // The value 5 differs from the pinned one, so turning the shape into a container has to change
  // the stacking visibly.
  core::Entity shape_entity() {
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, core::EntityType{"shape"});
    (void)world.insert_component(entity, core::ZIndex{5, core::ZIndex::normal_layer});
    return entity;
  }
};

TEST_F(LayoutFactoryWorld, CreateOnAShapeMakesItAContainerPinnedUnderItsLayer) {
  const core::Entity entity = shape_entity();
  world.changes.clear();
  // The entity has a kind already, and create overwrites it: "shape" becomes "layout".
  ASSERT_TRUE(codec().create(world, entity, json{{"type", "layout"}, {"mode", "grid"}}));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "layout");
  EXPECT_TRUE(world.world.has<core::DisableShapeText>(entity));
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
  EXPECT_EQ(*world.get<core::ZIndex>(entity), pinned);
  EXPECT_TRUE(marked<core::ZIndex>(entity));
  EXPECT_TRUE(marked<LayoutContainer>(entity));
  EXPECT_EQ(world.get<LayoutContainer>(entity)->mode, LayoutMode::grid);
}

TEST_F(LayoutFactoryWorld, AContainerAlreadyPinnedRecordsNoStackingChange) {
  const core::Entity entity = create(json{{"type", "layout"}});
  world.changes.clear();
  // Create on an existing container succeeds and writes the settings anew. The stacking value is
  // compared first, so an equal one is not written and leaves no change record.
  ASSERT_TRUE(codec().create(world, entity, json{{"type", "layout"}, {"gap", 2}}));
  EXPECT_FALSE(marked<core::ZIndex>(entity));
  EXPECT_TRUE(marked<LayoutContainer>(entity));
}

// Removal is not the reverse of create: the container and the text block go, but neither the kind
// "shape" nor the stacking value 5 comes back.
TEST_F(LayoutFactoryWorld, RemoveKeepsTheKindAndTheStacking) {
  const core::Entity entity = shape_entity();
  ASSERT_TRUE(codec().create(world, entity, json{{"type", "layout"}}));
  ASSERT_TRUE(codec().remove(world, entity));
  EXPECT_FALSE(world.world.has<LayoutContainer>(entity));
  EXPECT_FALSE(world.world.has<core::DisableShapeText>(entity));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "layout");
  EXPECT_EQ(*world.get<core::ZIndex>(entity), pinned);
  EXPECT_FALSE(codec().serialize(world, entity).has_value());
}

TEST_F(LayoutFactoryWorld, UpdateInsertsWhenAbsentAndOverwritesWhenPresent) {
  const core::Entity entity = world.spawn();
  // Replace on a bare entity does the full conversion, with kind and stacking, and not just the
  // insertion of the settings.
  ASSERT_TRUE(codec().replace(world, entity, json{{"type", "layout"}, {"gridColumns", 2}}));
  EXPECT_EQ(world.get<LayoutContainer>(entity)->grid_columns, 2u);
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "layout");
  EXPECT_EQ(*world.get<core::ZIndex>(entity), pinned);
  ASSERT_TRUE(codec().replace(world, entity, json{{"type", "layout"}, {"sort", {{"key", "a"}}}}));
  // The second document does not mention gridColumns, so it falls back to 0. An update replaces
  // the whole component and merges nothing from the old one.
  EXPECT_EQ(world.get<LayoutContainer>(entity)->grid_columns, 0u);
  EXPECT_EQ(world.get<LayoutContainer>(entity)->sort, (LayoutSortSpec{"a", false}));
}

TEST_F(LayoutFactoryWorld, ItemsNameTheirOwnEntityWithoutAContainerAndRecordTheirRemoval) {
  const core::Entity entity = world.spawn();
  ASSERT_TRUE(item_codec().create(world, entity, json{{"type", "layout-item"}, {"order", 3}}));
  // The document named no container, so the item refers to the entity it sits on, written as the
  // entity's bits.
  EXPECT_EQ(item_codec().serialize(world, entity)->at("container"), entity.to_bits());
  ASSERT_TRUE(item_codec().replace(world, entity, json{{"type", "layout-item"}, {"order", 4}}));
  EXPECT_EQ(world.get<LayoutItem>(entity)->order, 4);
  // Drops the records of create and replace, so that the mark found below can come from the
  // removal alone.
  world.changes.clear();
  ASSERT_TRUE(item_codec().remove(world, entity));
  EXPECT_FALSE(world.world.has<LayoutItem>(entity));
  EXPECT_TRUE(marked<LayoutItem>(entity));
  EXPECT_FALSE(item_codec().serialize(world, entity).has_value());
}

TEST_F(LayoutFactoryWorld, OperationsOnAMissingEntityFailWithTheirPrefix) {
  const core::Entity gone = world.spawn();
  ASSERT_TRUE(world.despawn(gone));
  const json container = {{"type", "layout"}};
  const json item = {{"type", "layout-item"}};
  // Built from the world's own error, so the test fixes the codec's prefix and not the wording
  // after it.
  const std::string store_error = fmt::format("{}", core::WorldError::entity_not_found(gone));
  EXPECT_EQ(error_of(codec().create(world, gone, container)), "Failed to insert layout: " + store_error);
  EXPECT_EQ(error_of(codec().replace(world, gone, container)), "Failed to set layout component: " + store_error);
  EXPECT_EQ(error_of(item_codec().create(world, gone, item)), "Failed to insert layout-item: " + store_error);
  EXPECT_EQ(error_of(item_codec().replace(world, gone, item)), "Failed to set layout-item component: " + store_error);
  // Removing from an entity that is gone counts as success, since there is nothing left to take
  // away, and it must not bring the entity back.
  EXPECT_TRUE(codec().remove(world, gone));
  EXPECT_TRUE(item_codec().remove(world, gone));
  EXPECT_FALSE(world.world.contains(gone));
}

TEST_F(LayoutFactoryWorld, TheContainerKindListsItsComponentsAndTheItemItsReference) {
  EXPECT_EQ(codec().element_kind(), std::optional<std::string_view>("layout"));
  const auto kinds = codec().kind_component_types();
  ASSERT_TRUE(kinds);
  // Compared as a sequence, so the order of the names counts too.
  EXPECT_EQ(std::vector<std::string_view>(kinds->begin(), kinds->end()),
            (std::vector<std::string_view>{"entity_type", "disable-shape-text", "layout", "shape"}));
  // Names the field that holds an entity's bits, which a reader of the document cannot tell from
  // an ordinary number.
  const auto references = item_codec().entity_ref_fields();
  EXPECT_EQ(std::vector<std::string_view>(references.begin(), references.end()),
            std::vector<std::string_view>{"container"});
  // An item is something an element of another kind carries, so it defines no kind itself.
  EXPECT_FALSE(item_codec().element_kind().has_value());
}

TEST_F(LayoutFactoryWorld, ThePluginOwnsContainersAndLayoutKindsOnly) {
  const core::Entity container = create(json{{"type", "layout"}});
  // Has the kind's name but no container component. Ownership by name also covers a container
  // whose component was removed, because removal keeps the kind.
  const core::Entity named = world.spawn();
  (void)world.insert_component(named, core::EntityType{"layout"});
  const core::Entity shape = shape_entity();
  EXPECT_TRUE(plugin.owns(world, container));
  EXPECT_TRUE(plugin.owns(world, named));
  EXPECT_FALSE(plugin.owns(world, shape));
  EXPECT_EQ(plugin.kind(), "layout");
}

}  // namespace
}  // namespace quillmere::plugins::layout
