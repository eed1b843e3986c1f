// An element's own handles through the select tool: the search under the pointer, and press, drag, release
// and cancel of one edit on recording behaviour doubles. Every commit is undone with the core's command
// application and must give back each component's JSON of before the press.

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/renderer/tools/element_handles.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::Vec2;

// With this reach the test `hypot(d) > reach_` is false for each finite point, so the double
// offers its handle at whatever distance and the search's own rules alone decide the outcome.
constexpr float everywhere = std::numeric_limits<float>::infinity();

// One handle at the element's position (a connector's end for elements typed "line", whose transform is part
// of their JSON), reached within `reach` world units; every question is logged.
// The edit moves the element to the point (snapped to whole units) and, for an element of fixed screen
// size, trades that marker for another: one component removed and another added.
class HandleDouble final : public core::ElementBehavior {
 public:
  // The log is shared with the fixture and with the other doubles, so one list holds the questions
  // put to elements of different types, in the order they were asked.
  HandleDouble(std::uint32_t handle_id, std::uint32_t flags, float reach, std::shared_ptr<std::vector<Entity>> asked)
      : handle_id_(handle_id), flags_(flags), reach_(reach), asked_(std::move(asked)) {}

  std::optional<core::ElementHandle> handle_at_point(Vec2 point, const core::Transform& transform,
                                                     const core::BoundingBox&, const core::WorldContext&,
                                                     Entity entity, float) const override {
    // The entity is logged before the distance test, so an element that was asked and declined can
    // be told from one that was skipped. The method is const, yet the log can grow because it sits
    // behind a pointer.
    asked_->push_back(entity);
    const Vec2 d = point - transform.position;
    if (std::hypot(d.x, d.y) > reach_) return std::nullopt;
    // The handle reports the element's own position, not the pointer's, so a press slightly off
    // the handle still yields the exact spot.
    return core::ElementHandle{transform.position, handle_id_, flags_};
  }
  // Rounds each axis on its own, halves away from zero: (10.4, 0.3) becomes (10, 0) and (20.6,
  // 0.2) becomes (21, 0). This makes a mapped point easy to tell from the raw pointer.
  Vec2 map_point(std::uint32_t, Vec2 point, const core::WorldContext&, Entity, core::InteractionState&,
                 float) const override {
    return Vec2{std::round(point.x), std::round(point.y)};
  }
  // Offers the element itself as the one follower, on a moved copy of its transform. The world is
  // only read here, so the stored transform keeps its old position while the drag goes on.
  std::optional<std::vector<core::HandleFollower>> kind_list_b(const core::WorldContext& world, Entity entity,
                                                               std::uint32_t, Vec2 point) const override {
    // The result of `get` is dereferenced without a check, so an entity handled by this double
    // must carry a Transform; `apply_handle_edit` relies on the same.
    core::Transform moved = *world.get<core::Transform>(entity);
    moved.position = point;
    return std::vector<core::HandleFollower>{{entity, moved}};
  }
  bool apply_handle_edit(std::uint32_t, Vec2 point, core::WorldContext& world, Entity entity,
                         const core::InteractionState&, float) const override {
    core::Transform transform = *world.get<core::Transform>(entity);
    // Returns before any write when the point equals the current position. The false result stands
    // for "nothing changed", which the test with a 0.4 unit drag depends on: 0.4 rounds to 0, the
    // place where the element already is.
    if (transform.position == point) return false;
    transform.position = point;
    (void)world.insert_component(entity, transform);
    // The swap gives an edit that changes one component, removes another and adds a third, so undo
    // has to handle three kinds of change at once.
    if (world.get<core::FixedScreenSize>(entity)) {
      (void)world.remove_component<core::FixedScreenSize>(entity);
      (void)world.insert_component(entity, core::DisableShapeText{});
    }
    return true;
  }
  // Names the components that `apply_handle_edit` changes, removes or adds. Keep the two in step:
  // if the edit touches a further component, its type belongs in this list too.
  std::vector<std::string> snapshot_component_types() const override {
    return {"transform", "fixed_screen_size", "disable-shape-text"};
  }

 private:
  std::uint32_t handle_id_;
  std::uint32_t flags_;
  float reach_;
  std::shared_ptr<std::vector<Entity>> asked_;
};

// Sets up four element types with one double each. Members with initialisers are built before the
// constructor body runs, so `asked` already points to a list when the doubles receive it.
struct HandleFixture {
  HandleFixture() {
    const auto add = [&](std::string type, std::uint32_t id, std::uint32_t flags, float reach) {
      // Each double goes to the front of the behaviour list, ahead of the entries already there.
      // The lambda copies `type` because it outlives the call to `add`.
      f.behaviors.push_front([type](const core::WorldContext& w, Entity e) { return test::has_type(w, e, type); },
                             std::make_shared<HandleDouble>(id, flags, reach, asked));
    };
    // Only "line" has a limited reach. "label" (9 = 8 | 1) and "border" (4 | 8) carry bit 8, which
    // lets a handle be taken on an unselected element; "line" and "plain" lack it.
    add("line", 0x03000001, 1, 4.0f);
    add("plain", 0x03000002, 1, everywhere);
    add("label", 0xC000, 9, everywhere);
    add("border", 0x01000005, 4 | 8, everywhere);
  }

  // Creates a square box and records it for `snapshot`. Groups made directly through `f.group_of`
  // are not recorded, so a snapshot does not cover them.
  Entity element(std::string type, float x, float y, float size = 2.0f) {
    const Entity e = f.typed_box(std::move(type), x, y, size, size);
    entities.push_back(e);
    return e;
  }

  std::optional<HandleHit> find(Vec2 point) {
    // Emptying the log first makes `was_asked` speak about the latest `find` alone, so a test can
    // search several times.
    asked->clear();
    auto context = f.context();
    return find_handle_at(context, point);
  }

  bool was_asked(Entity e) const { return std::find(asked->begin(), asked->end(), e) != asked->end(); }

  // Gesture steps: the world pointer moves with the screen pointer at zoom 1, screen = world + (100, 100).
  core::ToolResponse press(Vec2 world) {
    f.input.world_position = world;
    auto context = f.context();
    const auto hit = find_handle_at(context, world);
    EXPECT_TRUE(hit.has_value());
    // EXPECT_TRUE records a failure but carries on, and an ASSERT cannot be used in a function
    // that returns a value, so this guard keeps an empty hit from being dereferenced.
    if (!hit) return core::ToolResponse::ignored();
    return press_element_handle(context, state, *hit, world + Vec2{100, 100});
  }
  core::ToolResponse drag(Vec2 world) {
    f.input.world_position = world;
    auto context = f.context();
    // A fresh response for each step means the events returned belong to this drag alone, not to
    // earlier ones in the gesture.
    core::ToolResponse out;
    drag_element_handle(out, context, state, world + Vec2{100, 100});
    return out;
  }
  core::ToolResponse release(Vec2 world) {
    f.input.world_position = world;
    auto context = f.context();
    return release_element_handle(context, state);
  }

  // Keys the serialised components by entity, so two snapshots compare equal only if each recorded
  // element has the same components with the same values.
  std::map<std::uint64_t, std::vector<nlohmann::json>> snapshot() const {
    std::map<std::uint64_t, std::vector<nlohmann::json>> out;
    for (const Entity e : entities) out[e.to_bits()] = f.components.serialize_entity(f.world, e);
    return out;
  }

  test::ToolFixture f;
  SelectState state;
  std::shared_ptr<std::vector<Entity>> asked = std::make_shared<std::vector<Entity>>();
  std::vector<Entity> entities;
};

// Replaces a "selection" event by the reason in its payload, so tests can compare plain lists such
// as "world_commit", "toolbar_show". A payload without a reason gives an empty string.
std::vector<std::string> event_names(const core::ToolResponse& response) {
  std::vector<std::string> names;
  for (const core::UiEvent& event : response.events) {
    names.push_back(event.name == "selection" ? event.payload->value("reason", std::string{}) : event.name);
  }
  return names;
}

// Returns the first action of the first commit, or null if there was none. The pointer leads into
// the response, which must therefore outlive it; do not pass a temporary.
const nlohmann::json* commit_action(const core::ToolResponse& response) {
  for (const core::UiEvent& event : response.events) {
    if (event.name == "world_commit") return &event.payload->at("actions").at(0);
  }
  return nullptr;
}

// Applies the inverse commands in the order they are listed, not reversed. A failed ASSERT leaves
// only this helper, not the calling test, so callers still compare snapshots afterwards.
void undo(HandleFixture& h, const nlohmann::json& action) {
  for (const nlohmann::json& json : action.at("inverse")) {
    auto command = core::world_command_from_json(json);
    ASSERT_TRUE(command.has_value()) << command.error();
    ASSERT_TRUE(core::apply_world_command(h.f.world, h.f.components, *command).has_value()) << json.dump();
  }
}

TEST(FindHandleAt, LoneSelectedElementWinsOverAnUnselectedLabel) {
  HandleFixture h;
  const Entity wire = h.element("line", 0, 0);
  const Entity label = h.element("label", 1, 1);
  (void)h.f.world.insert_component(label, core::ZIndex{100, 2});
  // The label is in reach and stacked higher, so it would win on stacking alone. The single
  // selection is what gives the wire precedence.
  h.f.interaction.selection = {wire};

  const auto hit = h.find({1, 0});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->entity, wire);
  EXPECT_EQ(hit->flags, 1u) << "a lone selected element's handles count whatever their flags";
}

TEST(FindHandleAt, WithTwoSelectedOnlyUnselectedTakeableHandlesCount) {
  HandleFixture h;
  const Entity a = h.element("label", 0, 0);
  const Entity b = h.element("label", 1, 0);
  const Entity plain = h.element("plain", 2, 0);
  const Entity border = h.element("border", 3, 0);
  // With two elements selected, neither one's own handles are offered. Both unselected elements
  // reach the pointer, but only the border has bit 8 (4 | 8 = 12, against 1 for "plain").
  h.f.interaction.selection = {a, b};

  const auto hit = h.find({0, 0});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->entity, border);
  EXPECT_FALSE(h.was_asked(a));
  EXPECT_FALSE(h.was_asked(b));
  EXPECT_TRUE(h.was_asked(plain)) << "asked, but its handle lacks the flag for unselected elements";
}

TEST(FindHandleAt, StackingDecidesBetweenTwoHits) {
  struct Case {
    const char* name;
    std::optional<core::ZIndex> first_z, second_z;
    std::optional<std::uint32_t> first_order, second_order;
    bool second_wins;
  };
  // ZIndex holds the value first and the layer second. In the first row layer 2 beats layer 1
  // although value 0 is below 9; in the second, a missing layer counts as 1 and beats 0. ZOrder is
  // compared only when layer and value tie, and a full tie must not replace the earlier hit.
  const Case cases[] = {
      {"layer before value", core::ZIndex{0, 2}, core::ZIndex{9, 1}, {}, {}, false},
      {"absent layer counts as 1", core::ZIndex{0, 0}, std::nullopt, {}, {}, true},
      {"value on equal layers", core::ZIndex{1, 1}, core::ZIndex{5, 1}, {}, {}, true},
      {"order on equal values", std::nullopt, std::nullopt, 3u, 2u, false},
      {"absent order counts as 0", std::nullopt, std::nullopt, {}, 1u, true},
      {"all equal keeps the first met", core::ZIndex{4, 1}, core::ZIndex{4, 1}, 2u, 2u, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each row keeps components and elements of one case from affecting the
    // next.
    HandleFixture h;
    const Entity first = h.element("label", 0, 0);
    const Entity second = h.element("label", 1, 0);
    if (c.first_z) (void)h.f.world.insert_component(first, *c.first_z);
    if (c.second_z) (void)h.f.world.insert_component(second, *c.second_z);
    if (c.first_order) (void)h.f.world.insert_component(first, core::ZOrder{*c.first_order});
    if (c.second_order) (void)h.f.world.insert_component(second, core::ZOrder{*c.second_order});
    const auto hit = h.find({0, 0});
    ASSERT_TRUE(hit.has_value()) << c.name;
    EXPECT_EQ(hit->entity, c.second_wins ? second : first) << c.name;
  }
}

TEST(FindHandleAt, GroupMembersAreAskedOnlyForSelectedGroups) {
  HandleFixture h;
  const Entity loose = h.element("label", 0, 0);
  const Entity unselected_member = h.element("label", 1, 0);
  (void)h.f.group_of({unselected_member});
  const Entity far_first = h.element("label", 5000, 0);
  const Entity far_second = h.element("label", 5010, 0);
  const Entity group = h.f.group_of({far_first, far_second});
  const Entity other = h.element("plain", 20, 20);
  // The second entry keeps this from being a lone selection. The selected group's members lie
  // thousands of units away, so the distance limit alone would leave both out.
  h.f.interaction.selection = {group, other};

  (void)h.find({0, 0});
  EXPECT_TRUE(h.was_asked(loose));
  EXPECT_FALSE(h.was_asked(unselected_member));
  EXPECT_TRUE(h.was_asked(far_first)) << "a selected group's first member is asked however far";
  EXPECT_FALSE(h.was_asked(far_second));
}

TEST(FindHandleAt, ScanRadiusShrinksWithZoom) {
  HandleFixture h;
  // 2-unit boxes: the centre lies one unit right of and below the position.
  const Entity inside = h.element("label", 123, -1);
  const Entity outside = h.element("label", -127, -1);
  h.f.input.zoom = 4.0f;
  (void)h.find({0, 0});
  EXPECT_TRUE(h.was_asked(inside)) << "124 units away at zoom 4";
  EXPECT_FALSE(h.was_asked(outside)) << "126 units away at zoom 4";

  h.f.input.zoom = 0.001f;  // clamped to 0.01: 50,000 units
  // The centre is at 49,001, within the 50,000 units that the clamped zoom allows.
  const Entity very_far = h.element("label", 49'000, -1);
  (void)h.find({0, 0});
  EXPECT_TRUE(h.was_asked(very_far));
}

TEST(HandleEdit, PressAndReleaseWithinTheThresholdApplyNothing) {
  HandleFixture h;
  const Entity wire = h.element("line", 0, 0);
  h.f.interaction.selection = {wire};
  const auto before = h.snapshot();

  EXPECT_TRUE(h.press({0, 0}).is_handled);
  ASSERT_TRUE(h.state.handle_edit.has_value());
  // The pointer moves 3 and 4.9 pixels along the axes, about 5.7 in a straight line, and that
  // still counts as a click: the edit is armed by the press but no preview appears.
  EXPECT_TRUE(h.drag({3, 4.9f}).events.empty());
  EXPECT_EQ(handle_edit_preview(h.f.interaction), nullptr);
  const core::ToolResponse response = h.release({3, 4.9f});
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.events.empty());
  EXPECT_FALSE(h.state.handle_edit.has_value());
  EXPECT_FALSE(h.state.pressed);
  EXPECT_EQ(h.snapshot(), before);
  EXPECT_EQ(h.f.interaction.cursor.css_name(), "default");
}

TEST(HandleEdit, DragPreviewsTheMappedPointAndReleaseCommitsIt) {
  HandleFixture h;
  const Entity wire = h.element("line", 0, 0);
  (void)h.f.world.insert_component(wire, core::FixedScreenSize{});
  h.f.interaction.selection = {wire};
  const auto before = h.snapshot();

  h.press({0, 0});
  core::ToolResponse step = h.drag({10.4f, 0.3f});
  // The toolbar is hidden once, by the step that crosses the threshold; the next drag step below
  // emits no events.
  EXPECT_EQ(event_names(step), std::vector<std::string>{"toolbar_hide"});
  const HandleEditPreview* preview = handle_edit_preview(h.f.interaction);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->position, (Vec2{10, 0}));
  EXPECT_EQ(h.f.interaction.transform_override(wire)->position, (Vec2{10, 0}));
  EXPECT_EQ(h.f.world.get<core::Transform>(wire)->position, (Vec2{0, 0})) << "the world waits for the release";

  step = h.drag({20.6f, 0.2f});
  EXPECT_TRUE(step.events.empty());
  EXPECT_EQ(h.f.interaction.cursor.css_name(), "move");
  // Sets a leftover snap state by hand so that the check after the release proves it gets cleared.
  h.f.interaction.set_tool_state(kLineSnapState, 1);

  // The release pointer has moved on; the last previewed point is the one applied.
  const core::ToolResponse response = h.release({30.2f, 0});
  EXPECT_EQ(event_names(response), (std::vector<std::string>{"world_commit", "toolbar_show"}));
  // 21 comes from the last drag at 20.6. Mapping the release pointer at 30.2 would have given 30.
  EXPECT_EQ(h.f.world.get<core::Transform>(wire)->position, (Vec2{21, 0}));
  EXPECT_EQ(handle_edit_preview(h.f.interaction), nullptr);
  EXPECT_FALSE(has_tool_state(h.f.interaction, kLineSnapState));
  EXPECT_TRUE(h.f.interaction.transform_overrides.empty());
  EXPECT_TRUE(h.f.world.changes.changed.contains(wire));

  const nlohmann::json* action = commit_action(response);
  ASSERT_NE(action, nullptr);
  const nlohmann::json& inverse = action->at("inverse");
  ASSERT_EQ(inverse.size(), 3u);
  // Undo first takes away the component the edit added, and puts the transform back last.
  EXPECT_EQ(inverse.at(0).value("component_type", std::string{}), "disable-shape-text");
  EXPECT_EQ(inverse.at(2).at("component").at("position"), nlohmann::json::array({0.0, 0.0}));
  undo(h, *action);
  EXPECT_EQ(h.snapshot(), before);
}

TEST(HandleEdit, AnEditThatChangesNothingEmitsNothing) {
  HandleFixture h;
  const Entity wire = h.element("line", 0, 0);
  h.f.interaction.selection = {wire};

  h.press({0, 0});
  // The press stored (100, 100). Moving that start to the origin puts the next drag about 142
  // pixels away, so a preview starts although the mapped point is still (0, 0).
  h.state.press_screen = {0, 0};  // the pointer has travelled far on screen, a fraction of a unit in the world
  (void)h.drag({0.4f, 0.4f});
  ASSERT_NE(handle_edit_preview(h.f.interaction), nullptr);
  // Snap markers shown during the drag, beside another preview.
  h.f.interaction.preview_items.emplace_back(core::preview::Dot{});
  h.f.interaction.preview_items.emplace_back(core::preview::Marquee{});
  const core::ToolResponse response = h.release({0.4f, 0.4f});
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.events.empty());
  EXPECT_EQ(handle_edit_preview(h.f.interaction), nullptr);
  EXPECT_TRUE(h.f.interaction.transform_overrides.empty());
  const auto& left = h.f.interaction.preview_items;
  EXPECT_EQ(std::ranges::count_if(left, [](const core::PreviewItem& i) { return core::preview_tag(i) == 15; }), 0)
      << "the markers go with the drag";
  EXPECT_EQ(std::ranges::count_if(left, [](const core::PreviewItem& i) { return core::preview_tag(i) == 0; }), 1);
}

TEST(HandleEdit, LockedOrHeldElementsRefuseThePress) {
  HandleFixture h;
  const Entity wire = h.element("line", 0, 0);
  (void)h.f.world.insert_component(wire, core::Locked{});
  h.f.interaction.selection = {wire};

  // The search still finds the handle; the refusal comes from the press itself, which reports the
  // event as handled but starts no edit.
  EXPECT_TRUE(h.press({0, 0}).is_handled);
  EXPECT_FALSE(h.state.handle_edit.has_value());
  EXPECT_EQ(h.f.interaction.cursor.css_name(), "default");
}

TEST(HandleEdit, PressOnAnUnselectedElementSelectsItAlone) {
  HandleFixture h;
  const Entity label = h.element("label", 0, 0);
  const Entity other = h.element("plain", 50, 50);
  const Entity another = h.element("plain", 60, 50);
  h.f.interaction.selection = {other, another};

  // The label can be hit because of its bit 8. The press replaces the two-element selection before
  // the edit begins, and the response announces the toolbar for the new one.
  const core::ToolResponse response = h.press({0, 0});
  EXPECT_EQ(event_names(response), std::vector<std::string>{"toolbar_show"});
  EXPECT_EQ(h.f.interaction.selection, std::vector<Entity>{label});
  ASSERT_TRUE(h.state.handle_edit.has_value());
  EXPECT_EQ(h.state.handle_edit->entity, label);
  EXPECT_EQ(h.f.interaction.cursor.css_name(), "move");
}

TEST(HandleEdit, ATableBorderSnapshotsTheTableAndItsMembers) {
  HandleFixture h;
  const Entity cell = h.element("plain", 50, 50);
  const Entity border = h.element("border", 0, 0);
  const Entity table = h.f.group_of({cell, border});
  (void)h.f.world.insert_component(table, core::EntityType{"table"});
  h.f.interaction.selection = {table};

  const core::ToolResponse response = h.press({0, 0});
  EXPECT_TRUE(response.events.empty()) << "the border's table is selected already";
  EXPECT_EQ(h.f.interaction.selection, std::vector<Entity>{table});
  ASSERT_TRUE(h.state.handle_edit.has_value());
  std::vector<Entity> snapshotted;
  for (const auto& [entity, components] : h.state.handle_edit->snapshots) snapshotted.push_back(entity);
  // The pressed border comes first, then its table, then the remaining member. The border is a
  // member too but appears only once.
  EXPECT_EQ(snapshotted, (std::vector<Entity>{border, table, cell}));
}

TEST(HandleEdit, CancelRestoresEverything) {
  HandleFixture h;
  const Entity wire = h.element("line", 0, 0);
  h.f.interaction.selection = {wire};
  const auto before = h.snapshot();

  h.press({0, 0});
  h.drag({15, 0});
  auto context = h.f.context();
  cancel_element_handle(context, h.state);
  EXPECT_FALSE(h.state.handle_edit.has_value());
  EXPECT_EQ(handle_edit_preview(h.f.interaction), nullptr);
  EXPECT_TRUE(h.f.interaction.transform_overrides.empty());
  // The drag to (15, 0) lived only in the preview and the override, so dropping those is enough to
  // bring back the earlier state.
  EXPECT_EQ(h.snapshot(), before);
  EXPECT_EQ(h.f.interaction.cursor.css_name(), "default");
}

TEST(HandleHover, ShowsTheHandleCursorUnlessAFrameHandleWins) {
  HandleFixture h;
  const Entity wire = h.element("line", 0, 0, 40);
  h.element("border", 100, 0);
  const auto hover = [&](Vec2 point) {
    h.f.input.world_position = point;
    // The cursor is reset before each call, so what is read afterwards was set by this hover and
    // not left from the one before.
    h.f.interaction.set_cursor(core::CursorKind::Named::Default);
    auto context = h.f.context();
    return hover_element_handle(context, h.state);
  };

  EXPECT_FALSE(hover({100, 0})) << "no handles are looked for without a selection";

  h.f.interaction.selection = {wire};
  EXPECT_FALSE(hover({0, 0})) << "the frame's corner lies on the connector's end";
  EXPECT_EQ(h.f.interaction.cursor.css_name(), "default");
  // The wire reaches only 4 units and declines here, so the unselected border supplies the handle
  // and its cursor.
  EXPECT_TRUE(hover({100, 0}));
  EXPECT_EQ(h.f.interaction.cursor.css_name(), "ew-resize");
  EXPECT_NE(select_state(h.f.interaction), nullptr);

  (void)h.f.world.insert_component(wire, core::Locked{});
  EXPECT_TRUE(hover({0, 0})) << "a locked selection offers no frame handles";
  // The border reaches this point as well and would give "ew-resize"; "move" shows that the lone
  // selected wire is still preferred when locked.
  EXPECT_EQ(h.f.interaction.cursor.css_name(), "move");
}

TEST(HandleEdit, CursorFollowsFlagsOnHoverAndTheIdAloneWhileDragging) {
  // On hover the id chooses a resize direction only if flag 4 is set: 12 contains it, 8 does not
  // and falls back to "move". The drag cursor receives no flags, so the same id gives "ew-resize"
  // there.
  EXPECT_EQ(handle_hover_cursor(HandleHit{{}, {}, 0x01000000, 4}).css_name(), "ew-resize");
  EXPECT_EQ(handle_hover_cursor(HandleHit{{}, {}, 0x02000000, 12}).css_name(), "ns-resize");
  EXPECT_EQ(handle_hover_cursor(HandleHit{{}, {}, 0x01000000, 8}).css_name(), "move");
  EXPECT_EQ(handle_drag_cursor(0x01000000).css_name(), "ew-resize");
  EXPECT_EQ(handle_drag_cursor(0x03000000).css_name(), "move");
}

}  // namespace
}  // namespace quillmere::renderer
