/*
 * Runs the selection commands (delete, lock, group, ungroup, stacking steps, alignment and table
 * cell merge) against a real host and checks the resulting world, the recorded commits and undo. A
 * test opens a board, spawns elements with wire ids, selects them, sends one message through the
 * dispatcher and reads the events the harness recorded. Commits and toolbar events count as
 * delivered after a flush or a frame, so the order of command, flush and check matters. Two small
 * plug-ins supply the stacking component's JSON form and the ways a plug-in can stop a stacking
 * step.
 */
#include <algorithm>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "app/update/update_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
using quillmere::renderer::Host;

// The stacking value as element JSON carries it: {"type": "zinfo", "zIndex": value}.
class ZInfoFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return "zinfo"; }
  // A component without "zIndex" gets 0, and the layer is not read from the JSON: whatever passes
  // through here ends on the normal layer.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity, const json& component) const override {
    (void)world.insert_component(entity, core::ZIndex{component.value("zIndex", 0), core::ZIndex::normal_layer});
    return {};
  }
  core::ComponentResult remove(core::WorldContext&, core::Entity) const override { return {}; }
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity, const json& component) const override {
    // Inserting overwrites the value the entity has, so replacing needs no separate path.
    return create(world, entity, component);
  }
  // An entity without a ZIndex has no such component, which is told apart from a value of 0. The
  // layer is left out, matching what create() reads back.
  std::optional<json> serialize(const core::WorldContext& world, core::Entity entity) const override {
    const auto z = world.get<core::ZIndex>(entity);
    if (!z) return std::nullopt;
    return json{{"type", "zinfo"}, {"zIndex", z->value}};
  }
  std::optional<json> snapshot(const core::WorldContext& world, core::Entity entity) const override {
    return serialize(world, entity);
  }
};

// Plays one of two roles. By default it registers the zinfo factory, so that stacking changes can
// be written as JSON. With `claims` set it registers nothing and takes over stacking steps
// instead. The roles have different kinds, so both can sit on one board.
class ZInfoPlugin final : public core::ElementPlugin {
 public:
  explicit ZInfoPlugin(bool claims = false) : claims_(claims) {}
  std::string_view kind() const override { return claims_ ? "claiming" : "zinfo"; }
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  void register_components(core::ComponentRegistry& components) const override {
    // Left to the non-claiming role, so a board that holds both plug-ins registers the factory
    // once.
    if (!claims_) components.register_factory(std::make_unique<ZInfoFactory>());
  }
  bool take_z_order_step(core::WorldContext&, std::span<const core::Entity>) const override { return claims_; }

 private:
  bool claims_;
};

// Base for the command tests. SetUp makes "b1" the active board but opens none; a test calls
// open() itself, with the plug-ins it needs, before it uses host(), box(), select() or the
// recorder.
class SelectionCommandsTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    state.session.tabs = {OpenTab{}, OpenTab{"b1", "Доска"}};
    state.session.active_tab = 1;
    slots().active_board_id = "b1";
  }

  // Builds a fresh board, gives it a small render target for frame() and registers its host. It
  // may be called repeatedly within a test: the loops below clear the board registry at the end of
  // a round, before the next call here replaces board_ and destroys the old board.
  Host& open(std::vector<std::unique_ptr<core::ElementPlugin>> extra = {}) {
    board_ = std::make_unique<FixtureBoard>("b1", std::move(extra));
    auto texture = board_->harness.device->create_texture(
        {"selection_test_target", {64, 64, 1}, 1, 1, quillmere::gpu::TextureDimension::d2,
         quillmere::gpu::TextureFormat::rgba8unorm,
         quillmere::gpu::TextureUsage::render_attachment | quillmere::gpu::TextureUsage::copy_src});
    // A failed texture or view is not reported here; target_ then keeps the value it had.
    if (texture) {
      if (auto view = (*texture)->create_view()) target_ = *view;
    }
    host_ = &register_board(slots(), *board_);
    // Elements carry wire ids from this session's range, as on a board loaded from the service.
    host_->set_id_ordinal(3);
    return *host_;
  }
  Host& host() { return *host_; }
  kavelo::test::EventRecorder& recorder() { return board_->harness.recorder; }
  // Runs one host update. Group and ungroup edits are committed there and not when the message is
  // handled, so their tests need this call before they look at the commits.
  void frame() { (void)host_->update(target_, 64, 64); }

  core::Entity box(float x, float y, float w, float h) { return wired(kavelo::test::spawn_box(host().world, x, y, w, h)); }
  // Called for its effect: it gives the entity a wire id. Undo and redo can bring an element back
  // as another entity, and the wire id is what the tests then find it by.
  core::Entity wired(core::Entity entity) {
    host().wire_id_for_entity(entity);
    return entity;
  }
  void select(std::vector<core::Entity> entities) {
    host().select_entities(entities);
    // Selecting produces events of its own. They are delivered first and then cleared, so what the
    // recorder holds later comes from the command under test. Clearing without the flush would let
    // them arrive late and be counted.
    host().flush_events();
    recorder().clear();
  }
  // Flattens the actions of all world_commit events into one list. Its size therefore counts
  // actions, while commit_events() counts the events that carried them.
  std::vector<json> commits() const {
    std::vector<json> actions;
    for (const auto& event : board_->harness.recorder.named("world_commit")) {
      for (const auto& action : (*event.payload)["actions"]) actions.push_back(action);
    }
    return actions;
  }
  // The "type" of each forward command of every committed action, in order.
  std::vector<std::string> forward_kinds() const {
    std::vector<std::string> kinds;
    for (const json& action : commits()) {
      for (const json& command : action["forward"]) kinds.push_back(command["type"].get<std::string>());
    }
    return kinds;
  }
  std::size_t group_count() {
    std::size_t count = 0;
    for (auto [entity, group] : host().world.query<const core::Group>()) {
      (void)entity, (void)group;
      ++count;
    }
    return count;
  }
  // Whether a selection event with that reason ("toolbar_show", "toolbar_hide") was delivered.
  bool saw(std::string_view reason) const {
    for (const auto& event : board_->harness.recorder.named("selection")) {
      // Events without a payload are skipped, and a payload without a reason compares as an empty
      // string instead of throwing.
      if (event.payload && event.payload->value("reason", std::string()) == reason) return true;
    }
    return false;
  }
  std::size_t commit_events() const { return board_->harness.recorder.named("world_commit").size(); }
  bool has(core::Entity entity) const { return host_->world.world.contains(entity); }
  template <typename T>
  bool carries(core::Entity entity) const {
    return host_->world.world.has<T>(entity);
  }

  std::unique_ptr<FixtureBoard> board_;
  // Points to the host of board_, so it is null until open() and changes with each new board.
  Host* host_ = nullptr;
  std::shared_ptr<quillmere::gpu::TextureView> target_;
};

// ---- Delete, lock, group, ungroup ----

TEST_F(SelectionCommandsTest, DeleteWithoutABoardStillClearsTheSelectionAndTheLinkEditor) {
  // With no active board there is nothing to despawn, yet the panel must not go on showing a
  // selection or a link editor for it.
  slots().active_board_id.reset();
  state.panel.selection = std::vector<SelectionItem>{SelectionItem{7, "shape", {}, false, json::object()}};
  state.panel.link_editor_open = true;
  EXPECT_TRUE(send<msg::DeleteSelection>().is_none());
  EXPECT_EQ(state.panel.selection, std::nullopt);
  EXPECT_FALSE(state.panel.link_editor_open);
}

TEST_F(SelectionCommandsTest, DeleteDespawnsTheHostSelectionAsOneCommit) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto b = box(50, 0, 10, 10);
  const auto kept = box(100, 0, 10, 10);
  select({a, b});
  // The panel's list is deliberately empty while the host has two elements selected. Both must
  // still go, which shows that the delete follows the host's selection and not the panel's copy.
  state.panel.selection = std::vector<SelectionItem>{};
  send<msg::DeleteSelection>();
  EXPECT_FALSE(has(a));
  EXPECT_FALSE(has(b));
  EXPECT_TRUE(has(kept));
  ASSERT_EQ(commit_events(), 1u);
  EXPECT_EQ(forward_kinds(), (std::vector<std::string>{"despawn", "despawn"}));
  EXPECT_EQ(state.panel.selection, std::nullopt);
}

TEST_F(SelectionCommandsTest, LockingSendsAddComponentEvenWhenAlreadyLocked) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto b = box(50, 0, 10, 10);
  (void)host().world.insert_component(a, core::Locked{});
  // One element is already locked and the other is not, yet both get an add_component command.
  // Skipping the locked one would shorten the recorded edit.
  select({a, b});
  send<msg::SetSelectionLocked>(true);
  EXPECT_EQ(forward_kinds(), (std::vector<std::string>{"add_component", "add_component"}));
  EXPECT_TRUE(carries<core::Locked>(a));
  EXPECT_TRUE(carries<core::Locked>(b));

  recorder().clear();
  // The second unlock finds nothing to remove and is recorded all the same, hence four commands
  // for two elements.
  send<msg::SetSelectionLocked>(false);
  send<msg::SetSelectionLocked>(false);
  EXPECT_EQ(forward_kinds(), (std::vector<std::string>{"remove_component", "remove_component", "remove_component",
                                                       "remove_component"}));
  EXPECT_FALSE(carries<core::Locked>(a));
}

TEST_F(SelectionCommandsTest, GroupingIsRefusedForALockedParentedOrMemberCandidate) {
  // `prepare` makes the first element unfit for grouping. Its last argument is a third, unselected
  // box that the "parented" case uses as the parent. The other selected element stays fit, so the
  // refusal must come from the blocker alone.
  struct Case {
    const char* name;
    std::function<void(Host&, core::Entity blocker, core::Entity other)> prepare;
  };
  const std::vector<Case> cases{
      {"locked", [](Host& h, core::Entity e, core::Entity) { (void)h.world.insert_component(e, core::Locked{}); }},
      {"parented", [](Host& h, core::Entity e, core::Entity other) {
         (void)h.world.insert_component(e, core::Parent{other});
       }},
      {"member of an unselected group", [](Host& h, core::Entity e, core::Entity) {
         // The group is built by hand and never selected. Its member can't be taken into a new
         // group, since it would then belong to two.
         const auto group = h.world.spawn();
         (void)h.world.insert_component(group, core::Group{});
         (void)h.world.insert_component(group, core::GroupMembers{{e}});
         (void)h.world.insert_component(e, core::GroupMember{group});
       }},
  };
  for (const Case& c : cases) {
    open();
    const auto blocker = box(0, 0, 10, 10);
    const auto other = box(50, 0, 10, 10);
    const auto parent = box(200, 0, 10, 10);
    c.prepare(host(), blocker, parent);
    select({blocker, other});
    // Counted after prepare(), because the last case adds a group of its own.
    const auto groups_before = group_count();
    send<msg::GroupSelection>();
    // A grouping is committed on the next frame. Without this call the check for no commits would
    // pass even if the elements had been grouped.
    frame();
    EXPECT_EQ(group_count(), groups_before) << c.name;
    EXPECT_TRUE(commits().empty()) << c.name;
    EXPECT_FALSE(carries<core::GroupMember>(other)) << c.name;
    slots().board_registry.clear();
  }
}

TEST_F(SelectionCommandsTest, GroupThenUndoAndRedo) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto b = box(50, 20, 10, 10);
  // Selected in reverse on purpose: the members are expected in ascending entity order, whatever
  // the order of selection.
  select({b, a});
  send<msg::GroupSelection>();
  const auto selection = host().selected_entities();
  ASSERT_EQ(selection.size(), 1u);
  const core::Entity group = selection.front();
  EXPECT_TRUE(carries<core::Group>(group));
  EXPECT_EQ(host().world.get<core::GroupMembers>(group)->members,
            (std::vector<core::Entity>{std::min(a, b), std::max(a, b)}));
  EXPECT_EQ(host().world.get<core::GroupMember>(a)->group, group);
  {
    const auto bounds = host().world.get<core::BoundingBox>(group);
    ASSERT_TRUE(bounds);
    // The boxes span 0..10 and 50..60 across, so the group's bounds must be 60 wide.
    EXPECT_EQ(bounds->max.x - bounds->min.x, 60.0f);
  }

  frame();
  ASSERT_EQ(commits().size(), 1u) << "committed on the next frame";
  EXPECT_EQ(forward_kinds(), (std::vector<std::string>{"spawn", "add_component", "add_component"}));
  EXPECT_TRUE(saw("toolbar_show"));

  // Read while the group exists. Undo despawns it and redo may restore it under a different
  // entity, so from here on it is found by its wire id and the members are compared with the
  // entity found.
  const std::uint64_t group_wire_id = host().world.wire_id(group);
  ASSERT_TRUE(host().undo());
  EXPECT_FALSE(has(group));
  EXPECT_TRUE(has(a)) << "undoing the group keeps its members";
  EXPECT_TRUE(has(b));
  EXPECT_FALSE(carries<core::GroupMember>(a));
  EXPECT_FALSE(carries<core::GroupMember>(b));
  ASSERT_TRUE(host().redo());
  const auto again = host().resolve_entity_id(group_wire_id);
  ASSERT_TRUE(again) << "the group is back under its wire id";
  EXPECT_TRUE(carries<core::Group>(*again));
  ASSERT_TRUE(carries<core::GroupMember>(a));
  EXPECT_EQ(host().world.get<core::GroupMember>(a)->group, *again);
  EXPECT_EQ(host().world.get<core::GroupMember>(b)->group, *again);
}

TEST_F(SelectionCommandsTest, GroupingWithAGroupSelectedRecordsItsDissolutionAndUndoBringsItBack) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto b = box(20, 0, 10, 10);
  const auto c = box(40, 0, 10, 10);
  select({a, b});
  send<msg::GroupSelection>();
  const core::Entity old_group = host().selected_entities().front();
  frame();
  recorder().clear();

  // The selection mixes a group with a loose element. The new group takes the old one's members
  // directly, giving three members and no nested group, and the emptied old group is despawned.
  select({old_group, c});
  send<msg::GroupSelection>();
  const core::Entity new_group = host().selected_entities().front();
  EXPECT_FALSE(has(old_group));
  EXPECT_EQ(host().world.get<core::GroupMembers>(new_group)->members.size(), 3u);
  // Both the new group and the end of the old one must land in a single action, since one undo has
  // to reverse them together.
  frame();
  ASSERT_EQ(commits().size(), 1u);
  const auto kinds = forward_kinds();
  EXPECT_EQ(kinds.front(), "spawn");
  EXPECT_EQ(kinds.back(), "despawn") << "the old group's removal is part of the edit";

  // Asked for after the old group has been despawned; the world still knows the wire id of the
  // removed entity, and undo brings the group back under it.
  const std::uint64_t old_wire_id = host().world.wire_id(old_group);
  ASSERT_TRUE(host().undo());
  EXPECT_FALSE(has(new_group));
  EXPECT_TRUE(has(a) && has(b) && has(c));
  const auto restored = host().resolve_entity_id(old_wire_id);
  ASSERT_TRUE(restored) << "the old group is back under its wire id";
  EXPECT_EQ(host().world.get<core::GroupMembers>(*restored)->members, (std::vector<core::Entity>{a, b}));
  EXPECT_EQ(host().world.get<core::GroupMember>(a)->group, *restored);
  EXPECT_EQ(host().world.get<core::GroupMember>(b)->group, *restored);
  EXPECT_FALSE(carries<core::GroupMember>(c));
}

TEST_F(SelectionCommandsTest, ARefusedGroupingLeavesASelectedGroupAlone) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto b = box(20, 0, 10, 10);
  const auto locked = box(40, 0, 10, 10);
  select({a, b});
  send<msg::GroupSelection>();
  const core::Entity group = host().selected_entities().front();
  frame();
  recorder().clear();
  (void)host().world.insert_component(locked, core::Locked{});

  // The locked element makes the whole grouping fail. The candidates have to be checked before the
  // selected group is dissolved, or the refusal would leave its members loose.
  select({group, locked});
  send<msg::GroupSelection>();
  frame();
  EXPECT_TRUE(has(group));
  EXPECT_EQ(host().world.get<core::GroupMember>(a)->group, group);
  EXPECT_TRUE(commits().empty());
}

TEST_F(SelectionCommandsTest, UngroupKeepsALockedGroupSelectedAndDissolvesTheOthers) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto b = box(20, 0, 10, 10);
  const auto c = box(40, 0, 10, 10);
  const auto d = box(60, 0, 10, 10);
  select({a, b});
  send<msg::GroupSelection>();
  const core::Entity open_group = host().selected_entities().front();
  select({c, d});
  send<msg::GroupSelection>();
  const core::Entity locked_group = host().selected_entities().front();
  (void)host().world.insert_component(locked_group, core::Locked{});
  // Commits the two groupings and drops their events, so that the single action counted below
  // belongs to the ungrouping.
  frame();
  recorder().clear();

  select({locked_group, open_group});
  send<msg::UngroupSelection>();
  EXPECT_FALSE(has(open_group));
  EXPECT_TRUE(has(locked_group));
  // The members of the dissolved group take its place in the selection beside the locked group.
  // The list is sorted because selected_entities() is compared in ascending entity order.
  std::vector<core::Entity> expected{a, b, locked_group};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(host().selected_entities(), expected);
  frame();
  ASSERT_EQ(commits().size(), 1u);
  EXPECT_EQ(forward_kinds(), (std::vector<std::string>{"remove_component", "remove_component", "remove_component",
                                                       "despawn"}));
  const std::uint64_t open_wire_id = host().world.wire_id(open_group);
  ASSERT_TRUE(host().undo());
  const auto restored = host().resolve_entity_id(open_wire_id);
  ASSERT_TRUE(restored);
  EXPECT_EQ(host().world.get<core::GroupMember>(a)->group, *restored);
}

TEST_F(SelectionCommandsTest, UngroupWithoutAGroupRecordsNothingButShowsTheToolbar) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto b = box(20, 0, 10, 10);
  // One element is named twice and the order is reversed. Afterwards the selection holds each
  // element once in ascending order, and the toolbar comes back although nothing was edited.
  select({b, a, b});
  send<msg::UngroupSelection>();
  frame();
  EXPECT_TRUE(commits().empty());
  EXPECT_TRUE(saw("toolbar_show"));
  EXPECT_EQ(host().selected_entities(), (std::vector<core::Entity>{std::min(a, b), std::max(a, b)}));
}

// ---- Z-order ----

class ZOrderTest : public SelectionCommandsTest {
 protected:
  // Opens the board with the zinfo factory in place, so that the commits can carry a stacking
  // change as JSON in both directions.
  void SetUp() override {
    SelectionCommandsTest::SetUp();
    std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
    plugins.push_back(std::make_unique<ZInfoPlugin>());
    open(std::move(plugins));
  }
  // The boxes are 10 wide and share one row, so two of them overlap when their x values differ by
  // less than 10. A test controls overlap through x alone.
  core::Entity stacked(float x, std::int32_t z, std::uint8_t layer = core::ZIndex::normal_layer) {
    const auto entity = box(x, 0, 10, 10);
    (void)host().world.insert_component(entity, core::ZIndex{z, layer});
    return entity;
  }
  std::int32_t z(core::Entity entity) { return host().world.get<core::ZIndex>(entity)->value; }
};

TEST_F(ZOrderTest, NothingOverlappingAboveMeansNoMove) {
  const auto mover = stacked(0, 1);
  // Higher in the stack, but at 500 it doesn't touch the mover at 0..10, so there is nothing to
  // step past.
  const auto far_away = stacked(500, 5);
  select({mover});
  send<msg::ZOrderStep>(1);
  host().flush_events();
  EXPECT_EQ(z(mover), 1);
  EXPECT_EQ(z(far_away), 5);
  EXPECT_TRUE(commits().empty());
  EXPECT_TRUE(saw("toolbar_show")) << "shown also when nothing moved";
}

TEST_F(ZOrderTest, StepsPastTheNearestOverlappingElementEvenOntoARepeatedValue) {
  const auto mover = stacked(0, 1);
  // The boxes at 5 and 8 both overlap the mover. The step looks at the nearest value above, which
  // is 7, and lands on 7 + 1 = 8 even though another element already has that value; no other
  // element is renumbered to make room.
  const auto seven = stacked(5, 7);
  const auto eight = stacked(8, 8);
  (void)eight;
  select({mover});
  send<msg::ZOrderStep>(1);
  // Delivers the commit event; without the flush the recorder would still be empty at the count
  // below.
  host().flush_events();
  EXPECT_EQ(z(mover), 8) << "one past the 7 it passed";
  EXPECT_EQ(z(seven), 7);
  ASSERT_EQ(commits().size(), 1u);
  const json action = commits().front();
  EXPECT_EQ(action["forward"][0]["component"], (json{{"type", "zinfo"}, {"zIndex", 8}}));
  EXPECT_EQ(action["inverse"][0]["component"], (json{{"type", "zinfo"}, {"zIndex", 1}}));

  // The nearest element below the mover's 8 is the 7, so stepping down gives 7 - 1 = 6 and not the
  // original 1. A step up and a step down are not inverse to each other; undo is.
  send<msg::ZOrderStep>(-1);
  EXPECT_EQ(z(mover), 6) << "back below the 7 again";
}

TEST_F(ZOrderTest, LockedKeepTheirValueAndOtherLayersAreIgnored) {
  const auto locked = stacked(0, 1);
  (void)host().world.insert_component(locked, core::Locked{});
  const auto mover = stacked(2, 2);
  const auto overlay = stacked(4, 50, core::ZIndex::overlay_layer);
  const auto back = stacked(4, 40, core::ZIndex::back_layer);
  const auto obstacle = stacked(6, 3);
  // The overlay and back elements are selected too and overlap the mover, yet they neither move
  // nor serve as something to pass. The unselected 3 is the mover's nearest obstacle, so it goes
  // from 2 to 4.
  select({locked, mover, overlay, back});
  send<msg::ZOrderStep>(1);
  EXPECT_EQ(z(locked), 1);
  EXPECT_EQ(z(mover), 4) << "passes the normal-layer 3, not the overlay's 50";
  EXPECT_EQ(z(overlay), 50);
  EXPECT_EQ(z(back), 40);
  EXPECT_EQ(z(obstacle), 3);
}

TEST_F(ZOrderTest, TwoSelectedStackedElementsKeepTheirOrder) {
  const auto lower = stacked(0, 1);
  const auto upper = stacked(0, 2);
  const auto above = stacked(0, 3);
  (void)above;
  // Selected elements are no obstacles to each other. Both step past the 3 and get 4; the tie is
  // then settled by entity order, and the last check makes sure the lower one has the smaller id.
  select({lower, upper});
  send<msg::ZOrderStep>(1);
  EXPECT_EQ(z(upper), 4);
  EXPECT_EQ(z(lower), 4) << "passes the same unselected element; ties go by id";
  EXPECT_LT(lower, upper);
}

TEST_F(SelectionCommandsTest, AClaimingPluginSuppressesTheWholeStep) {
  std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
  // The ordinary plug-in is present as well, so the step would work but for the claim: the mover
  // at 1 would pass the 5 and become 6.
  plugins.push_back(std::make_unique<ZInfoPlugin>(true));
  plugins.push_back(std::make_unique<ZInfoPlugin>());
  open(std::move(plugins));
  const auto mover = box(0, 0, 10, 10);
  (void)host().world.insert_component(mover, core::ZIndex{1, core::ZIndex::normal_layer});
  const auto above = box(0, 0, 10, 10);
  (void)host().world.insert_component(above, core::ZIndex{5, core::ZIndex::normal_layer});
  select({mover});
  send<msg::ZOrderStep>(1);
  host().flush_events();
  EXPECT_EQ(host().world.get<core::ZIndex>(mover)->value, 1);
  // Not even the toolbar event is sent, in contrast to a step that merely finds nothing to pass.
  EXPECT_TRUE(recorder().names().empty());
}

// A plug-in that arranges some elements (as auto-layout containers are kept under their layer) vetoes the
// step for any selection holding one of them; the plug-in's own answer is tested with the plug-in.
class ArrangingPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "arranging"; }
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  bool manages_any(const core::WorldContext&, std::span<const core::Entity> entities) const override {
    // One arranged element among the given ones is enough for a yes.
    return std::ranges::any_of(entities, [&](core::Entity e) { return std::ranges::find(arranged, e) != arranged.end(); });
  }
  std::vector<core::Entity> arranged;
};

TEST_F(SelectionCommandsTest, ASelectionWithAnArrangedElementIsNeverRestacked) {
  std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
  auto arranging = std::make_unique<ArrangingPlugin>();
  // The plug-in is moved into the board next, but the object stays where it is, so this pointer
  // can still fill `arranged` once the elements exist.
  ArrangingPlugin* veto = arranging.get();
  plugins.push_back(std::move(arranging));
  plugins.push_back(std::make_unique<ZInfoPlugin>());
  open(std::move(plugins));
  const auto stacked = [&](std::int32_t z) {
    const auto entity = box(0, 0, 10, 10);
    (void)host().world.insert_component(entity, core::ZIndex{z, core::ZIndex::normal_layer});
    return entity;
  };
  const auto container = stacked(-1000000);
  veto->arranged.push_back(container);
  const auto member = stacked(1);
  const auto above = stacked(5);

  // The member alone could step past the 5. Selected together with the container it must stay at
  // 1, because the veto covers the whole selection and not just the arranged element.
  select({container, member});
  send<msg::ZOrderStep>(1);
  host().flush_events();
  EXPECT_EQ(host().world.get<core::ZIndex>(container)->value, -1000000);
  EXPECT_EQ(host().world.get<core::ZIndex>(member)->value, 1);
  EXPECT_TRUE(commits().empty());

  select({member});
  send<msg::ZOrderStep>(1);
  EXPECT_EQ(host().world.get<core::ZIndex>(member)->value, 6) << "without the arranged element it steps past the 5";
  EXPECT_EQ(host().world.get<core::ZIndex>(above)->value, 5);
}

// ---- Alignment and distribution ----

TEST_F(SelectionCommandsTest, LeftAlignWithinAHundredthRecordsNoEdit) {
  open();
  const auto a = box(10.0f, 0, 10, 10);
  // The left edges differ by 0.005, which is less than the hundredth an element must move by. The
  // command then counts as no edit, and no event of any sort is recorded.
  const auto b = box(10.005f, 40, 10, 10);
  select({a, b});
  send<msg::AlignSelection>(std::string("left"));
  EXPECT_TRUE(recorder().names().empty());
}

TEST_F(SelectionCommandsTest, AlignMovesByTheUnionAndUndoes) {
  struct Case {
    const char* mode;
    float ax, ay, bx, by;  // expected positions of a and b
  };
  // a: 0..10 × 0..10; b: 40..60 × 30..50.
  const std::vector<Case> cases{{"left", 0, 0, 0, 30},    {"right", 50, 0, 40, 30},     {"top", 0, 0, 40, 0},
                                {"bottom", 0, 40, 40, 30}, {"center-h", 25, 0, 20, 30}, {"center-v", 0, 20, 40, 15}};
  // The union of the two boxes is 0..60 across and 0..50 down. "right" puts the first at 60 - 10 =
  // 50, "bottom" at 50 - 10 = 40. "center-h" centres both on 30, giving 30 - 5 = 25 and 30 - 10 =
  // 20; "center-v" centres them on 25, giving 20 and 15.
  for (const Case& c : cases) {
    open();
    const auto a = box(0, 0, 10, 10);
    const auto b = box(40, 30, 20, 20);
    select({a, b});
    send<msg::AlignSelection>(std::string(c.mode));
    const auto pa = host().world.get<core::Transform>(a)->position;
    const auto pb = host().world.get<core::Transform>(b)->position;
    EXPECT_FLOAT_EQ(pa.x, c.ax) << c.mode;
    EXPECT_FLOAT_EQ(pa.y, c.ay) << c.mode;
    EXPECT_FLOAT_EQ(pb.x, c.bx) << c.mode;
    EXPECT_FLOAT_EQ(pb.y, c.by) << c.mode;
    // One action covers the whole command, also in the modes where one of the boxes already lies
    // on the edge and doesn't move.
    ASSERT_EQ(commits().size(), 1u) << c.mode;
    ASSERT_TRUE(host().undo()) << c.mode;
    EXPECT_FLOAT_EQ(host().world.get<core::Transform>(a)->position.x, 0.0f) << c.mode;
    EXPECT_FLOAT_EQ(host().world.get<core::Transform>(b)->position.y, 30.0f) << c.mode;
    slots().board_registry.clear();
  }
}

TEST_F(SelectionCommandsTest, LockedElementsStayOutOfTheAlignment) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto locked = box(100, 0, 10, 10);
  (void)host().world.insert_component(locked, core::Locked{});
  // If the locked box counted towards the union, the other would move to 110 - 10 = 100. Left out,
  // it leaves a single element that has nothing to align with.
  select({a, locked});
  send<msg::AlignSelection>(std::string("right"));
  EXPECT_FLOAT_EQ(host().world.get<core::Transform>(a)->position.x, 0.0f);
  EXPECT_TRUE(recorder().names().empty());
}

TEST_F(SelectionCommandsTest, RotatedElementsAlignByTheirAxisAlignedBounds) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto turned = box(50, 0, 20, 10);  // centre (60, 5); turned a quarter: 55..65 across
  host().world.get_mut<core::Transform>(turned)->rotation = 1.5707964f;
  select({a, turned});
  send<msg::AlignSelection>(std::string("left"));
  // The position is that of the unrotated box. Its visible left edge must go from 55 to 0, a shift
  // of -55, which takes the position from 50 to -5. Aligning by the unrotated edge would give 0.
  EXPECT_NEAR(host().world.get<core::Transform>(turned)->position.x, -5.0f, 1e-3);
}

TEST_F(SelectionCommandsTest, DistributeHorizontally) {
  open();
  const auto left = box(0, 0, 20, 10);
  const auto middle = box(30, 0, 20, 10);
  const auto right = box(100, 0, 20, 10);
  // Selected from right to left to show that position decides the order. The boxes fill 60 of the
  // span 0..120, leaving two gaps of 30, so the middle one starts at 20 + 30 = 50 while the outer
  // two stay.
  select({right, middle, left});
  send<msg::AlignSelection>(std::string("distribute-h"));
  EXPECT_FLOAT_EQ(host().world.get<core::Transform>(middle)->position.x, 50.0f);
  EXPECT_FLOAT_EQ(host().world.get<core::Transform>(left)->position.x, 0.0f);
  EXPECT_FLOAT_EQ(host().world.get<core::Transform>(right)->position.x, 100.0f);

  recorder().clear();
  select({left, right});
  send<msg::AlignSelection>(std::string("distribute-h"));
  EXPECT_TRUE(recorder().names().empty()) << "two items are not distributed";
}

TEST_F(SelectionCommandsTest, EqualCentresKeepSelectionOrderInTheDistribution) {
  open();
  const auto first = box(0, 0, 10, 10);
  const auto second = box(45, 0, 10, 10);  // centre 50
  const auto third = box(45, 20, 10, 10);  // centre 50 too
  const auto last = box(90, 0, 10, 10);
  // `third` was spawned after `second` but is selected before it, so the result tells selection
  // order apart from entity order when the centres tie.
  select({first, third, second, last});
  send<msg::AlignSelection>(std::string("distribute-h"));
  // 4 items of 10 over 0..100: gaps of 20; third (selected before second) takes the slot at 30.
  EXPECT_FLOAT_EQ(host().world.get<core::Transform>(third)->position.x, 30.0f);
  EXPECT_FLOAT_EQ(host().world.get<core::Transform>(second)->position.x, 60.0f);
}

TEST_F(SelectionCommandsTest, AnUnknownAlignModeDoesNothing) {
  open();
  const auto a = box(0, 0, 10, 10);
  const auto b = box(40, 30, 20, 20);
  select({a, b});
  // An unknown mode must not fall through to some default alignment: these boxes are offset on
  // both axes, so any of the other modes would move at least one.
  send<msg::AlignSelection>(std::string("diagonal"));
  EXPECT_TRUE(recorder().names().empty());
}

// ---- Table cell merge ----

class TableMergeTest : public SelectionCommandsTest {
 protected:
  void SetUp() override {
    SelectionCommandsTest::SetUp();
    open();
    // The table is a group with its own type, and it has a wire id so that commits and undo can
    // refer to it. It gets its member list from cell() and its size from grid().
    table_ = wired(host().world.spawn());
    (void)host().world.insert_component(table_, core::Group{});
    (void)host().world.insert_component(table_, core::Transform{});
    (void)host().world.insert_component(table_, core::EntityType{"table"});
  }
  void grid(std::uint64_t rows, std::uint64_t cols) {
    put_component(host(), table_, json{{"type", "table.meta"}, {"rows", rows}, {"cols", cols}});
  }
  // A cell at its grid slot on tracks of `track_w` × `track_h`, with its span.
  core::Entity cell(std::uint64_t row, std::uint64_t col, float track_w = 100, float track_h = 50,
                    std::uint64_t row_span = 1, std::uint64_t col_span = 1) {
    // A cell is 1.5 larger than its tracks, so neighbours overlap by that much: on tracks of 100
    // the first spans 0..101.5 and the second 100..201.5. The transform holds the cell's centre,
    // 50.75 for the first, and the bounds are laid symmetrically around it.
    const float w = track_w * static_cast<float>(col_span) + 1.5f;
    const float h = track_h * static_cast<float>(row_span) + 1.5f;
    const auto entity = wired(host().world.spawn());
    (void)host().world.insert_component(
        entity, core::Transform{{0.75f + track_w * static_cast<float>(col) + (w - 1.5f) / 2.0f,
                                 0.75f + track_h * static_cast<float>(row) + (h - 1.5f) / 2.0f},
                                {1.0f, 1.0f}, 0.0f, 0.0f});
    (void)host().world.insert_component(entity, core::BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
    (void)host().world.insert_component(entity, core::EntityType{"table-cell"});
    (void)host().world.insert_component(entity, core::GroupMember{table_});
    (void)host().world.insert_component(entity, core::text::TextBoxContent{});
    put_component(host(), entity, json{{"type", "table.cell"}, {"row", row}, {"col", col}});
    // A plain cell carries no span component at all; its absence stands for one row and one
    // column.
    if (row_span > 1 || col_span > 1) {
      put_component(host(), entity, json{{"type", "table.cell.span"}, {"rowSpan", row_span}, {"colSpan", col_span}});
    }
    // The table's member list is written again with every cell, so it is complete after the last
    // call and the cells keep the order in which they were made.
    members_.push_back(entity);
    (void)host().world.insert_component(table_, core::GroupMembers{members_});
    return entity;
  }
  void merge(std::vector<core::Entity> cells) {
    std::vector<SelectionItem> items;
    for (const auto entity : cells) items.push_back(SelectionItem{entity.to_bits(), "table-cell", {}, false, json::object()});
    // The merge takes its cells from the panel's selection records, so these are set directly and
    // the host's own selection is left alone.
    state.panel.selection = items;
    send<msg::MergeTableCells>();
    host().flush_events();
  }
  // Gives a JSON null for a cell without a span, which the tests read as "not merged".
  json span_of(core::Entity entity) {
    return host().component_registry->serialize_component(host().world, entity, "table.cell.span").value_or(json());
  }

  core::Entity table_;
  std::vector<core::Entity> members_;
};

TEST_F(TableMergeTest, TwoCellsSideBySideBecomeOneWithColSpanTwo) {
  grid(2, 3);
  std::vector<std::vector<core::Entity>> cells(2);
  for (std::uint64_t r = 0; r < 2; ++r) {
    for (std::uint64_t c = 0; c < 3; ++c) cells[r].push_back(cell(r, c));
  }
  // The right cell is named first, but the top left one must survive as the anchor. It covers two
  // tracks: 2 * 100 + 1.5 = 201.5 wide, centred at 0.75 + 100 = 100.75. Five of the six cells
  // remain in the table.
  merge({cells[0][1], cells[0][0]});
  const auto anchor = cells[0][0];
  EXPECT_FALSE(has(cells[0][1]));
  EXPECT_EQ(span_of(anchor), (json{{"type", "table.cell.span"}, {"rowSpan", 1}, {"colSpan", 2}}));
  const auto transform = host().world.get<core::Transform>(anchor);
  EXPECT_FLOAT_EQ(transform->position.x, 100.75f);
  EXPECT_FLOAT_EQ(transform->position.y, 25.75f);
  const auto bounds = host().world.get<core::BoundingBox>(anchor);
  EXPECT_FLOAT_EQ(bounds->max.x - bounds->min.x, 201.5f);
  EXPECT_EQ(host().world.get<core::GroupMembers>(table_)->members.size(), 5u);
  EXPECT_EQ(host().selected_entities(), (std::vector<core::Entity>{anchor}));
  EXPECT_EQ(commit_events(), 1u);
}

TEST_F(TableMergeTest, AnLShapeOrAGapIsRefused) {
  grid(2, 3);
  std::vector<std::vector<core::Entity>> cells(2);
  for (std::uint64_t r = 0; r < 2; ++r) {
    for (std::uint64_t c = 0; c < 3; ++c) cells[r].push_back(cell(r, c));
  }
  // The merged area must be a full rectangle. The L covers three of the four slots in its 2 by 2
  // frame, the pair two of the three in its row, so both are refused and no cell is removed.
  const std::vector<std::vector<core::Entity>> refused{{cells[0][0], cells[0][1], cells[1][0]},
                                                       {cells[0][0], cells[0][2]}};
  for (const auto& selection : refused) {
    merge(selection);
    for (const auto entity : selection) EXPECT_TRUE(has(entity));
    EXPECT_TRUE(span_of(cells[0][0]).is_null());
  }
  EXPECT_TRUE(commits().empty());
}

TEST_F(TableMergeTest, AMergedTwoByTwoAndTheColumnBesideItGiveTwoByThree) {
  grid(2, 3);
  const auto merged = cell(0, 0, 100, 50, 2, 2);
  const auto top = cell(0, 2);
  const auto bottom = cell(1, 2);
  // The slots a cell covers are what counts, not the number of cells: the merged cell fills four
  // and the two beside it one each, together the six of a 2 by 3 rectangle.
  merge({merged, top, bottom});
  EXPECT_EQ(span_of(merged), (json{{"type", "table.cell.span"}, {"rowSpan", 2}, {"colSpan", 3}}));
  EXPECT_FALSE(has(top));
  EXPECT_FALSE(has(bottom));
  const auto bounds = host().world.get<core::BoundingBox>(merged);
  EXPECT_FLOAT_EQ(bounds->max.x - bounds->min.x, 301.5f);
  EXPECT_FLOAT_EQ(bounds->max.y - bounds->min.y, 101.5f);
}

TEST_F(TableMergeTest, TheMergedTextBoxIsAtLeastForty) {
  grid(1, 2);
  // The tracks are only 10 wide and high, so the minimum of 40 per track takes effect: the text
  // gets 2 * 40 = 80 across and 40 down instead of 20 and 10.
  const auto a = cell(0, 0, 10, 10);
  const auto b = cell(0, 1, 10, 10);
  merge({a, b});
  const auto text = host().world.get<core::text::TextBoxContent>(a);
  ASSERT_TRUE(text);
  EXPECT_FLOAT_EQ(text->width, 80.0f) << "two tracks of the minimum 40";
  ASSERT_TRUE(text->height);
  EXPECT_FLOAT_EQ(*text->height, 40.0f);
  (void)b;
}

TEST_F(TableMergeTest, UndoRestoresTheAnchorExactly) {
  grid(1, 2);
  const auto a = cell(0, 0);
  const auto b = cell(0, 1);
  const json anchor_before = *host().entity_components_json(a);
  const std::uint64_t b_wire_id = host().world.wire_id(b);
  // Members are compared by wire id and in order, because the restored cell may come back as a
  // different entity but must return to its old place in the list.
  const auto member_wire_ids = [&] {
    std::vector<std::uint64_t> ids;
    for (const auto member : host().world.get<core::GroupMembers>(table_)->members) ids.push_back(host().world.wire_id(member));
    return ids;
  };
  const auto members_before = member_wire_ids();
  merge({a, b});
  ASSERT_FALSE(has(b));
  // Makes sure the merge did change the anchor; otherwise the comparison after the undo would pass
  // without proving anything.
  ASSERT_NE(*host().entity_components_json(a), anchor_before);
  ASSERT_TRUE(host().undo());
  EXPECT_EQ(*host().entity_components_json(a), anchor_before);
  EXPECT_EQ(member_wire_ids(), members_before);
  EXPECT_TRUE(host().resolve_entity_id(b_wire_id)) << "the removed cell is back";
}

TEST_F(TableMergeTest, CellsOfAnotherTableAreNotMergedAway) {
  grid(1, 2);
  const auto a = cell(0, 0);
  const auto other_table = host().world.spawn();
  (void)host().world.insert_component(other_table, core::Group{});
  // cell() has put this one in the neighbouring slot and in the first table's member list. Just
  // its own membership is then pointed at the other table, and that alone must be enough to refuse
  // the merge.
  const auto foreign = cell(0, 1);
  (void)host().world.insert_component(foreign, core::GroupMember{other_table});
  merge({a, foreign});
  EXPECT_TRUE(has(foreign));
  EXPECT_TRUE(span_of(a).is_null());
}

}  // namespace
}  // namespace kavelo::app::test
