/*
 * Exercises the select tool from configuration to registration: reading its settings, keeping its
 * press state, ending edits on deactivation, snapshotting a line's components, rebuilding previews
 * on update, and being switched in a built host. The selection, the editing stack, the preview
 * items and the stored SelectState live in the interaction state, while the tool object holds its
 * settings. Update tests therefore fill that state, call update(), and read the preview items back
 * as tags. An update looks at the selection and the edited entities, drops the items it replaces,
 * and appends fresh ones behind those it keeps.
 */
#include "quillmere/renderer/tools/select_tool.hpp"

#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/interaction/edited_entities.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/tools/laser_tool.hpp"
#include "quillmere/renderer/tools/selection_frame.hpp"
#include "quillmere/scene/host_build.hpp"
#include "renderer/tools/tool_fixture.hpp"
#include "support/host_harness.hpp"

namespace quillmere::renderer {
namespace {

using test::ToolFixture;
using json = nlohmann::json;

// Keeps order and repeats, so a comparison pins down which items are present, how many there are,
// and the sequence they are in.
std::vector<std::uint8_t> kinds(const core::InteractionState& state) {
  std::vector<std::uint8_t> list;
  for (const auto& item : state.preview_items) list.push_back(core::preview_tag(item));
  return list;
}

TEST(SelectToolConfigure, ReadsStringsOnly) {
  SelectTool tool;
  // The user id is kept with its blanks, while the display name is trimmed. The bytes C2 A0 are a
  // no-break space in UTF-8, so trimming has to know more than ASCII blanks.
  tool.configure(json{{"selectionMode", "lasso"}, {"authorUserId", "  u1 "}, {"authorDisplayName", " \t Анна\xC2\xA0"}});
  EXPECT_TRUE(tool.lasso_mode());
  EXPECT_EQ(tool.author_user_id(), "  u1 ");
  EXPECT_EQ(tool.author_display_name(), "Анна");

  struct Case {
    const char* name;
    json mode;
    bool expected;
  };
  // The cases run in order on one tool, each starting from the mode the one before left. The
  // number and the null come while lasso is on, so a result of true means that they were ignored.
  const Case cases[] = {{"a number leaves it", 7, true}, {"null leaves it", nullptr, true},
                        {"box turns it off", "box", false}, {"lasso turns it on", "lasso", true}};
  for (const Case& c : cases) {
    tool.configure(json{{"selectionMode", c.mode}});
    EXPECT_EQ(tool.lasso_mode(), c.expected) << c.name;
  }
  // A configuration that is not an object changes nothing. The id has also come through the four
  // calls above, which do not mention it.
  tool.configure(json::array({1, 2}));
  EXPECT_EQ(tool.author_user_id(), "  u1 ");
}

TEST(SelectState, StoredValueReadsBackAndAnotherTypeReadsAbsent) {
  core::InteractionState state;
  EXPECT_EQ(SelectState::load_or_default(state), SelectState{});
  // Several fields are moved off their defaults, so reading back a default state could not pass
  // for the stored one.
  SelectState stored;
  stored.pressed = true;
  stored.marquee = MarqueeKind::lasso;
  stored.drag_mode = drag_mode::Resize{5};
  stored.pending_click = PendingClick{};
  set_select_state(state, stored);
  ASSERT_NE(select_state(state), nullptr);
  EXPECT_EQ(*select_state(state), stored);
  EXPECT_EQ(SelectState::load_or_default(state), stored);

  // The same key now holds an int. The typed read gives null, and load_or_default falls back to a
  // default state.
  state.set_tool_state(kSelectState, 42);
  EXPECT_EQ(select_state(state), nullptr);
  EXPECT_EQ(SelectState::load_or_default(state), SelectState{});
}

// Records the order in which editing ends.
class EditingBehavior final : public core::ElementBehavior {
 public:
  // The vector is borrowed and must outlive the behaviour. Going through a pointer also lets the
  // const end_editing() record its calls.
  explicit EditingBehavior(std::vector<core::Entity>* ended) : ended_(ended) {}
  void end_editing(core::WorldContext&, core::Entity entity) const override { ended_->push_back(entity); }

 private:
  std::vector<core::Entity>* ended_;
};

TEST(SelectToolDeactivate, EndsEditingInnermostFirst) {
  ToolFixture f;
  std::vector<core::Entity> ended;
  // Matches every entity, so both edited elements report to the same list.
  f.behaviors.push_front([](const core::WorldContext&, core::Entity) { return true; },
                         std::make_shared<EditingBehavior>(&ended));
  const auto group = f.box(0, 0, 10, 10);
  const auto text = f.box(0, 0, 5, 5);
  // Pushed from the outside in: the last entity on the stack is the innermost, and it is expected
  // to end first.
  f.interaction.push_editing_entity(group);
  f.interaction.push_editing_entity(text);
  SelectTool tool;
  auto context = f.context();
  tool.deactivate(context);
  EXPECT_EQ(ended, (std::vector<core::Entity>{text, group}));
  EXPECT_TRUE(f.interaction.editing_entities.empty());
  // Leaving the tool ends editing like any other way out: what follows an edit sees both.
  ASSERT_NE(f.world.resource<core::EditedEntities>(), nullptr);
  EXPECT_EQ(f.world.resource<core::EditedEntities>()->entities, (std::vector<core::Entity>{text, group}));
}

// A codec that snapshots every entity as its bare key.
class KeyFactory final : public core::ComponentFactory {
 public:
  // The carried names are held as views, so their text must outlive the factory; the test passes
  // string literals.
  explicit KeyFactory(std::string key, std::vector<std::string_view> carried = {})
      : key_(std::move(key)), carried_(std::move(carried)) {}
  std::string_view name() const override { return key_; }
  std::span<const std::string_view> carried_components() const override { return carried_; }
  core::ComponentResult create(core::WorldContext&, core::Entity, const json&) const override { return {}; }
  core::ComponentResult remove(core::WorldContext&, core::Entity) const override { return {}; }
  core::ComponentResult replace(core::WorldContext&, core::Entity, const json&) const override { return {}; }
  // Never answers nullopt, so a key missing from a snapshot was left out by the caller and not for
  // want of a value.
  std::optional<json> snapshot(const core::WorldContext&, core::Entity) const override {
    return json{{"type", key_}};
  }

 private:
  std::string key_;
  std::vector<std::string_view> carried_;
};

TEST(SnapshotLineComponents, ConnectorListsLineOnce) {
  ToolFixture f;
  // The connector's object carries its geometry and polyline, as the connector plug-in's codec does.
  f.components.register_factory(
      std::make_unique<KeyFactory>("line", std::vector<std::string_view>{"line.element.geometry", "line.element.polyline"}));
  const auto connector = f.typed_box("line", 0, 0, 10, 10);
  auto context = f.context();
  const auto snapshot = snapshot_line_components(context, connector);
  std::vector<std::string> keys;
  for (const auto& [key, value] : snapshot) keys.push_back(key);
  // The two carried names get no entries of their own because the "line" object already contains
  // them; "transform" is not carried and stays. Listing them again would store the same data
  // twice.
  EXPECT_EQ(keys, (std::vector<std::string>{"line", "transform"}));
  EXPECT_EQ(snapshot[0].second, (json{{"type", "line"}}));

  // With the last two arguments null, the result is an empty snapshot.
  core::ToolCallContext without{f.world, f.input, f.behaviors, f.interaction, nullptr, nullptr};
  EXPECT_TRUE(snapshot_line_components(without, connector).empty());
}

class SelectToolUpdate : public ::testing::Test {
 protected:
  // Makes a new context for each call. The tool works on the fixture's own interaction state, so a
  // test can change it between updates and look at it afterwards.
  core::ToolResponse update() {
    auto context = f.context();
    return tool.update(context);
  }
  ToolFixture f;
  SelectTool tool;
};

TEST_F(SelectToolUpdate, KeepsOtherToolsItemsAndReplacesTheFrame) {
  const auto a = f.box(0, 0, 10, 10);
  f.interaction.selection = {a};
  // A reference to the live list, so it shows what update() leaves behind.
  auto& items = f.interaction.preview_items;
  items = {core::preview::Marquee{}, core::preview::DashedBox{}, core::preview::InsertionLine{},
           core::preview::DropZone{}, core::preview::SelectionFrame{}, core::preview::Dot{},
           core::preview::RotatedOutline{}};
  const auto response = update();
  EXPECT_FALSE(response.is_handled);
  // Three of the seven items survive in their old order. The old frame is dropped and a new one,
  // tag 6, goes to the end; the dot (15) and the rotated outline (11) do not come back.
  EXPECT_EQ(kinds(f.interaction), (std::vector<std::uint8_t>{3, 4, 5, 6}));
  const auto& frame = std::get<core::preview::SelectionFrame>(items.back());
  EXPECT_EQ((std::array{frame.x0, frame.y0, frame.x1, frame.y1}), (std::array{0.0f, 0.0f, 10.0f, 10.0f}));
  EXPECT_TRUE(frame.rotate_handle);
  EXPECT_TRUE(frame.has_pivot);

  items.push_back(core::preview::Dot{});
  // While this state is present the dot is kept; the update after its removal drops the dot again.
  f.interaction.set_tool_state(kLineSnapState, 1);
  update();
  EXPECT_EQ(kinds(f.interaction), (std::vector<std::uint8_t>{3, 4, 5, 15, 6}));
  f.interaction.remove_tool_state(kLineSnapState);
  update();
  EXPECT_EQ(kinds(f.interaction), (std::vector<std::uint8_t>{3, 4, 5, 6}));
}

// With only "line" elements selected the list is left as it was: the old outline, tag 11, stays
// and no frame is added.
TEST_F(SelectToolUpdate, ConnectorsOnlyLeaveItemsUntouched) {
  f.interaction.selection = {f.typed_box("line", 0, 0, 10, 10), f.typed_box("line", 5, 5, 10, 10)};
  f.interaction.preview_items = {core::preview::RotatedOutline{}};
  update();
  EXPECT_EQ(kinds(f.interaction), (std::vector<std::uint8_t>{11}));
}

TEST_F(SelectToolUpdate, EditingInsideNonSelectableContainerClearsEverything) {
  const auto container = f.box(0, 0, 100, 100);
  (void)f.world.insert_component(container, core::NonSelectable{});
  const auto child = f.box(10, 10, 10, 10);
  (void)f.world.insert_component(child, core::Parent{container});
  f.interaction.selection = {child};
  f.interaction.editing_entities = {child};
  f.interaction.preview_items = {core::preview::DashedBox{}, core::preview::SelectionFrame{}};
  // Cleared first, so that the check below proves update() itself asked for the redraw.
  f.interaction.needs_redraw = false;
  update();
  EXPECT_TRUE(f.interaction.preview_items.empty());
  EXPECT_TRUE(f.interaction.needs_redraw);
}

TEST_F(SelectToolUpdate, EnteredGroupGetsAnOutlineOfItsMembers) {
  const auto a = f.box(0, 0, 10, 10);
  const auto b = f.box(30, 20, 10, 10);
  const auto group = f.group_of({a, b});
  f.interaction.editing_entities = {group};
  f.interaction.selection = {a};
  update();
  // The frame of the selected member comes first, then the dashed outline of the entered group.
  // The outline unites both members, x 0 to 40 and y 0 to 30, though only one is selected.
  ASSERT_EQ(kinds(f.interaction), (std::vector<std::uint8_t>{6, 14}));
  const auto& outline = std::get<core::preview::DashedRotatedBox>(f.interaction.preview_items.back());
  EXPECT_EQ((std::array{outline.x0, outline.y0, outline.x1, outline.y1}), (std::array{0.0f, 0.0f, 40.0f, 30.0f}));
}

// Claims the selection's previews for itself.
class ClaimingPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "claims"; }
  bool previews_stale(core::ToolCallContext&, std::span<const core::Entity>) const override { return true; }
};

// A claim protects what is already there: the outline, which an unclaimed selection would lose,
// stays and no frame joins it. Once the list is empty the claim has no effect.
TEST_F(SelectToolUpdate, ClaimedSelectionKeepsExistingPreviewsUnlessEditing) {
  f.plugins.insert(std::make_unique<ClaimingPlugin>());
  f.interaction.selection = {f.box(0, 0, 10, 10)};
  f.interaction.preview_items = {core::preview::RotatedOutline{}};
  update();
  EXPECT_EQ(kinds(f.interaction), (std::vector<std::uint8_t>{11}));
  f.interaction.preview_items.clear();
  update();  // nothing to keep: the frame is drawn
  EXPECT_EQ(kinds(f.interaction), (std::vector<std::uint8_t>{6}));
}

TEST(SelectToolRegistration, NewEngineHasSelectThenLaserAndSwitchesResetTheState) {
  // Passed to the host by pointer and declared before it, so it is destroyed after the host.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  auto host = scene::build_host(plugins::builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, {}});
  // The tool list is indexed below, so a shorter one must end the test here.
  ASSERT_GE(host->tools.tools().size(), 2u);
  EXPECT_EQ(host->tools.tools()[0]->id(), "select");
  EXPECT_EQ(host->tools.tools()[1]->id(), "laser");
  EXPECT_EQ(host->tools.active(), "select");
  EXPECT_NE(host->tools.tool("select")->as<SelectTool>(), nullptr);

  const auto entity = host->world.spawn();
  {
    // The mutable borrow ends with this block, before activate_tool() has to reset the same state.
    auto state = host->interaction.borrow_mut();
    state->selection = {entity};
    SelectState pressed;
    pressed.pressed = true;
    pressed.marquee = MarqueeKind::box;
    set_select_state(*state, pressed);
  }
  host->activate_tool("laser", json::object());
  EXPECT_EQ(host->tools.active(), "laser");
  // The checks come after the round trip, so they hold whichever of the two switches did the
  // clearing.
  host->activate_tool("select", json::object());
  auto state = host->interaction.borrow();
  EXPECT_TRUE(state->selection.empty());
  EXPECT_EQ(SelectState::load_or_default(*state), SelectState{});
  // load_or_default cannot tell a stored default from no state; the null shows that the state was
  // removed.
  EXPECT_EQ(select_state(*state), nullptr);
}

}  // namespace
}  // namespace quillmere::renderer
