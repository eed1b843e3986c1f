// Pasting on a board with containers: the container a pasted "layout-item" names is translated like every
// other entity reference, elements pasted into a container join it after its members, and elements pasted
// elsewhere leave the layouts they came from.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

// Pastes clipboard payloads into a host with the layout plug-in and checks which container, order
// and sizes the pasted elements end up with. The board tests write the payload by hand, and
// paste_at moves the input position, pastes and finds the new entities by comparing the world
// before and after. The drop-target test and the adoption tests call the plug-in directly: the
// first asks which container and position a point gives, the others how an element's component
// JSON is rewritten for a given target.
kavelo::test::TestHostOptions with_layout_plugin() {
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<LayoutPlugin>());
  return options;
}

// The box starts at the element's own origin and not around it, so at scale 1 the position is its
// minimum corner.
json box_bounds(float size) { return json{{"type", "bounds"}, {"min", {0.0, 0.0}}, {"max", {size, size}}}; }

json placed_at(float x, float y) { return core::transform_to_json(core::Transform{{x, y}, {1, 1}, 0, 0}); }

// A payload of elements copied elsewhere, centred on (15, 0).
json payload_of(const json& elements, const json& sources) {
  // The two lists run in parallel: the entry at an index of source_entities is the id that the
  // element at the same index of components had where it was copied. The paste needs it to
  // translate references between the elements.
  return json{{"schema_version", 1},
              {"components", elements},
              {"source_entities", sources},
              {"center", {15.0, 0.0}},
              {"groups", json::array()}};
}

class LayoutPasteBoard : public ::testing::Test {
 protected:
  LayoutPasteBoard() : host(with_layout_plugin()) {}

  core::Entity container(float x, float y, float size) {
    const core::Entity entity = kavelo::test::spawn_box(host->world, x, y, size, size);
    EXPECT_TRUE(host->component_registry->create_component(host->world, entity, json{{"type", "layout"}, {"mode", "grid"}}));
    return entity;
  }
  // All members sit in the same place; the tests tell them apart by order and count, never by
  // position.
  core::Entity member(core::Entity of, std::int32_t order) {
    const core::Entity entity = kavelo::test::spawn_box(host->world, 0, 0, 10, 10);
    LayoutItem item;
    item.container = of;
    item.order = order;
    (void)host->world.insert_component(entity, item);
    return entity;
  }
  // Pastes at the point; answers the entities that were not there before, in id order.
  std::vector<core::Entity> paste_at(float x, float y, const json& payload) {
    // Only entities with a Transform are seen, before and after, so every element in a payload
    // needs one to be found as pasted.
    std::vector<core::Entity> before;
    for (auto [entity, transform] : host->world.query<const core::Transform>()) before.push_back(entity);
    // The paste goes to the input's world position, so this has to be set before the payload is
    // handed over.
    host->input.world_position = {x, y};
    EXPECT_TRUE(host->paste_clipboard_payload(payload.dump()));
    std::vector<core::Entity> pasted;
    for (auto [entity, transform] : host->world.query<const core::Transform>()) {
      if (std::find(before.begin(), before.end(), entity) == before.end()) pasted.push_back(entity);
    }
    // The query promises no particular order. Sorting by id lets a test treat the index in the
    // result as the paste order.
    std::sort(pasted.begin(), pasted.end());
    return pasted;
  }
  std::optional<LayoutItem> item(core::Entity entity) {
    const auto stored = host->world.get<LayoutItem>(entity);
    if (!stored) return std::nullopt;
    return *stored;
  }

  kavelo::test::TestHost host;
};

// The payload names its container by the id it had at its source. The paste must replace that id
// with the one the container's copy got here, which the test finds through the single LayoutItem
// on the board.
TEST_F(LayoutPasteBoard, APastedMembershipNamesThePastedContainer) {
  const std::uint64_t container_source = core::Entity{40, 1}.to_bits();
  const std::uint64_t member_source = core::Entity{41, 1}.to_bits();
  const json payload = payload_of(
      {{placed_at(0, 0), box_bounds(20), {{"type", "layout"}, {"mode", "grid"}}},
       {placed_at(30, 0), box_bounds(20), {{"type", "layout-item"}, {"container", container_source}, {"order", 2}}}},
      {container_source, member_source});
  const auto pasted = paste_at(500, 500, payload);
  ASSERT_EQ(pasted.size(), 2u);
  std::vector<core::Entity> members;
  for (auto [entity, stored] : host->world.query<const LayoutItem>()) members.push_back(entity);
  ASSERT_EQ(members.size(), 1u);
  const auto membership = item(members[0]);
  ASSERT_TRUE(membership);
  EXPECT_NE(membership->container.to_bits(), container_source);
  // Rules out a translation that picks the wrong entry of the payload and leaves the member naming
  // itself.
  EXPECT_NE(membership->container, members[0]);
  EXPECT_TRUE(host->world.world.has<LayoutContainer>(membership->container)) << "the pasted copy of the container";
  EXPECT_EQ(membership->order, 2) << "outside every container the pasted pair keeps its own layout";
}

// The first element brings a membership of another container with order 9 and a width of 50 px,
// the second brings none. Both must end up with a fresh membership of c, so nothing of the old one
// may survive, the width included.
TEST_F(LayoutPasteBoard, ElementsPastedIntoAContainerFollowItsMembers) {
  const core::Entity c = container(0, 0, 400);
  member(c, 0);
  // Order 5 leaves a gap on purpose: the new orders start at the number of members, 2, and not at
  // one past the highest order, which would be 6.
  member(c, 5);
  const json payload = payload_of(
      {{placed_at(0, 0), box_bounds(20),
        {{"type", "layout-item"}, {"container", core::Entity{77, 1}.to_bits()}, {"order", 9},
         {"width", {{"kind", "px"}, {"value", 50}}}}},
       {placed_at(30, 0), box_bounds(20)}},
      {core::Entity{40, 1}.to_bits(), core::Entity{41, 1}.to_bits()});
  const auto pasted = paste_at(100, 100, payload);
  ASSERT_EQ(pasted.size(), 2u);
  for (std::size_t i = 0; i < pasted.size(); ++i) {
    SCOPED_TRACE(i);
    const auto membership = item(pasted[i]);
    ASSERT_TRUE(membership);
    EXPECT_EQ(membership->container, c);
    EXPECT_EQ(membership->order, static_cast<std::int32_t>(2 + i)) << "after the two members, in paste order";
    EXPECT_EQ(membership->width, LayoutLength::automatic());
  }
}

// The container exists on this board but is not part of the payload, and the point lies outside
// its 400 by 400 box, so the pasted copy must not stay in the layout of its original.
TEST_F(LayoutPasteBoard, ElementsPastedOutsideEveryContainerLeaveTheirLayout) {
  const core::Entity c = container(0, 0, 400);
  const json payload = payload_of(
      {{placed_at(0, 0), box_bounds(20), {{"type", "layout-item"}, {"container", c.to_bits()}, {"order", 3}}}},
      {core::Entity{40, 1}.to_bits()});
  const auto pasted = paste_at(900, 900, payload);
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_FALSE(item(pasted[0]));
}

TEST_F(LayoutPasteBoard, TheSmallestGridUnderThePointTakesThePasteAfterItsCountableMembers) {
  const core::Entity outer = container(0, 0, 400);
  const core::Entity inner = container(50, 50, 100);
  member(inner, 0);
  const core::Entity lost = member(inner, 1);
  // A NaN position leaves this member without a finite box, so it has no place among the members
  // the drop position is counted from.
  host->world.get_mut<core::Transform>(lost)->position.x = std::numeric_limits<float>::quiet_NaN();
  const core::Entity hidden = member(inner, 2);
  (void)host->world.insert_component(hidden, NonLayoutItem{});
  // The helper makes a grid; creating the component again with mode none turns it manual. It lies
  // inside outer, so a point on it has to fall through to the larger grid.
  const core::Entity manual = container(300, 300, 50);
  (void)host->component_registry->create_component(host->world, manual, json{{"type", "layout"}, {"mode", "none"}});

  LayoutPlugin plugin;
  // The borrow is held in a local because the context refers to the state behind it through all
  // the calls below.
  auto state = host->interaction.borrow_mut();
  core::ToolCallContext context{host->world, host->input, host->plugin_registry->behaviors, *state,
                                host->component_registry.get(), &host->plugin_registry->plugins};
  // Both grids contain this point and the smaller one wins. Of its three members only the first
  // counts, so the position is 1.
  EXPECT_EQ(plugin.drop_target_at(context, {60, 60}), (core::DropTarget{inner, 1}))
      << "the nested grid; a member without a finite box and a NonLayoutItem one are not counted";
  // The position is 0 because outer has no members; inner merely lies on top of it and has no
  // LayoutItem.
  EXPECT_EQ(plugin.drop_target_at(context, {250, 20}), (core::DropTarget{outer, 0}));
  EXPECT_EQ(plugin.drop_target_at(context, {320, 320}), (core::DropTarget{outer, 0})) << "a manual container takes nothing";
  EXPECT_FALSE(plugin.drop_target_at(context, {900, 900}));
}

// Works on component JSON over a bare world, without a host, so the results show the plug-in's own
// share of a paste and not what the host does afterwards.
class LayoutAdoption : public ::testing::Test {
 protected:
  // The plug-in edits the list in place. Taking it by value keeps the caller's list as it was, so
  // a test can compare the result with its own input.
  std::vector<json> adopt(std::vector<json> components, std::optional<core::Entity> source, core::Entity into,
                          std::int64_t order) {
    core::ToolCallContext context{world, input, behaviors, interaction};
    plugin.adopt_components(context, source, components, into, order);
    return components;
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  LayoutPlugin plugin;
};

TEST_F(LayoutAdoption, OnlyPlainElementsPastedIntoAContainerChangeTheirMembership) {
  const core::Entity into{3, 1};
  // An entity of zero parts is the target passed for a paste outside every container.
  const core::Entity none = core::Entity::from_parts(0, 0);
  // Names container 99, not the target 3, so any rewriting of the membership would show.
  const json membership = {{"type", "layout-item"}, {"container", 99}, {"order", 1}};
  // An element that is itself a container keeps its membership unchanged, whether it is pasted
  // into another container or outside all of them.
  const std::vector<json> container = {{{"type", "layout"}, {"mode", "grid"}}, membership};
  EXPECT_EQ(adopt(container, std::nullopt, into, 4), container);
  EXPECT_EQ(adopt(container, std::nullopt, none, 4), container);

  const std::vector<json> part = {{{"type", "parent"}, {"parent", 5}}, {{"type", "bounds"}}};
  EXPECT_EQ(adopt(part, std::nullopt, into, 4), part) << "a child is placed by its parent";

  // The exclusion marker is on the source element in the world and not in the JSON, so the plug-in
  // has to look it up through the source passed along.
  const core::Entity button = world.spawn();
  (void)world.insert_component(button, NonLayoutItem{});
  const std::vector<json> marked = {{{"type", "bounds"}}, membership};
  EXPECT_EQ(adopt(marked, button, into, 4), marked);
  EXPECT_EQ(adopt(marked, button, none, 4), marked);

  const std::vector<json> outside = {membership, {{"type", "bounds"}}};
  EXPECT_EQ(adopt(outside, std::nullopt, none, 0), outside) << "the host keeps it only with its container";
  // An element without a membership gets one appended at the end, with the given target and order
  // and both lengths automatic.
  const std::vector<json> joined = adopt({{{"type", "bounds"}}}, std::nullopt, into, 6);
  EXPECT_EQ(joined.back(), (json{{"type", "layout-item"},
                                 {"container", into.to_bits()},
                                 {"order", 6},
                                 {"width", {{"kind", "auto"}}},
                                 {"height", {{"kind", "auto"}}}}));
}

}  // namespace
}  // namespace quillmere::plugins::layout
