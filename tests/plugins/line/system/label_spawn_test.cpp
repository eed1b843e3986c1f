/*
 * Checks spawn_line_label, which turns a double-click marker on a connector into a label: a text
 * entity open for editing, a LineLabel and a LineGap on the connector that refer to it, and the
 * commands that redo or undo the creation. The LabelSpawn fixture builds the connector and sets
 * the marker; the label appears only when spawn_line_label runs, and the marker is gone afterwards
 * whether or not a label was made. The tests then read the components, the change marks and the
 * commands stored under the text entity in PendingHistoryCommands.
 */
#include "quillmere/plugins/line/system/label_spawn.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/line/line_fixture.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {
namespace {

using core::text::TextBoxContent;
using line_element::LineDoubleClickMarker;
using line_element::LineGap;

class LabelSpawn : public test::ConnectorWorld {
 protected:
  // The stored commands carry a text.content component as JSON, and the test that applies them
  // passes this registry along, so the factory for text boxes has to be in it.
  LabelSpawn() { registry.register_factory(std::make_unique<quillmere::plugins::text::TextBoxContentFactory>()); }

  // The connector is level and 200 long, so a label at position t belongs at x = 200 * t and y =
  // 0.
  core::Entity straight_line() {
    const core::Entity entity = world.spawn();
    core::LineGeometry line;
    line.start = {0, 0};
    line.end = {200, 0};
    (void)world.insert_component(entity, line);
    return entity;
  }

  // This only leaves the marker with the clicked point; a test must still call spawn_line_label to
  // have it handled.
  void double_click(core::Entity entity, float x, float y) {
    (void)world.insert_component(entity, LineDoubleClickMarker{x, y});
  }

  std::vector<core::Entity> entities_with_text() {
    std::vector<core::Entity> found;
    for (auto [entity, content] : world.query<const TextBoxContent>()) found.push_back(entity);
    return found;
  }

  // Gives null both when no commands were ever stored and when there are none for this text. The
  // pointer leads into the world's resource, so copy what is needed before changing the world.
  const core::PendingHistoryCommands::Extra* stored(core::Entity text) const {
    const auto* pending = world.resource<core::PendingHistoryCommands>();
    if (pending == nullptr) return nullptr;
    const auto found = pending->by_entity.find(text);
    return found == pending->by_entity.end() ? nullptr : &found->second;
  }
};

TEST_F(LabelSpawn, ADoubleClickMakesOneLabelTextOpenForEditing) {
  const core::Entity line = straight_line();
  double_click(line, 100, 0);
  // Dropping the marks of the set-up here means that those checked at the end come from
  // spawn_line_label.
  world.changes.clear();
  spawn_line_label(world);

  const auto texts = entities_with_text();
  ASSERT_EQ(texts.size(), 1u);
  const core::Entity text = texts.front();
  const TextBoxContent content = *world.get<TextBoxContent>(text);
  EXPECT_FLOAT_EQ(content.width, 250.0f);
  EXPECT_EQ(content.font_id, "roboto");
  EXPECT_FLOAT_EQ(content.font_size, 18.0f);
  EXPECT_FLOAT_EQ(content.effective_font_size, 18.0f);
  EXPECT_FLOAT_EQ(content.padding, 4.0f);
  EXPECT_EQ(content.color, (core::text::Color{0, 0, 0, 1}));
  EXPECT_EQ(content.alignment, core::text::TextAlign::Center);
  EXPECT_EQ(content.vertical_align, core::text::VerticalAlign::Center);
  EXPECT_TRUE(content.centered);
  EXPECT_TRUE(content.is_editing);
  EXPECT_TRUE(content.layout_dirty);
  EXPECT_TRUE(content.blocks.empty());
  EXPECT_FLOAT_EQ(content.line_height, 1.2f);
  EXPECT_FALSE(content.height);
  EXPECT_FALSE(content.fill_color);

  const core::Transform transform = *world.get<core::Transform>(text);
  EXPECT_FLOAT_EQ(transform.position.x, 100.0f);
  EXPECT_FLOAT_EQ(transform.position.y, 0.0f);
  EXPECT_EQ(transform.scale, (core::Vec2{1, 1}));
  EXPECT_FLOAT_EQ(transform.rotation, 0.0f);
  // The box is centred on the text's position, and its half width of 125 agrees with the content
  // width of 250.
  EXPECT_EQ(*world.get<core::BoundingBox>(text), (core::BoundingBox{{-125, -17.5f}, {125, 17.5f}}));
  EXPECT_TRUE(world.get<core::text::TextBoxLinks>(text)->run_entities.empty());
  EXPECT_EQ(world.get<core::Parent>(text)->entity, line);
  EXPECT_EQ(world.get<core::ZIndex>(text)->value, 1);
  EXPECT_EQ(world.get<core::ZIndex>(text)->layer, core::ZIndex::normal_layer);

  const LineLabel label = *world.get<LineLabel>(line);
  EXPECT_EQ(label.text_entity, text);
  EXPECT_FLOAT_EQ(label.position_t, 0.5f);
  EXPECT_FLOAT_EQ(label.offset, 0.0f);
  EXPECT_TRUE(label.horizontal);
  const LineGap gap = *world.get<LineGap>(line);
  // The gap starts with half sizes of 10 by 10, not with sizes taken from the 250 wide text box.
  EXPECT_EQ(gap, (LineGap{10, 10, text, 0.5f, 0}));
  EXPECT_TRUE(world.get<core::InteractiveChanged>(line));
  // The marker must be used up, or the next run would find the same click again.
  EXPECT_FALSE(world.get<LineDoubleClickMarker>(line));
  EXPECT_FALSE(world.get<PendingLineLabel>(line));
  EXPECT_TRUE(world.changes.changed_entities_of<core::LineGeometry>().contains(line));
  EXPECT_TRUE(world.changes.changed_entities_of<TextBoxContent>().contains(text));
}

TEST_F(LabelSpawn, TheStoredCommandsCreateTheLabelAndTheirInverseTakesItAway) {
  const core::Entity line = straight_line();
  double_click(line, 50, 3);
  spawn_line_label(world);
  const core::Entity text = world.get<LineLabel>(line)->text_entity;
  const auto* commands = stored(text);
  ASSERT_NE(commands, nullptr);
  // The order within both lists matters. Forward, the text is spawned before the label that refers
  // to it is added; inverse, the label is removed before its text is despawned, so the connector
  // is not left pointing to an entity that is gone.
  ASSERT_EQ(commands->forward.size(), 2u);
  ASSERT_EQ(commands->inverse.size(), 2u);

  // The command kind is a variant, and get_if gives null for any other alternative, so each
  // pointer is asserted before it is read.
  const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&commands->forward[0].kind);
  ASSERT_NE(spawn, nullptr);
  EXPECT_EQ(spawn->entity, text);
  ASSERT_EQ(spawn->components.size(), 2u);
  EXPECT_EQ(spawn->components[0]["type"], "text.content");
  // The parent is written as the connector's entity bits, which ties the text to its line when the
  // command is applied.
  EXPECT_EQ(spawn->components[1], (nlohmann::json{{"type", "parent"}, {"entity", line.to_bits()}}));
  const auto* add = std::get_if<core::WorldCommand::AddComponent>(&commands->forward[1].kind);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->entity, line);
  EXPECT_EQ(add->component["type"], "line.label");
  EXPECT_EQ(add->component["textEntity"], text.to_bits());
  const auto* remove = std::get_if<core::WorldCommand::RemoveComponent>(&commands->inverse[0].kind);
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->entity, line);
  EXPECT_EQ(remove->component_type, "line.label");
  const auto* despawn = std::get_if<core::WorldCommand::Despawn>(&commands->inverse[1].kind);
  ASSERT_NE(despawn, nullptr);
  EXPECT_EQ(despawn->entity, text);
  EXPECT_EQ(core::world_command_to_json(commands->inverse[1])["entity"], text.to_bits());

  // As a redo elsewhere would: the label built from the forward commands alone, then undone.
  const auto forward = commands->forward;
  // Both lists are copied because the commands pointer leads into a resource of the world that the
  // loops below change.
  const auto inverse = commands->inverse;
  for (const core::WorldCommand& command : forward) {
    const auto applied = core::apply_world_command(world, registry, command);
    ASSERT_TRUE(applied.has_value());
  }
  EXPECT_TRUE(world.get<LineLabel>(line));
  // The inverse list is applied front to back, just as it is stored; it is already in undo order
  // and must not be reversed.
  for (const core::WorldCommand& command : inverse) {
    const auto applied = core::apply_world_command(world, registry, command);
    ASSERT_TRUE(applied.has_value());
  }
  EXPECT_FALSE(world.get<LineLabel>(line));
  EXPECT_FALSE(world.world.contains(text));
}

TEST_F(LabelSpawn, ALabelledConnectorGetsNoSecondLabel) {
  const core::Entity line = straight_line();
  double_click(line, 100, 0);
  spawn_line_label(world);
  const LineLabel first = *world.get<LineLabel>(line);
  // The second click is at a different point, x = 20 instead of 100, so a label that moved to it
  // would fail the comparison with the first.
  double_click(line, 20, 0);
  spawn_line_label(world);
  EXPECT_EQ(entities_with_text().size(), 1u);
  EXPECT_EQ(*world.get<LineLabel>(line), first);
  EXPECT_FALSE(world.get<LineDoubleClickMarker>(line));
  EXPECT_FALSE(world.get<PendingLineLabel>(line));
  // Commands are kept by text entity, so a single entry shows that the refused click added nothing
  // to the history.
  EXPECT_EQ(world.resource<core::PendingHistoryCommands>()->by_entity.size(), 1u);
}

TEST_F(LabelSpawn, AClickBesideTheEndGivesTheNearestPosition) {
  const core::Entity line = straight_line();
  // The click is 15 past the end at (200, 0) and 12 to the side. The position must stay within 0
  // to 1 and come out near 1; it is not required to be exactly 1.
  double_click(line, 215, 12);
  spawn_line_label(world);
  const LineLabel label = *world.get<LineLabel>(line);
  const LineGap gap = *world.get<LineGap>(line);
  EXPECT_FLOAT_EQ(label.position_t, gap.t);
  EXPECT_GE(label.position_t, 0.0f);
  EXPECT_LE(label.position_t, 1.0f);
  EXPECT_GT(label.position_t, 0.95f);
  // The text is checked against the position actually found, so the label and its text must agree
  // whatever the search returned.
  EXPECT_NEAR(world.get<core::Transform>(label.text_entity)->position.x, 200.0f * label.position_t, 1e-3f);
}

TEST_F(LabelSpawn, APolylineIsLabelledAtItsNearestPosition) {
  const core::Entity polyline = world.spawn();
  core::PolylineGeometry geometry;
  // The two legs are 100 each. The point nearest to the click at (110, 50) is (100, 50), which
  // lies 100 + 50 = 150 along a path of 200, hence 0.75: the position counts length, not points or
  // legs.
  geometry.points = {{0, 0}, {100, 0}, {100, 100}};
  (void)world.insert_component(polyline, geometry);
  double_click(polyline, 110, 50);
  spawn_line_label(world);
  const LineLabel label = *world.get<LineLabel>(polyline);
  EXPECT_NEAR(label.position_t, 0.75f, 1e-3f);
  const core::Vec2 at = world.get<core::Transform>(label.text_entity)->position;
  EXPECT_NEAR(at.x, 100.0f, 1e-3f);
  EXPECT_NEAR(at.y, 50.0f, 1e-3f);
}

TEST_F(LabelSpawn, AMarkerOnANonConnectorIsOnlyRemoved) {
  // This entity has a transform but neither line nor polyline geometry, so there is no path to put
  // a label on.
  const core::Entity shape = world.spawn();
  (void)world.insert_component(shape, core::Transform{});
  double_click(shape, 1, 1);
  spawn_line_label(world);
  EXPECT_FALSE(world.get<LineDoubleClickMarker>(shape));
  EXPECT_FALSE(world.get<PendingLineLabel>(shape));
  EXPECT_FALSE(world.get<LineLabel>(shape));
  EXPECT_TRUE(entities_with_text().empty());
  // Even the resource must be absent: it is not to be created for a click that made no label,
  // which is also why stored() has to allow for null.
  EXPECT_FALSE(world.has_resource<core::PendingHistoryCommands>());
}

}  // namespace
}  // namespace quillmere::plugins::line
