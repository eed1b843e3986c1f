// Transform gestures scripted through the select tool: begin, one update per pointer position, then the
// release or a cancel. Every commit is checked by undoing it with the core's command application.

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/renderer/tools/frame_cache.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/utils/clock.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::Vec2;

constexpr float pi = std::numbers::pi_v<float>;

// A sticky note: a corner drag keeps its proportions.
class NoteBehavior final : public core::ElementBehavior {
 public:
  // The tool has to ask this of the whole selection: notes alone keep their proportions at a
  // corner, but a plain box among them frees both axes.
  bool keeps_aspect_ratio(const core::WorldContext&, Entity) const override { return true; }
};

// An element that resizes its own geometry: its BoundingBox takes the target size.
class GestureSelfSizingBehavior final : public core::ElementBehavior {
 public:
  bool resizes_by_size(const core::WorldContext&, Entity) const override { return true; }
  bool uses_own_size_resize(std::uint8_t) const override { return true; }
  // Writes the new size straight into the world and leaves the Transform alone, so moving the
  // element's origin is up to the tool.
  bool resize_to_rect(const core::Rect& rect, std::uint8_t, core::WorldContext& world, Entity entity) const override {
    (void)world.insert_component(entity, core::BoundingBox{{0.0f, 0.0f}, {rect.width(), rect.height()}});
    return true;
  }
  // Names the component that resize_to_rect overwrites, so that it can be saved for undo and
  // cancel. Without a resize the list is empty but present. "bounds" is the name under which
  // BoundingBox appears in the commands.
  std::optional<std::vector<std::string>> resized_component_types(bool resize) const override {
    if (!resize) return std::vector<std::string>{};
    return std::vector<std::string>{"bounds"};
  }
};

// A connector whose attached labels are counter-scaled and counter-rotated.
class WireBehavior final : public core::ElementBehavior {
 public:
  bool counter_scales_attached(const core::WorldContext&, Entity) const override { return true; }
};

// A group with a size of its own: it moves as one element, its members following.
class SizedGroupBehavior final : public core::ElementBehavior {
 public:
  bool resizes_by_size(const core::WorldContext&, Entity) const override { return true; }
};

// Counts cancelled drags and, when told to, takes the drop as a layout container does.
class DropPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "drop-double"; }
  void drag_cancel(core::ToolCallContext&) const override { ++cancels; }
  // Empty by default, which lets the tool go on to its own commit. Once a test sets drop, that
  // event becomes the answer.
  std::optional<core::UiEvent> drag_commit(core::ToolCallContext&) const override { return drop; }
  // Mutable because drag_cancel is const and still has to count.
  mutable int cancels = 0;
  std::optional<core::UiEvent> drop;
};

// Scripts a gesture as begin, one or more calls to to, then finish or cancel. The same SelectState
// is passed to each step, as the tool keeps its start records there. Entities made through the
// helpers here are listed for snapshot, while those made directly on f must be added by hand.
struct GestureFixture {
  GestureFixture() {
    const auto typed = [](std::string name) {
      return [name](const core::WorldContext& w, Entity e) { return test::has_type(w, e, name); };
    };
    f.behaviors.push_front(typed("note"), std::make_shared<NoteBehavior>());
    f.behaviors.push_front(typed("selfsize"), std::make_shared<GestureSelfSizingBehavior>());
    f.behaviors.push_front(typed("wire"), std::make_shared<WireBehavior>());
    f.behaviors.push_front(typed("sizedgroup"), std::make_shared<SizedGroupBehavior>());
    auto owned = std::make_unique<DropPlugin>();
    // The raw pointer is taken before ownership passes to the plug-in map, so tests can still set
    // the drop and read the count.
    plugin = owned.get();
    f.plugins.insert(std::move(owned));
  }

  Entity box(float x, float y, float w, float h, float rotation = 0.0f) {
    const Entity e = f.box(x, y, w, h, rotation);
    entities.push_back(e);
    return e;
  }
  Entity typed(std::string type, float x, float y, float w, float h, float rotation = 0.0f) {
    const Entity e = f.typed_box(std::move(type), x, y, w, h, rotation);
    entities.push_back(e);
    return e;
  }
  // The coordinates are relative to the parent, since the Transform of an entity with a Parent is
  // local to it.
  Entity child_of(Entity parent, float x, float y, float w, float h) {
    const Entity e = box(x, y, w, h);
    (void)f.world.insert_component(e, core::Parent{parent});
    return e;
  }

  // The press, and the drag threshold passed as the dispatcher marks it.
  void begin(DragMode mode, Vec2 pointer) {
    f.input.world_position = pointer;
    auto context = f.context();
    tool.begin_transform(context, state, mode, pointer);
    // begin_transform leaves these two flags to the caller. Without drag_active the release would
    // be treated as a press that never became a drag, and nothing would be committed.
    state.drag_active = true;
    f.interaction.dragging = true;
  }
  void to(Vec2 pointer, bool shift = false) {
    f.input.world_position = pointer;
    f.input.modifiers.shift = shift;
    auto context = f.context();
    tool.update_transform_gesture(context, state);
    // The throttle would otherwise keep the first move's snap for the next 16 ms.
    clock.advance(std::chrono::milliseconds(20));
  }
  core::ToolResponse finish() {
    auto context = f.context();
    return tool.finish_transform(context, state);
  }
  void cancel() {
    auto context = f.context();
    tool.cancel_transform(context, state);
  }

  // Serialises the components of the listed entities, keyed by their full id. Comparing two
  // snapshots therefore checks more than the Transform and demands exact values, so rounding in an
  // undo would show up.
  std::map<std::uint64_t, std::vector<nlohmann::json>> snapshot() const {
    std::map<std::uint64_t, std::vector<nlohmann::json>> out;
    for (const Entity e : entities) out[e.to_bits()] = f.components.serialize_entity(f.world, e);
    return out;
  }

  // Where the element appears now, with overrides and parents taken into account. Compare with
  // own, which reads the stored local Transform and ignores a running gesture. Both need the
  // entity to have a Transform.
  core::Transform shown(Entity e) const { return *core::world_transform(f.interaction, f.world, e); }
  core::Transform own(Entity e) const { return *f.world.get<core::Transform>(e); }

  test::ToolFixture f;
  // Declared before the tool, which is constructed with it and must see each later advance.
  utils::ManualClock clock{1'765'000'000'000};
  SelectTool tool{clock};
  SelectState state;
  DropPlugin* plugin = nullptr;
  std::vector<Entity> entities;
};

// The pointer refers into the response, so the response has to outlive it. Null means that no
// event has that name, and of several the first is taken.
const core::UiEvent* find_event(const core::ToolResponse& response, std::string_view name) {
  for (const core::UiEvent& event : response.events) {
    if (event.name == name) return &event;
  }
  return nullptr;
}

const nlohmann::json& commit_action(const core::ToolResponse& response) {
  const core::UiEvent* commit = find_event(response, "world_commit");
  // A non-fatal check, because a fatal one cannot be used in a function that returns a value. The
  // static empty object gives the caller a valid reference after the failure.
  EXPECT_NE(commit, nullptr);
  static const nlohmann::json empty = nlohmann::json::object();
  if (commit == nullptr) return empty;
  return commit->payload->at("actions").at(0);
}

// Applies the commit's inverse commands with the core's command application.
void undo(GestureFixture& g, const core::ToolResponse& response) {
  const nlohmann::json& action = commit_action(response);
  ASSERT_TRUE(action.contains("inverse"));
  // The commands are applied in the order in which the commit lists them, each read back from JSON
  // as a receiver of the event would do. A failed ASSERT leaves this function only, and the
  // calling test goes on.
  for (const nlohmann::json& json : action.at("inverse")) {
    auto command = core::world_command_from_json(json);
    ASSERT_TRUE(command.has_value()) << command.error();
    ASSERT_TRUE(core::apply_world_command(g.f.world, g.f.components, *command).has_value()) << json.dump();
  }
}

std::vector<std::string> event_names(const core::ToolResponse& response) {
  std::vector<std::string> names;
  for (const core::UiEvent& event : response.events) names.push_back(event.name);
  return names;
}

void expect_near(Vec2 actual, Vec2 expected, const std::string& what, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

TEST(TransformMove, CommitsOneUndoStepWithTheTransformOnly) {
  GestureFixture g;
  const Entity rect = g.box(100.3f, 50.7f, 40, 20);
  g.f.interaction.selection = {rect};
  const auto before = g.snapshot();

  // The press is at (110, 60) and the last pointer at (122, 53), a delta of (12, -7). From (100.3,
  // 50.7) that gives (112.3, 43.7), whatever points lie between.
  g.begin(drag_mode::Move{}, {110, 60});
  g.to({116, 57});
  g.to({122, 53});
  expect_near(g.shown(rect).position, {112.3f, 43.7f}, "override while moving");
  EXPECT_EQ(g.own(rect).position, (Vec2{100.3f, 50.7f})) << "the world is untouched until the release";

  const core::ToolResponse response = g.finish();
  // The order matters: the toolbar comes back first, then the commit is sent, then the selection
  // is reported again.
  EXPECT_EQ(event_names(response), (std::vector<std::string>{"selection", "world_commit", "selection"}));
  EXPECT_EQ(response.events.front().payload->at("reason"), "toolbar_show");
  const nlohmann::json& action = commit_action(response);
  ASSERT_EQ(action.at("forward").size(), 1u);
  ASSERT_EQ(action.at("inverse").size(), 1u);
  EXPECT_EQ(action["forward"][0]["type"], "set_component");
  EXPECT_EQ(action["forward"][0]["component"]["type"], "transform");
  EXPECT_TRUE(g.f.interaction.transform_overrides.empty());
  EXPECT_FALSE(g.f.interaction.dragging);
  EXPECT_TRUE(std::holds_alternative<drag_mode::None>(g.state.drag_mode));
  expect_near(g.own(rect).position, {112.3f, 43.7f}, "written on release");

  undo(g, response);
  EXPECT_EQ(g.snapshot(), before);
}

TEST(TransformMove, AwayAndBackCommitsNothingButStillReportsTheSelection) {
  GestureFixture g;
  const Entity rect = g.box(100.3f, 50.7f, 40, 20);
  g.f.interaction.selection = {rect};
  g.begin(drag_mode::Move{}, {110, 60});
  g.to({150, 60});
  // Back at the press point the delta is zero, so the Transform equals its start and there is no
  // change to commit. The two selection events around the commit remain.
  g.to({110, 60});
  const core::ToolResponse response = g.finish();
  EXPECT_EQ(find_event(response, "world_commit"), nullptr);
  EXPECT_EQ(event_names(response), (std::vector<std::string>{"selection", "selection"}));
}

TEST(TransformMove, PressThatNeverDragsCancelsThePluginsAndCommitsNothing) {
  GestureFixture g;
  const Entity rect = g.box(100.3f, 50.7f, 40, 20);
  g.f.interaction.selection = {rect};
  g.f.input.world_position = {110, 60};
  auto context = g.f.context();
  // Called on the tool directly and not through begin, so drag_active and dragging stay false, as
  // with a press released below the drag threshold.
  g.tool.begin_transform(context, g.state, drag_mode::Move{}, {110, 60});
  // An override planted by hand, to show that the release clears it instead of writing it to the
  // world.
  g.f.interaction.set_transform_override(rect, core::Transform{{1, 1}, {1, 1}, 0, 0});

  const core::ToolResponse response = g.finish();
  EXPECT_EQ(g.plugin->cancels, 1);
  EXPECT_EQ(find_event(response, "world_commit"), nullptr);
  EXPECT_EQ(event_names(response), (std::vector<std::string>{"selection"}));
  EXPECT_TRUE(g.f.interaction.transform_overrides.empty());
  EXPECT_FALSE(g.state.pressed);
}

TEST(TransformMove, LayoutDoubleThatTakesTheDropAnswersAlone) {
  GestureFixture g;
  const Entity rect = g.box(100.3f, 50.7f, 40, 20);
  g.f.interaction.selection = {rect};
  // With a drop set, drag_commit returns an event and the release answers with that one alone: no
  // toolbar event, no world_commit and no commands.
  g.plugin->drop = core::UiEvent{"layout_drop", nlohmann::json{{"ok", true}}};
  g.begin(drag_mode::Move{}, {110, 60});
  g.to({130, 60});
  const core::ToolResponse response = g.finish();
  EXPECT_EQ(event_names(response), (std::vector<std::string>{"layout_drop"}));
  EXPECT_TRUE(response.commands.empty());
  EXPECT_EQ(g.own(rect).position, (Vec2{100.3f, 50.7f})) << "the plug-in commits the drop itself";
}

TEST(TransformMove, DescendantsFollowChildrenFirstAndGiveNoCommands) {
  GestureFixture g;
  const Entity wire = g.typed("wire", 10.3f, 20.6f, 100, 10);
  // Recorded out of depth order in the world: the grandchild is created before its parent.
  const Entity placeholder = g.box(0, 0, 1, 1);
  const Entity grandchild = g.child_of(placeholder, 1, 1, 4, 4);
  const Entity label = g.child_of(wire, 30, 0, 20, 8);
  const Entity ring = g.child_of(wire, -5, -5, 6, 6);
  (void)g.f.world.insert_component(grandchild, core::Parent{label});
  g.f.interaction.selection = {wire};
  const core::Transform label_world = g.shown(label);
  const core::Transform grandchild_world = g.shown(grandchild);
  const auto before = g.snapshot();

  g.begin(drag_mode::Move{}, {50, 25});
  // Both children of the wire come before the grandchild, whose leader is the label. A follower is
  // placed from its leader, so the leader must already be up to date when its turn comes.
  ASSERT_EQ(g.state.drag_follower_records.size(), 3u);
  EXPECT_EQ(g.state.drag_follower_records[0].entity, label);
  EXPECT_EQ(g.state.drag_follower_records[1].entity, ring);
  EXPECT_EQ(g.state.drag_follower_records[2].entity, grandchild);
  EXPECT_EQ(g.state.drag_follower_records[2].leader, label);

  g.to({62, 18});
  // Each keeps its place on its parent: its own Transform as override, the world position moved once.
  EXPECT_EQ(*g.f.interaction.transform_override(label), g.own(label));
  EXPECT_EQ(*g.f.interaction.transform_override(ring), g.own(ring));
  // The label starts at world (40.3, 20.6) and must end at (52.3, 13.6). If its own override held
  // the delta as well, it would be moved twice, by (24, -14).
  expect_near(g.shown(label).position, label_world.position + Vec2{12, -7}, "label");
  expect_near(g.shown(grandchild).position, grandchild_world.position + Vec2{12, -7}, "grandchild");

  const core::ToolResponse response = g.finish();
  const nlohmann::json& action = commit_action(response);
  // Only the wire gets a command. The local Transforms of its descendants have not changed, so
  // writing them would add nothing to undo.
  ASSERT_EQ(action.at("forward").size(), 1u) << action.dump();
  EXPECT_EQ(action["forward"][0]["entity"], nlohmann::json(wire.to_bits()));
  undo(g, response);
  EXPECT_EQ(g.snapshot(), before);
}

TEST(TransformMove, GroupMembersMoveByTheDeltaAndLeaderlessFollowersStay) {
  GestureFixture g;
  const Entity a = g.box(10.3f, 10.6f, 10, 10);
  const Entity b = g.box(40.3f, 10.6f, 10, 10);
  const Entity group = g.f.group_of({a, b});
  g.entities.push_back(group);
  (void)g.f.world.insert_component(group, core::EntityType{"sizedgroup"});
  (void)g.f.world.insert_component(group, core::Transform{{10.3f, 10.6f}, {1, 1}, 0, 0});
  (void)g.f.world.insert_component(group, core::BoundingBox{{0, 0}, {40, 10}});
  const Entity stray = g.box(300.3f, 300.6f, 5, 5);
  g.f.interaction.selection = {group};
  const auto before = g.snapshot();

  g.begin(drag_mode::Move{}, {20, 15});
  // The "sizedgroup" type resizes by size, so the group itself is the one start record and its two
  // members are followers. A group without that behaviour is replaced by its members.
  ASSERT_EQ(g.state.drag_start_records.size(), 1u);
  ASSERT_EQ(g.state.drag_follower_records.size(), 2u);
  // This follower names a leader that is not part of the gesture. The update must pass over it and
  // set no override.
  g.state.drag_follower_records.push_back(FollowerRecord{stray, g.own(stray), Entity{999, 1}});
  g.to({32, 8});
  expect_near(g.shown(a).position, {22.3f, 3.6f}, "first member");
  expect_near(g.shown(b).position, {52.3f, 3.6f}, "second member");
  EXPECT_FALSE(g.f.interaction.transform_override(stray).has_value());

  const core::ToolResponse response = g.finish();
  // The group and both members are written. Unlike children with a Parent, group members store
  // their own world position, so moving the group does not carry them along.
  EXPECT_EQ(commit_action(response).at("forward").size(), 3u);
  undo(g, response);
  EXPECT_EQ(g.snapshot(), before);
}

TEST(TransformMove, ChildUnderRotatedScaledParentLandsWhereTheGestureSaysAndUndoesExactly) {
  GestureFixture g;
  const Entity parent = g.box(200.3f, 100.6f, 60, 40, 0.5f);
  // With a scale of 2 and a rotation of 0.5 on the parent, the world delta (12, -7) is not the
  // child's local delta. The tool has to take it back through the parent before storing it.
  g.f.world.get_mut<core::Transform>(parent)->scale = Vec2{2, 2};
  const Entity child = g.child_of(parent, 7.25f, -3.5f, 10, 6);
  g.f.interaction.selection = {child};
  const core::Transform start_world = g.shown(child);
  const auto before = g.snapshot();

  g.begin(drag_mode::Move{}, {250, 120});
  EXPECT_EQ(g.state.drag_start_records[0].start, g.own(child)) << "the local Transform is kept for the commands";
  g.to({262, 113});
  // The moved box may snap onto the parent's edges within a pixel.
  const Vec2 snap{g.state.move_snap_x.value_or(0.0f), g.state.move_snap_y.value_or(0.0f)};
  expect_near(g.shown(child).position, start_world.position + Vec2{12, -7} + snap, "world position of the move");

  const core::ToolResponse response = g.finish();
  undo(g, response);
  EXPECT_EQ(g.snapshot(), before);
  // Exact equality holds only if undo restores the recorded local Transform. A position worked out
  // again from world coordinates could differ in the last bits.
  EXPECT_EQ(g.own(child).position, (Vec2{7.25f, -3.5f}));
}

struct RotationCase {
  const char* name;
  float total;  // start rotation plus the pointer's turn
  bool shift;
  float expected;
};

// The angles pin the snap range from both sides: 3.10 is about 0.042 short of pi and -1.52 about
// 0.051 from minus pi/2, and both snap, while 2.9 is about 0.24 away and does not.
TEST(TransformRotate, RightAnglesSnapUnlessShiftIsHeld) {
  for (const RotationCase c : {RotationCase{"snaps to pi", 3.10f, false, pi}, RotationCase{"shift", 3.10f, true, 3.10f},
                               RotationCase{"too far", 2.9f, false, 2.9f},
                               RotationCase{"snaps to minus pi/2", -1.52f, false, -pi / 2}}) {
    GestureFixture g;
    const Entity rect = g.box(100, 100, 40, 20, 0.2f);
    g.f.interaction.selection = {rect};
    const Vec2 centre{120, 110};
    g.begin(drag_mode::Rotate{}, centre + Vec2{100, 0});
    // The element starts at 0.2, so the pointer turns by the rest: for a total of 3.10 it turns
    // 2.9. The snap must judge the total, not the turn.
    const float turn = c.total - 0.2f;
    g.to(centre + Vec2{100 * std::cos(turn), 100 * std::sin(turn)}, c.shift);
    EXPECT_NEAR(g.state.frame_rotation, c.expected, 1e-5f) << c.name;
    EXPECT_NEAR(g.shown(rect).rotation, c.expected, 1e-5f) << c.name;
    expect_near(g.shown(rect).position, {100, 100}, c.name);  // turned about its own centre
  }
}

TEST(TransformRotate, NoRotationElementOrbitsThePivotAndKeepsItsRotation) {
  GestureFixture g;
  const Entity a = g.box(0, 0, 20, 20);
  const Entity fixed = g.box(80, 0, 20, 20);
  (void)g.f.world.insert_component(fixed, core::NoRotation{});
  g.f.interaction.selection = {a, fixed};
  // The two boxes span (0, 0) to (100, 20), whose centre is the pivot (50, 10).
  const Vec2 pivot{50, 10};
  g.begin(drag_mode::Rotate{}, pivot + Vec2{100, 0});
  g.to(pivot + Vec2{0, 100});  // a quarter turn
  EXPECT_NEAR(g.shown(a).rotation, pi / 2, 1e-5f);
  EXPECT_NEAR(g.shown(fixed).rotation, 0.0f, 1e-6f);
  // Its centre (90, 10) turned about (50, 10) goes to (50, 50).
  expect_near(g.shown(fixed).position, {40, 40}, "orbit");
}

TEST(TransformRotate, ConnectorLabelTakesMinusTheConnectorsRotation) {
  GestureFixture g;
  const Entity wire = g.typed("wire", 0, 0, 100, 10);
  const Entity label = g.child_of(wire, 40, 0, 20, 8);
  g.f.interaction.selection = {wire};
  const Vec2 centre{50, 5};
  g.begin(drag_mode::Rotate{}, centre + Vec2{100, 0});
  g.to(centre + Vec2{100 * std::cos(0.7f), 100 * std::sin(0.7f)}, true);
  // The label's -0.7 cancels the 0.7 of the wire, so the label stays level on screen. Shift keeps
  // the angle free of snapping.
  EXPECT_NEAR(g.f.interaction.transform_override(label)->rotation, -0.7f, 1e-5f);
}

TEST(TransformRotate, RotatedSelectionLeavesItsFrameCacheAndAMoveKeepsIt) {
  GestureFixture g;
  const Entity a = g.box(0, 0, 20, 20);
  const Entity b = g.box(50, 0, 20, 20);
  const Entity c = g.box(100, 30, 20, 20);
  // Listed out of creation order on purpose for the check below, where the cache must hold the ids
  // sorted and not as selected.
  g.f.interaction.selection = {c, a, b};
  // The union of the three boxes: the last one reaches from (100, 30) to (120, 50), which sets the
  // far corner. The pivot is therefore (60, 25).
  const core::Rect frame{0, 0, 120, 50};
  const Vec2 pivot{(frame.min_x + frame.max_x) / 2, (frame.min_y + frame.max_y) / 2};
  g.begin(drag_mode::Rotate{}, pivot + Vec2{100, 0});
  g.to(pivot + Vec2{100 * std::cos(pi / 6), 100 * std::sin(pi / 6)}, true);
  // Meanwhile the frame preview turns with the selection.
  const core::preview::SelectionFrame* shown_frame = nullptr;
  // The loop does not stop at a match, so the last selection frame among the preview items is the
  // one compared.
  for (const core::PreviewItem& item : g.f.interaction.preview_items) {
    if (const auto* frame_item = std::get_if<core::preview::SelectionFrame>(&item)) shown_frame = frame_item;
  }
  ASSERT_NE(shown_frame, nullptr);
  EXPECT_NEAR(shown_frame->angle, pi / 6, 1e-5f);
  (void)g.finish();

  const FrameCache* cache = frame_cache(g.f.interaction);
  ASSERT_NE(cache, nullptr);
  std::vector<std::uint64_t> ids{a.to_bits(), b.to_bits(), c.to_bits()};
  // Sorted ids let the cache be compared with a selection whatever its order.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(cache->ids, ids);
  EXPECT_NEAR(cache->rotation, pi / 6, 1e-5f);

  g.begin(drag_mode::Move{}, {60, 25});
  g.to({75.3f, 31.9f});
  (void)g.finish();
  // The pointer is fetched again because the second gesture may have replaced the cache it
  // referred to.
  cache = frame_cache(g.f.interaction);
  ASSERT_NE(cache, nullptr);
  // The boxes keep their turn when moved, so the frame must stay tilted too. A frame rebuilt from
  // nothing would lose the angle of the whole selection.
  EXPECT_NEAR(cache->rotation, pi / 6, 1e-5f);
}

// The frame is 80 by 40 about (140, 120). A pointer 40 below the centre makes the height 20 + 40 =
// 60, so 1.5. One 60 to the right makes the width 40 + 60 = 100, so 1.25, and the 13 across that
// edge is ignored. The left edge pulled to 90 would give 40 - 90 = -50, which is held at a width
// of 1, so 1/80.
TEST(TransformResize, EdgesAndCornersGiveTheirScaleFactors) {
  struct Case {
    const char* name;
    float rotation;
    std::uint8_t handle;
    Vec2 along;  // pointer from the frame centre, in the frame's own axes
    Vec2 scale;
  };
  for (const Case c : {Case{"bottom edge to y0 + 60", 0.0f, 5, {0, 40}, {1.0f, 1.5f}},
                       Case{"right edge of a 30 degree frame", pi / 6, 3, {60, 13}, {1.25f, 1.0f}},
                       Case{"left edge past the right one", 0.0f, 7, {90, 0}, {1.0f / 80, 1.0f}}}) {
    GestureFixture g;
    const Entity rect = g.box(100, 100, 80, 40, c.rotation);
    g.f.interaction.selection = {rect};
    const Vec2 centre{140, 120};
    const float cs = std::cos(c.rotation), sn = std::sin(c.rotation);
    // Turns the offset from the frame's axes into world axes, so one table serves both straight
    // and rotated frames.
    const Vec2 pointer = centre + Vec2{cs * c.along.x - sn * c.along.y, sn * c.along.x + cs * c.along.y};
    // Press and update use the same point and the scale still changes. The size follows where the
    // pointer is, not how far it has moved since the press.
    g.begin(drag_mode::Resize{c.handle}, pointer);
    g.to(pointer);
    const core::Transform shown = g.shown(rect);
    EXPECT_NEAR(shown.scale.x, c.scale.x, 1e-4f) << c.name;
    EXPECT_NEAR(shown.scale.y, c.scale.y, 1e-4f) << c.name;
  }
}

TEST(TransformResize, StickyNotesScaleUniformlyAtACornerUnlessARectangleJoins) {
  for (const bool with_rectangle : {false, true}) {
    GestureFixture g;
    const Entity a = g.typed("note", 0, 0, 50, 50);
    const Entity b = g.typed("note", 60, 0, 50, 50);
    std::vector<Entity> selection{a, b};
    if (with_rectangle) selection.push_back(g.box(0, 60, 110, 40));
    g.f.interaction.selection = selection;
    // The added box reaches down to y = 100, so the corner to grab moves from (110, 50) to (110,
    // 100).
    const float bottom = with_rectangle ? 100.0f : 50.0f;
    g.begin(drag_mode::Resize{4}, {110, bottom});
    g.to({220, bottom * 1.5f});
    const core::Transform shown = g.shown(a);
    // The plain box does not keep proportions, so the axes are free: 220 / 110 = 2 across and 150
    // / 100 = 1.5 down.
    if (with_rectangle) {
      EXPECT_NEAR(shown.scale.x, 2.0f, 1e-4f);
      EXPECT_NEAR(shown.scale.y, 1.5f, 1e-4f);
    } else {
      // (110, 25) projected onto the diagonal (110, 50).
      const float s = (220.0f * 110 + 75.0f * 50) / (110.0f * 110 + 50 * 50);
      EXPECT_NEAR(shown.scale.x, s, 1e-4f);
      EXPECT_NEAR(shown.scale.y, s, 1e-4f);
    }
  }
}

TEST(TransformResize, SelfResizingElementChangesTheWorldAtOnceAndCommitsAgainstItsSnapshot) {
  GestureFixture g;
  const Entity text = g.typed("selfsize", 100, 100, 80, 40);
  g.f.interaction.selection = {text};
  const auto before = g.snapshot();
  g.begin(drag_mode::Resize{7}, {100, 120});
  g.to({60, 120});  // the left edge 40 further out
  // The right edge stays at 180 while the left one goes to 60, so the width is 180 - 60 = 120. It
  // is already in the world before the release.
  EXPECT_EQ(g.f.world.get<core::BoundingBox>(text)->max.x, 120.0f);
  EXPECT_EQ(g.own(text).position, (Vec2{60, 100})) << "its Transform moves at once";
  // The size went into the BoundingBox, so a changed scale would count the resize twice.
  EXPECT_EQ(g.own(text).scale, (Vec2{1, 1}));

  const core::ToolResponse response = g.finish();
  const nlohmann::json& action = commit_action(response);
  // One command for the Transform and one for the bounds. The world already holds the new size at
  // the release, so the old values must come from what was saved at the start of the gesture.
  ASSERT_EQ(action.at("forward").size(), 2u) << action.dump();
  EXPECT_EQ(action["forward"][1]["component"]["type"], "bounds");
  undo(g, response);
  EXPECT_EQ(g.snapshot(), before);
}

TEST(TransformResize, CancelOrToolSwitchMidResizeRestoresTheWorld) {
  for (const bool by_switch : {false, true}) {
    GestureFixture g;
    const Entity text = g.typed("selfsize", 100, 100, 80, 40);
    // A plain box beside the text covers the second path: it is scaled by an override, while the
    // text element writes to the world. Ending the gesture has to undo both.
    const Entity other = g.box(300, 100, 20, 20);
    g.f.interaction.selection = {text, other};
    const auto before = g.snapshot();
    g.begin(drag_mode::Resize{7}, {100, 120});
    g.to({60, 120});
    // Makes sure that the resize really changed the world, as the comparison after the cancel
    // would otherwise prove nothing.
    ASSERT_NE(g.snapshot(), before);
    if (by_switch) {
      // deactivate receives no SelectState and reads the one kept in the interaction, so the
      // running gesture must be stored there first. The result is read from the same place.
      set_select_state(g.f.interaction, g.state);
      auto context = g.f.context();
      g.tool.deactivate(context);
      EXPECT_TRUE(std::holds_alternative<drag_mode::None>(select_state(g.f.interaction)->drag_mode));
    } else {
      g.cancel();
      EXPECT_TRUE(std::holds_alternative<drag_mode::None>(g.state.drag_mode));
    }
    EXPECT_EQ(g.snapshot(), before) << (by_switch ? "tool switch" : "cancel");
    EXPECT_TRUE(g.f.interaction.transform_overrides.empty());
    EXPECT_FALSE(g.f.interaction.dragging);
    EXPECT_EQ(g.plugin->cancels, 1);
  }
}

TEST(TransformResize, ConnectorLabelKeepsItsSizeAndACornerPastTheAnchorShrinksToTheFloor) {
  GestureFixture g;
  const Entity wire = g.typed("wire", 0, 0, 100, 10);
  const Entity label = g.child_of(wire, 40, 0, 20, 8);
  g.f.interaction.selection = {wire};
  g.begin(drag_mode::Resize{4}, {100, 10});
  // The wire doubles from 100 by 10 to 200 by 20. An override of 0.5 on the label makes its world
  // scale 0.5 * 2 = 1, so it keeps its 20 by 8.
  g.to({200, 20});
  EXPECT_EQ(g.f.interaction.transform_override(label)->scale, (Vec2{0.5f, 0.5f}));

  GestureFixture notes;
  const Entity note = notes.typed("note", 0, 0, 50, 50);
  notes.f.interaction.selection = {note};
  notes.begin(drag_mode::Resize{4}, {50, 50});
  // The opposite corner (0, 0) is the anchor and the pointer lies beyond it. Projected on the
  // diagonal the factor would be (-80 - 90) / 100 = -1.7, so it is held at 0.01 and the note
  // neither flips nor vanishes.
  notes.to({-80, -90});
  EXPECT_EQ(notes.shown(note).scale, (Vec2{0.01f, 0.01f}));
}

TEST(TransformRotate, SelectedGroupIsTurnedThroughItsMembersAndLosesItsFrameCache) {
  GestureFixture g;
  const Entity a = g.box(0, 0, 20, 20);
  const Entity b = g.box(50, 0, 20, 20);
  const Entity group = g.f.group_of({a, b});
  g.f.interaction.selection = {group};
  // A cache left from an earlier turn of the group. The gesture works on the members, so the entry
  // for the group's id must be gone once it begins.
  set_frame_cache(g.f.interaction, FrameCache{{group.to_bits()}, {0, 0, 70, 20}, 0.3f});
  g.begin(drag_mode::Rotate{}, {135, 10});
  // This group has no size of its own, so each member gets a start record in place of the group.
  ASSERT_EQ(g.state.drag_start_records.size(), 2u);
  EXPECT_EQ(g.state.drag_start_records[0].entity, a);
  EXPECT_EQ(g.state.drag_start_records[1].entity, b);
  EXPECT_EQ(frame_cache(g.f.interaction), nullptr);
}

// Checks any_locked directly, without starting a gesture. One locked element is enough to refuse
// the whole list, and an empty list is not refused.
TEST(TransformStart, LockedElementsAndGroupsWithLockedMembersRefuseTheGesture) {
  GestureFixture g;
  const Entity plain = g.box(0, 0, 10, 10);
  const Entity locked = g.box(20, 0, 10, 10);
  (void)g.f.world.insert_component(locked, core::Locked{});
  const Entity member = g.box(40, 0, 10, 10);
  (void)g.f.world.insert_component(member, core::Locked{});
  // The group itself carries no Locked component. It is refused only because its members are
  // looked at as well.
  const Entity group = g.f.group_of({member});
  struct Case {
    const char* name;
    std::vector<Entity> entities;
    bool refused;
  };
  for (const Case& c : {Case{"plain", {plain}, false}, Case{"locked", {plain, locked}, true},
                        Case{"locked member", {group}, true}, Case{"none", {}, false}}) {
    EXPECT_EQ(any_locked(g.f.world, c.entities), c.refused) << c.name;
  }
}

TEST(TransformResize, WithoutAStartFrameNothingChanges) {
  GestureFixture g;
  const Entity rect = g.box(100, 100, 80, 40);
  g.f.interaction.selection = {rect};
  g.begin(drag_mode::Resize{3}, {180, 120});
  // Taken away after the press, so the update finds a resize in progress without the frame it
  // needs to work out a scale.
  g.state.start_frame.reset();
  // A snap value planted as if left by an earlier update. It has to be cleared even though the
  // resize itself does nothing.
  g.state.move_snap_x = 2.0f;
  g.to({220, 120});
  EXPECT_FALSE(g.f.interaction.transform_override(rect).has_value());
  EXPECT_FALSE(g.state.move_snap_x.has_value());
}

}  // namespace
}  // namespace quillmere::renderer
