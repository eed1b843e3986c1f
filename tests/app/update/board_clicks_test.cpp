/*
 * Checks how clicks reported by board elements become picker state, selections and world commands.
 * A test puts named events with JSON payloads into the dispatcher's slots, and a Tick then handles
 * and empties those queues. The table and mind-map rules are given command builders that record
 * their arguments, so a test can compare what was asked for with what reached the board. Tests on
 * the base fixture open a plain board themselves, while the mind-map fixture opens one whose
 * registry knows the node codec.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/board_commands_fixture.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/update/board_commands.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/sticker_reactions.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;
using quillmere::renderer::Host;

// Mind-map nodes kept as their JSON, whose direct children are the nodes naming them as "parent".
class NodeFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return "mindmap.node"; }
  // Starts from the entity's current KeptJson, because inserting replaces the whole component and
  // the entries of other codecs would be lost. A refused insert is reported as an entity that is
  // not alive.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity, const json& component) const override {
    KeptJson kept;
    if (auto current = world.get<KeptJson>(entity)) kept = *current;
    kept.by_key["mindmap.node"] = component;
    if (!world.insert_component(entity, std::move(kept))) return std::unexpected(core::ComponentError::parse_error("not alive"));
    return {};
  }
  // Erases only this codec's entry and leaves the KeptJson component in place. An entity without
  // one counts as removed already.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override {
    if (auto current = world.get_mut<KeptJson>(entity)) current->by_key.erase("mindmap.node");
    return {};
  }
  // Creating overwrites the entry under the key, so it serves as a replacement too.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity, const json& component) const override {
    return create(world, entity, component);
  }
  // Gives nothing both for an entity without KeptJson and for one that keeps only other entries.
  std::optional<json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    const auto current = world.get<KeptJson>(entity);
    if (!current) return std::nullopt;
    const auto found = current->by_key.find("mindmap.node");
    if (found == current->by_key.end()) return std::nullopt;
    return found->second;
  }
  std::optional<json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }
  // Scans all kept components and compares "parent" with the entity's bits as a JSON number. A
  // root has no "parent", which reads as null and matches no entity. The result is sorted so that
  // it does not depend on storage order.
  std::vector<core::Entity> dependent_entities(const core::WorldContext& world, core::Entity entity) const override {
    std::vector<core::Entity> children;
    for (auto [child, kept] : world.query<const KeptJson>()) {
      const auto found = kept.by_key.find("mindmap.node");
      if (found != kept.by_key.end() && found->second.value("parent", json()) == json(entity.to_bits())) children.push_back(child);
    }
    std::sort(children.begin(), children.end());
    return children;
  }
};

class NodePlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "mindmap-node"; }
  // Claims no entity, so the plug-in adds the codec without making the nodes elements of its kind.
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  void register_components(core::ComponentRegistry& components) const override {
    components.register_factory(std::make_unique<NodeFactory>());
  }
};

class BoardClicksTest : public BoardCommandsTest {
 protected:
  void SetUp() override {
    BoardCommandsTest::SetUp();
    // The tables and mind maps of the board, with the commands their elements would build.
    const TableChangeCommands table_change_commands = [this](const core::WorldContext&, Entity table, bool row,
                                                             std::optional<std::uint64_t> position) {
      // Records the request and returns no commands, so the table itself never changes and tests
      // compare the calls alone. An absent position is kept as null.
      table_calls.push_back(json{{"table", table.to_bits()}, {"row", row}, {"position", position ? json(*position) : json()}});
      return std::vector<WorldCommand>{};
    };
    // A new node: the side the element would choose is "right", the order after the last child.
    const MindMapNodeCommands mind_map_node_commands = [this](const core::WorldContext& world, Entity parent,
                                                              std::optional<std::string> side,
                                                              std::optional<std::int64_t> order) {
      // Absent values are recorded as null here, before the fallbacks below are applied, so a test
      // can tell a side the handler passed from one the element chose.
      node_calls.push_back(json{{"parent", parent.to_bits()}, {"side", side ? json(*side) : json()},
                                {"order", order ? json(*order) : json()}});
      (void)world;
      // The call was recorded just above, so the count is already raised: the first node is 901
      // and the second 902. Tests rebuild the same entity from these numbers to find the new node.
      const Entity created = Entity::from_parts(900 + static_cast<std::uint32_t>(node_calls.size()), 1);
      std::vector<WorldCommand> commands;
      commands.emplace_back(WorldCommand::Spawn{
          created, {json{{"type", "mindmap.node"}, {"parent", parent.to_bits()}, {"side", side.value_or("right")},
                         {"order", order.value_or(99)}}}});
      return commands;
    };
    // Only counts the runs; no node is moved.
    const MindMapLayout mind_map_layout = [this](core::WorldContext&) { ++layouts; };
    std::vector<ElementKindRules> kinds;
    kinds.push_back(table_rules(table_change_commands));
    // The nodes are read back through their codec: these stand-in nodes carry no element record.
    const MindMapNodeJson mind_map_node_json = [](const core::WorldContext& world, Entity entity) {
      return NodeFactory{}.serialize(world, entity);
    };
    kinds.push_back(mindmap_rules(mind_map_node_commands, mind_map_layout, mind_map_node_json));
    // Replaces the whole rule set, so the dispatcher knows just the table and mind-map kinds in
    // these tests.
    slots().element_rules = std::make_shared<const ElementRules>(std::move(kinds));
  }

  // A node with a wire id, under `parent` when given.
  Entity node(Host& host, std::optional<Entity> parent, std::string side, std::int64_t order, bool collapsed = false) {
    // The wire id is given at once because events name a node by it. The component goes in through
    // the registry, so the board must have been opened with the node codec.
    const Entity entity = host.world.spawn();
    host.wire_id_for_entity(entity);
    json component = {{"type", "mindmap.node"}, {"order", order}, {"side", side}, {"collapsed", collapsed}};
    // The parent is stored as entity bits, not as a wire id, since dependent_entities compares it
    // in that form.
    if (parent) component["parent"] = parent->to_bits();
    EXPECT_TRUE(host.component_registry->replace_component(host.world, entity, component));
    return entity;
  }
  // An entity without a node component gives null, so a lookup in the result compares unequal
  // instead of failing on a missing value.
  json node_json(const Host& host, Entity entity) {
    return host.component_registry->serialize_component(host.world, entity, "mindmap.node").value_or(json());
  }

  // Only appends the event. Nothing happens until the next tick, so several events can be queued
  // and handled in one pass.
  void queue(std::vector<NamedEvent>& queue, std::string name, json payload) {
    queue.push_back(NamedEvent{std::move(name), JsonValue(std::move(payload))});
  }
  Task tick() { return send<msg::Tick>(); }

  std::vector<json> table_calls;
  std::vector<json> node_calls;
  int layouts = 0;
};

// The node codec is registered with the board's plug-ins.
class MindMapClicksTest : public BoardClicksTest {
 protected:
  void SetUp() override {
    BoardClicksTest::SetUp();
    host = &open_board_with_nodes();
  }
  // Does the work of open_board for a board that also has the node plug-in, and leaves out the
  // scripted tools and the content renderer, which these tests don't use.
  Host& open_board_with_nodes() {
    std::vector<std::unique_ptr<core::ElementPlugin>> extra;
    extra.push_back(std::make_unique<NotePlugin>());
    extra.push_back(std::make_unique<NodePlugin>());
    auto options = kept_json_options(std::move(extra));
    harness.emplace(std::move(options));
    auto instance = std::make_unique<BoardInstance>("b1");
    // The board instance takes the host over from the harness, so from here on it is reached
    // through the returned reference.
    instance->engine = std::move(harness->host);
    Host& board = *instance->engine;
    // Set before any node is spawned, so that their wire ids come from the board's range.
    board.set_id_ordinal(3);
    slots().board_registry.emplace("b1", std::move(instance));
    slots().active_board_id = "b1";
    return board;
  }
  // Not owned: it is valid as long as board "b1" stays in the registry, even when no board is
  // active.
  Host* host = nullptr;
};

TEST_F(BoardClicksTest, AReactionButtonOpensThePickerAtItsPosition) {
  open_board();
  // A missing or unreadable position falls back to 0, 0 and the picker still opens, while an id
  // that is not a positive whole number drops the event.
  const struct {
    const char* name;
    json payload;
    std::optional<ReactionTarget> expected;
  } cases[] = {
      {"with a position", {{"sticker_id", 42}, {"x", 10.5}, {"y", 20}}, ReactionTarget{42, {10.5f, 20.0f}}},
      {"without x and y", {{"sticker_id", 43}}, ReactionTarget{43, {0.0f, 0.0f}}},
      {"a position that is text", {{"sticker_id", 44}, {"x", "1"}}, ReactionTarget{44, {0.0f, 0.0f}}},
      {"no id", {{"x", 1}}, std::nullopt},
      {"id 0", {{"sticker_id", 0}}, std::nullopt},
      {"negative id", {{"sticker_id", -3}}, std::nullopt},
      {"fractional id", {{"sticker_id", 4.5}}, std::nullopt},
      {"id as text", {{"sticker_id", "42"}}, std::nullopt},
      {"payload not an object", json::array({1}), std::nullopt},
  };
  for (const auto& c : cases) {
    // Without the reset, a rejected event would leave the target of the case before it and the
    // comparison would say nothing.
    state.board.reaction_target.reset();
    queue(slots().reaction_events, "reaction_click", c.payload);
    tick();
    EXPECT_EQ(state.board.reaction_target, c.expected) << c.name;
    // Rejected events must leave the queue as well, or they would be handled again on every tick.
    EXPECT_TRUE(slots().reaction_events.empty()) << c.name;
  }
}

TEST_F(BoardClicksTest, ABadgeWithoutEmojiOnlyClosesThePickerAndOneWithItToggles) {
  Host& host = open_board();
  const Entity note = spawn_element(host, 0, 0, 10, 10);
  // Reads the component afresh on each call, and treats a note without one as having no reactions.
  const auto reactions = [&] {
    const auto found = host.world.get<quillmere::core::StickerReactions>(note);
    return found ? found->reactions : std::vector<quillmere::core::StickerReaction>{};
  };
  // A reaction is stored under the user's id, so a profile must be set before a badge can toggle
  // one.
  state.session.profile = UserProfile{"u1", "ann", "", "", "", std::nullopt};
  // The picker starts open, so that its closing can be seen.
  state.board.reaction_target = ReactionTarget{note.to_bits(), {1, 2}};
  queue(slots().reaction_events, "reaction_badge_click", {{"sticker_id", note.to_bits()}});
  tick();
  EXPECT_EQ(state.board.reaction_target, std::nullopt);
  EXPECT_TRUE(reactions().empty());

  queue(slots().reaction_events, "reaction_badge_click", {{"sticker_id", note.to_bits()}, {"emoji", "🔥"}});
  tick();
  ASSERT_EQ(reactions().size(), 1u);
  EXPECT_EQ(reactions()[0].emoji, "🔥");
  EXPECT_EQ(reactions()[0].user_id, "u1");
  // In queue order: the same badge twice takes the reaction back.
  queue(slots().reaction_events, "reaction_badge_click", {{"sticker_id", note.to_bits()}, {"emoji", "🔥"}});
  queue(slots().reaction_events, "reaction_click", {{"sticker_id", note.to_bits()}, {"x", 3}, {"y", 4}});
  tick();
  EXPECT_TRUE(reactions().empty());
  EXPECT_EQ(state.board.reaction_target, (ReactionTarget{note.to_bits(), {3, 4}}));
}

TEST_F(BoardClicksTest, TableButtonsInsertOrSelectTheirLine) {
  Host& host = open_board();
  const Entity table = host.world.spawn();
  host.wire_id_for_entity(table);
  // Events carry the table's wire id, but the command builder must receive the entity, which is
  // why the expected calls below hold its bits.
  const std::uint64_t table_id = host.world.wire_id(table);
  std::vector<Entity> cells;
  // Lays out two rows of two: index 0 is row 0, column 0; index 1 is row 0, column 1; index 2 is
  // row 1, column 0; index 3 is row 1, column 1.
  for (unsigned index = 0; index < 4; ++index) {
    const Entity cell = host.world.spawn();
    (void)host.world.insert_component(cell, core::GroupMember{table});
    put_component(host, cell, {{"type", "table.cell"}, {"row", index / 2}, {"col", index % 2}});
    cells.push_back(cell);
  }
  queue(slots().element_events["table"], "table_add_row", {{"table_id", table_id}});
  queue(slots().element_events["table"], "table_add_column", {{"table_id", table_id}, {"position", 1}});
  queue(slots().element_events["table"], "table_add_row", {{"table_id", table_id}, {"position", -1}});  // bad position: at the end
  queue(slots().element_events["table"], "table_add_row", {{"position", 1}});                        // no table: dropped
  queue(slots().element_events["table"], "table_select_row", {{"table_id", table_id}});              // no row: dropped
  queue(slots().element_events["table"], "table_select_column", {{"table_id", table_id}, {"col", 1}});
  tick();
  // Four add events leave three calls, in queue order, because the one without a table never
  // reaches the builder. The position -1 arrives as null, just like a missing one.
  EXPECT_EQ(table_calls, (std::vector<json>{{{"position", nullptr}, {"row", true}, {"table", table.to_bits()}},
                                           {{"position", 1}, {"row", false}, {"table", table.to_bits()}},
                                           {{"position", nullptr}, {"row", true}, {"table", table.to_bits()}}}));
  // Column 1 holds cells 1 and 3. The dropped row event before it did not stop the rest of the
  // queue.
  EXPECT_EQ(host.selected_entities(), (std::vector{cells[1], cells[3]}));
  queue(slots().element_events["table"], "table_select_row", {{"table_id", table_id}, {"row", 0}});
  tick();
  // The new selection replaces the old one: cell 3 is gone and row 0 gives cells 0 and 1.
  EXPECT_EQ(host.selected_entities(), (std::vector{cells[0], cells[1]}));
}

// Sides are matched exactly, so "Left" and the number 1 count as no side, yet the action itself
// still stands. Only an unknown event name gives no action.
TEST(MindMapActionFor, NamesAndSides) {
  const struct {
    const char* event;
    json payload;
    std::optional<MindMapAction::Kind> kind;
    std::optional<std::string> side;
  } cases[] = {
      {"mindmap_add_child", {{"side", "left"}}, MindMapAction::Kind::Child, "left"},
      {"mindmap_add_sibling", json::object(), MindMapAction::Kind::Sibling, std::nullopt},
      {"mindmap_add_branch", {{"side", "down"}}, MindMapAction::Kind::Branch, "down"},
      {"mindmap_add_branch", {{"side", "Left"}}, MindMapAction::Kind::Branch, std::nullopt},
      {"mindmap_add_branch", {{"side", 1}}, MindMapAction::Kind::Branch, std::nullopt},
      {"mindmap_toggle_collapse", json::object(), MindMapAction::Kind::Collapse, std::nullopt},
      {"mindmap_remove", json::object(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto action = mind_map_action_for(c.event, c.payload);
    // Stops the test on a mismatch, so the expected kind read below is known to be present.
    ASSERT_EQ(action.has_value(), c.kind.has_value()) << c.event;
    if (!action) continue;
    EXPECT_EQ(action->kind, *c.kind) << c.event;
    EXPECT_EQ(action->side, c.side) << c.event << " " << c.payload.dump();
  }
}

TEST_F(MindMapClicksTest, AChildLetsTheElementChooseTheSideAndABranchTakesTheEvents) {
  const Entity root = node(*host, std::nullopt, "right", 0);
  queue(slots().element_events["mindmap-node"], "mindmap_add_child", {{"node_id", host->world.wire_id(root)}, {"side", "left"}});
  queue(slots().element_events["mindmap-node"], "mindmap_add_branch", {{"node_id", host->world.wire_id(root)}, {"side", "left"}});
  tick();
  ASSERT_EQ(node_calls.size(), 2u);
  // The event said "left", but a child is asked for without a side.
  EXPECT_EQ(node_calls[0]["side"], nullptr);
  EXPECT_EQ(node_calls[1]["side"], "left");
  EXPECT_EQ(node_calls[1]["parent"], root.to_bits());
  // The branch came from the second builder call, hence 902.
  const Entity branch = Entity::from_parts(902, 1);
  ASSERT_TRUE(host->world.world.contains(branch));
  EXPECT_EQ(node_json(*host, branch)["side"], "left");
  EXPECT_NE(host->world.wire_id(branch), branch.to_bits());  // it took a wire id of the board's range
  EXPECT_EQ(layouts, 2);
}

TEST_F(MindMapClicksTest, ANewSiblingRenumbersTheOrdersAndIsEditedAtOnce) {
  const Entity root = node(*host, std::nullopt, "right", 0);
  std::vector<Entity> right;
  for (int order = 0; order < 5; ++order) right.push_back(node(*host, root, "right", order));
  // Shares order 3 with a node on the right, so it would be renumbered too if the sides were not
  // kept apart.
  const Entity left = node(*host, root, "left", 3);
  queue(slots().element_events["mindmap-node"], "mindmap_add_sibling", {{"node_id", host->world.wire_id(right[2])}});
  tick();
  // The clicked node has order 2, so the new one takes 3 and the nodes at 3 and 4 move up to 4 and
  // 5. Those before the gap stay as they are.
  const std::vector<std::int64_t> expected{0, 1, 2, 4, 5};
  for (std::size_t i = 0; i < right.size(); ++i) EXPECT_EQ(node_json(*host, right[i])["order"], expected[i]) << i;
  EXPECT_EQ(node_json(*host, left)["order"], 3);  // another side keeps its numbers
  ASSERT_EQ(node_calls.size(), 1u);
  EXPECT_EQ(node_calls[0], (json{{"order", 3}, {"parent", root.to_bits()}, {"side", "right"}}));
  const Entity created = Entity::from_parts(901, 1);
  EXPECT_EQ(host->selected_entities(), std::vector<Entity>{created});
  EXPECT_EQ(host->interaction.borrow()->editing_entities, std::vector<Entity>{created});
  // Looks for the event that tells listeners the interactive state changed. The payload is
  // optional, so it is tested before it is read.
  const bool reported = std::ranges::any_of(host->queued_events(), [](const auto& event) {
    return event.name == "selection_update" && event.payload && event.payload->value("reason", "") == "interactive_changed";
  });
  EXPECT_TRUE(reported);
  host->flush_events();
  EXPECT_EQ(host->history().undo_list().size(), 1u);  // the renumbering and the new node are one step
}

TEST_F(MindMapClicksTest, ASiblingOfTheRootIsAChildAndTheEventsSideWins) {
  const Entity root = node(*host, std::nullopt, "right", 0);
  const Entity child = node(*host, root, "right", 0);
  queue(slots().element_events["mindmap-node"], "mindmap_add_sibling", {{"node_id", host->world.wire_id(root)}});
  queue(slots().element_events["mindmap-node"], "mindmap_add_sibling", {{"node_id", host->world.wire_id(child)}, {"side", "up"}});
  tick();
  ASSERT_EQ(node_calls.size(), 2u);
  // The root has no parent to share, so the new node goes under the root itself, with side and
  // order left to the element.
  EXPECT_EQ(node_calls[0], (json{{"order", nullptr}, {"parent", root.to_bits()}, {"side", nullptr}}));
  // The child sits on the right at order 0. Its sibling takes the next order, 1, but the event's
  // "up" is used in place of the child's own side.
  EXPECT_EQ(node_calls[1], (json{{"order", 1}, {"parent", root.to_bits()}, {"side", "up"}}));
}

TEST_F(MindMapClicksTest, CollapsingALeafRecordsNothingAndAParentFlips) {
  const Entity root = node(*host, std::nullopt, "right", 0);
  const Entity leaf = node(*host, root, "right", 0);
  // Flushes what building the nodes queued, so that it is not mixed up with the clicks.
  host->flush_events();
  queue(slots().element_events["mindmap-node"], "mindmap_toggle_collapse", {{"node_id", host->world.wire_id(leaf)}});
  queue(slots().element_events["mindmap-node"], "mindmap_toggle_collapse", {{"node_id", 12345}});  // names nothing
  tick();
  host->flush_events();
  // Neither a node without children nor an unknown id may add an undo step or cause a layout.
  EXPECT_TRUE(host->history().undo_list().empty());
  EXPECT_EQ(layouts, 0);
  // The root has a child, so its flag goes from false to true and this makes one undo step.
  queue(slots().element_events["mindmap-node"], "mindmap_toggle_collapse", {{"node_id", host->world.wire_id(root)}});
  tick();
  EXPECT_EQ(node_json(*host, root)["collapsed"], true);
  host->flush_events();
  EXPECT_EQ(host->history().undo_list().size(), 1u);
  EXPECT_TRUE(node_calls.empty());
  EXPECT_TRUE(host->selected_entities().empty());
}

TEST_F(MindMapClicksTest, WithoutAnActiveBoardTheEventsAreDropped) {
  const Entity root = node(*host, std::nullopt, "right", 0);
  // Only the active id is cleared. The board stays registered, so the host can still be asked for
  // the wire id.
  slots().active_board_id.reset();
  queue(slots().element_events["mindmap-node"], "mindmap_add_child", {{"node_id", host->world.wire_id(root)}});
  tick();
  EXPECT_TRUE(node_calls.empty());
  // The event is thrown away and not kept until a board becomes active again.
  EXPECT_TRUE(slots().element_events["mindmap-node"].empty());
}

}  // namespace
}  // namespace kavelo::app::test
