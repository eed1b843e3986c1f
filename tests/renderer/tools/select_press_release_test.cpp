// Press and release scripts through the select tool's two pointer entry points: what each press starts, the
// state and selection it leaves, and what the release makes of it (click actions, click, box and lasso).

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/renderer/runtime/link_badge.hpp"
#include "quillmere/renderer/tools/select_marquee.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/renderer/tools/selection_change.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/tools/select_geometry.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using core::KeyModifiers;
using core::Vec2;
using json = nlohmann::json;

// Half the square root of two: a distance d along the diagonal moves each axis by d × sqrt_half,
// so 12 units out is about 8.49 on x and on y.
constexpr float sqrt_half = 0.70710677f;

// A text-bearing element that records what its editor is asked.
class PressTextBehavior final : public core::ElementBehavior {
 public:
  // The log is shared with the Script that registers this behavior, so a test can read the calls
  // in order after the tool has made them.
  explicit PressTextBehavior(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  bool has_text(const core::WorldContext&, Entity) const override { return true; }
  void begin_editing(core::WorldContext&, Entity, std::optional<Vec2>) const override { log_->push_back("begin"); }
  void select_word_at(core::WorldContext&, Entity, Vec2) const override { log_->push_back("word"); }
  void pointer_down(core::WorldContext&, Entity, Vec2 point) const override {
    // Coordinates are cut to whole numbers, which keeps the entry free of float formatting; tests
    // should therefore press at points whose local coordinates are whole.
    log_->push_back("down " + std::to_string(static_cast<int>(point.x)) + "," + std::to_string(static_cast<int>(point.y)));
  }
  void pointer_up(core::WorldContext&, Entity, Vec2) const override { log_->push_back("up"); }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
};

// Stands for the sticky-note plug-in: a press on any element hands out a note carrying the author.
struct HandOutLog {
  std::vector<Entity> pressed;
  std::string user_id;
  std::string display_name;
  std::optional<core::CursorKind> cursor;  // chosen by the plug-in itself
};
class NoteDouble final : public core::ElementPlugin {
 public:
  explicit NoteDouble(std::shared_ptr<HandOutLog> log) : log_(std::move(log)) {}
  std::string_view kind() const override { return "sticker"; }
  // Handing back two one-key objects is what NoteHandOutArmsPendingSpawnWithItsCursor counts as
  // two components in the pending spawn. The names are copied into the log, since the string views
  // need not outlive the call.
  std::optional<std::vector<json>> pointer_action(core::ToolCallContext& context, Entity entity,
                                                  std::string_view user_id,
                                                  std::string_view user_display_name) const override {
    log_->pressed.push_back(entity);
    log_->user_id = user_id;
    log_->display_name = user_display_name;
    // Sets a cursor only when the test asks for one, so a test can tell the tool's own choice from
    // one made during this call.
    if (log_->cursor) context.interaction.set_cursor(*log_->cursor);
    return std::vector<json>{json{{"authorUserId", user_id}}, json{{"kind", "note"}}};
  }

 private:
  std::shared_ptr<HandOutLog> log_;
};

// Drives one SelectTool over one fixture. A test places things through f, calls down, perhaps
// dragged, then up, and reads the outcome from the response, the selection, state() and cursor().
// The steps share only what is stored in f.interaction and the tool, so their order matters.
struct Script {
  Script() {
    // The recorder goes to the front of the list, ahead of whatever the fixture registered for the
    // same elements. The log is already allocated here although it is declared last, because
    // member initializers run before the constructor body.
    f.behaviors.push_front([](const core::WorldContext& w, Entity e) { return test::has_type(w, e, "text"); },
                           std::make_shared<PressTextBehavior>(log));
  }

  // The pointer at a world point; the screen is the world scaled by the zoom.
  void place(Vec2 world) {
    // Both positions are set together because the tool is handed the screen point while the
    // fixture carries the world point. At zoom 2 the world point (30, 20) becomes the screen point
    // (60, 40).
    f.input.world_position = world;
    f.input.screen_position = Vec2{world.x * f.input.zoom, world.y * f.input.zoom};
  }
  core::ToolResponse down(Vec2 world, KeyModifiers modifiers = {}, std::uint8_t clicks = 1, std::uint16_t button = 0) {
    place(world);
    auto context = f.context();
    // A local copy that is never written back here, so state() afterwards shows only what the tool
    // itself stored in the interaction.
    SelectState state = SelectState::load_or_default(f.interaction);
    return tool.on_pointer_down(context, state, button, modifiers, f.input.screen_position, clicks);
  }
  // Works from the state the last press left behind, so it must follow down, or a set_select_state
  // that stands in for it. Calling it twice in a row tests a release with nothing armed.
  core::ToolResponse up(Vec2 world, bool shift = false, std::uint16_t button = 0) {
    place(world);
    auto context = f.context();
    SelectState state = SelectState::load_or_default(f.interaction);
    return tool.on_pointer_up(context, state, button, shift);
  }
  // What the pointer moves between a press and its release leave in the state once past the threshold.
  void dragged(std::vector<Vec2> lasso = {}) {
    SelectState state = SelectState::load_or_default(f.interaction);
    state.moved_past_threshold = true;
    // Replaces the stored path altogether; with the default argument it becomes empty, which is
    // all a box drag needs.
    state.lasso_world_path = std::move(lasso);
    set_select_state(f.interaction, state);
  }
  // Selects through the same set_selection call the tool's code offers and discards its result, so
  // the responses checked later come from the press or release alone.
  void select(std::vector<Entity> entities) {
    auto context = f.context();
    (void)set_selection(context, entities);
  }

  // Gives a default state when none is stored. A test that must prove nothing was stored checks
  // select_state for nullptr instead.
  SelectState state() const { return SelectState::load_or_default(f.interaction); }
  std::string cursor() const { return std::string(f.interaction.cursor.css_name()); }

  test::ToolFixture f;
  SelectTool tool;
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
};

std::vector<std::string> response_names(const core::ToolResponse& response) {
  std::vector<std::string> out;
  for (const core::UiEvent& event : response.events) out.push_back(event.name);
  return out;
}

// Returns a pointer into the response's own events, or nullptr when none has the name. It dangles
// once the response is gone, so calls that pass a temporary may only compare the result with
// nullptr.
const core::UiEvent* named(const core::ToolResponse& response, std::string_view name) {
  for (const core::UiEvent& event : response.events) {
    if (event.name == name) return &event;
  }
  return nullptr;
}

// ---- Press routing ----

TEST(SelectPress, SecondaryButtonIsIgnoredAndChangesNothing) {
  Script s;
  const Entity a = s.f.box(0, 0, 50, 50);
  s.select({a});
  SelectState before;
  // A field set away from its default makes the stored state distinguishable, so a press that
  // reset it to defaults would fail the comparison below.
  before.last_clicked_entity = a;
  set_select_state(s.f.interaction, before);
  const auto previews = s.f.interaction.preview_items.size();
  // Button 0 is the one down and up use by default. The point (10, 10) lies on the selected box,
  // so ignoring the press is due to the button and not to a miss.
  for (const std::uint16_t button : {1, 2}) {
    const core::ToolResponse response = s.down({10, 10}, {}, 1, button);
    EXPECT_FALSE(response.is_handled);
    EXPECT_TRUE(response.events.empty());
    EXPECT_EQ(s.state(), before);
    EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{a});
    EXPECT_EQ(s.f.interaction.preview_items.size(), previews);
    EXPECT_FALSE(s.up({10, 10}, false, button).is_handled);
  }
}

TEST(SelectPress, DoubleClickOnButtonLikeElementActsAsSingleClick) {
  Script s;
  const Entity button = s.f.box(0, 0, 40, 20);
  (void)s.f.world.insert_component(button, core::NonSelectable{});
  (void)s.f.world.insert_component(button, core::ClickAction{"vote_cast", json::object()});
  // The click count is 2 here, yet the press must arm the action as a count of 1 would and must
  // not enter editing.
  const core::ToolResponse response = s.down({10, 10}, {}, 2);
  EXPECT_TRUE(response.is_handled);
  const SelectState state = s.state();
  EXPECT_TRUE(state.click_armed);
  ASSERT_TRUE(state.pending_click && state.pending_click->action);
  EXPECT_EQ(state.pending_click->action->action.action, "vote_cast");
  EXPECT_TRUE(s.f.interaction.editing_entities.empty());

  const core::ToolResponse released = s.up({10, 10});
  // Comparing the whole list of names proves that the action fires once and that no selection
  // event comes with it.
  EXPECT_EQ(response_names(released), std::vector<std::string>{"vote_cast"});
}

TEST(SelectPress, DoubleClickElsewhereEntersTextEditing) {
  Script s;
  const Entity text = s.f.typed_box("text", 0, 0, 100, 30);
  const core::ToolResponse response = s.down({10, 10}, {}, 2);
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(s.f.interaction.editing_entities, std::vector<Entity>{text});
  EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{text});
  // The order is part of the check: editing has to begin before the word under the pointer is
  // selected.
  EXPECT_EQ(*s.log, (std::vector<std::string>{"begin", "word"}));
}

TEST(SelectPress, RotationHandleAtZoomTwo) {
  // One 100 × 50 element at the origin: the frame's (min x, max y) corner is (0, 50); at zoom 2 the handle
  // lies 12 units out along the diagonal and reacts within 6 units.
  const Vec2 handle{-12.0f * sqrt_half, 50.0f + 12.0f * sqrt_half};
  struct Case {
    const char* name;
    Vec2 at;
    bool rotates;
  };
  // The two outward cases lie 17.9 and 18.5 units from the corner, on either side of the 6 unit
  // reach around 12. The aside case moves at right angles to the diagonal, so it also checks the
  // reach across it.
  const Case cases[] = {
      {"on the handle", handle, true},
      {"5.9 units further out", {handle.x - 5.9f * sqrt_half, handle.y + 5.9f * sqrt_half}, true},
      {"5.9 units aside", {handle.x + 5.9f * sqrt_half, handle.y + 5.9f * sqrt_half}, true},
      {"6.5 units further out", {handle.x - 6.5f * sqrt_half, handle.y + 6.5f * sqrt_half}, false},
  };
  for (const Case& c : cases) {
    Script s;
    s.f.input.zoom = 2.0f;
    const Entity a = s.f.box(0, 0, 100, 50);
    s.select({a});
    const core::ToolResponse response = s.down(c.at);
    EXPECT_TRUE(response.is_handled) << c.name;
    const SelectState state = s.state();
    EXPECT_EQ(std::holds_alternative<drag_mode::Rotate>(state.drag_mode), c.rotates) << c.name;
    if (c.rotates) {
      EXPECT_EQ(s.cursor(), "grabbing") << c.name;
      // The press is remembered in screen pixels, so each world coordinate appears doubled at zoom
      // 2.
      EXPECT_EQ(state.press_screen, (Vec2{c.at.x * 2.0f, c.at.y * 2.0f})) << c.name;
    } else {
      EXPECT_EQ(state.marquee, MarqueeKind::box) << c.name;  // empty canvas
    }
  }
}

TEST(SelectPress, LockedSelectionOnAHandleOnlyShowsDefault) {
  struct Case {
    const char* name;
    Vec2 at;
  };
  // The rotation handle is 24 units out here against 12 at zoom 2 in the test above: its distance
  // is constant on screen, not in the world. The second point is the frame's max x, max y corner.
  const Case cases[] = {{"rotation handle", {-24.0f * sqrt_half, 50.0f + 24.0f * sqrt_half}},
                        {"resize corner", {100.0f, 50.0f}}};
  for (const Case& c : cases) {
    Script s;
    const Entity a = s.f.box(0, 0, 100, 50);
    s.select({a});
    // Starting from another cursor makes the later check for the default one mean that the press
    // really set it. The lock is added after selecting, so the element is selected and locked at
    // once.
    s.f.interaction.set_cursor(core::CursorKind::Named::Move);
    (void)s.f.world.insert_component(a, core::Locked{});
    const core::ToolResponse response = s.down(c.at);
    EXPECT_TRUE(response.is_handled) << c.name;
    EXPECT_EQ(s.cursor(), "default") << c.name;
    EXPECT_TRUE(std::holds_alternative<drag_mode::None>(s.state().drag_mode)) << c.name;
    // No state is stored at all, so the None drag mode read just above comes from the defaults. A
    // release after this press finds nothing armed.
    EXPECT_EQ(select_state(s.f.interaction), nullptr) << c.name;
  }
}

TEST(SelectPress, ResizeHandleStartsResizeWithItsCursor) {
  Script s;
  const Entity a = s.f.box(0, 0, 100, 50);
  s.select({a});
  EXPECT_TRUE(s.down({100, 50}).is_handled);
  const SelectState state = s.state();
  ASSERT_TRUE(std::holds_alternative<drag_mode::Resize>(state.drag_mode));
  // The first comparison ties the cursor to whichever handle the drag recorded, the second pins
  // the actual name; a change to both the handle and its cursor mapping would slip past the first
  // alone.
  EXPECT_EQ(s.cursor(), std::string(resize_handle_cursor(std::get<drag_mode::Resize>(state.drag_mode).handle).css_name()));
  EXPECT_EQ(s.cursor(), "nwse-resize");
}

TEST(SelectPress, LinkBadgeNeedsThirtyTwoScreenPixels) {
  // At zoom 2 the badge of a 100-unit wide element at the origin is centred 8 units in from (100, 0).
  struct Case {
    float height;
    bool clicks;
  };
  // The limit applies to the element's size on screen: 16 × 2 = 32 pixels is just enough, 15.5 × 2
  // = 31 is not. The width of 200 pixels is ample in both cases, so height alone decides.
  for (const Case c : {Case{16.0f, true}, Case{15.5f, false}}) {
    Script s;
    s.f.input.zoom = 2.0f;
    const Entity other = s.f.box(500, 500, 10, 10);
    const Entity link = s.f.box(0, 0, 100, c.height);
    (void)s.f.world.insert_component(link, core::EntityLink{"https://example.org/a b", std::nullopt, false});
    // Another element is selected first, so the test can see whether the press was taken by the
    // badge, which leaves the selection alone, or by the linked element, which replaces it.
    s.select({other});
    s.f.interaction.set_cursor(core::CursorKind::Named::Move);
    // The point is 8 units in from the corner at (100, 0) on both axes. It lies inside the element
    // at either height, so a missing badge lets the press select the element.
    const core::ToolResponse response = s.down({92, 8});
    EXPECT_TRUE(response.is_handled);
    const core::UiEvent* click = named(response, "link_click");
    if (!c.clicks) {
      EXPECT_EQ(click, nullptr) << c.height;
      EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{link}) << "the press fell to the element";
      continue;
    }
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(response.events.size(), 1u);
    // The address is passed on exactly as stored, with its space not encoded, and the entity goes
    // out as its packed bits.
    EXPECT_EQ(*click->payload, (json{{"url", "https://example.org/a b"}, {"entity_id", link.to_bits()}}));
    EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{other});
    // A badge press ends with the event: cursor, selection and tool state all stay as they were,
    // so the following release has no press to complete.
    EXPECT_EQ(s.cursor(), "move");
    EXPECT_EQ(select_state(s.f.interaction), nullptr);
  }
}

TEST(SelectPress, LinkBadgeReachEndsAtTwelvePixels) {
  Script s;
  s.f.input.zoom = 2.0f;
  const Entity link = s.f.box(0, 0, 100, 40);
  (void)s.f.world.insert_component(link, core::EntityLink{"https://example.org", std::nullopt, false});
  // The badge is centred at x = 92 at this zoom. 92 - 86.1 = 5.9 units is 11.8 pixels and hits; 92
  // - 85.9 = 6.1 units is 12.2 pixels and misses.
  EXPECT_NE(named(s.down({86.1f, 8}), "link_click"), nullptr);
  EXPECT_EQ(named(s.down({85.9f, 8}), "link_click"), nullptr);
}

// The press answers where the renderer draws: the badge's centre clicks, a pixel past its edge does not, on a
// plain, a turned and a zoomed element in a view that is not centred on the origin.
TEST(SelectPress, LinkBadgeAnswersWhereTheRendererDrawsIt) {
  struct Case {
    const char* name;
    float rotation;
    float zoom;
  };
  // Rotation and zoom vary separately and then together, so a failing case name shows which part
  // of the placement differs from the renderer's.
  for (const Case& c : {Case{"unturned", 0.0f, 1.0f}, Case{"turned", 0.6f, 1.0f}, Case{"zoomed", 0.0f, 1.7f},
                        Case{"turned and zoomed out", -2.2f, 0.8f}}) {
    SCOPED_TRACE(c.name);
    Script s;
    s.f.input.zoom = c.zoom;
    s.f.input.viewport_size = {640.0f, 480.0f};
    s.f.input.view_center = {30.5f, -12.25f};
    const Entity link = s.f.box(10.3f, 5.7f, 120.0f, 90.0f, c.rotation);
    (void)s.f.world.insert_component(link, core::EntityLink{"https://example.org/", std::nullopt, false});
    // Must repeat the viewport, view centre and zoom given to the input above; otherwise the drawn
    // badge and the pressed point would belong to different views.
    const renderer::Camera camera{640.0f, 480.0f, 30.5f, -12.25f, c.zoom};
    const renderer::LinkBadgeBox badge = renderer::entity_link_badge(s.f.world, link, camera);
    ASSERT_TRUE(badge.shown);
    // The badge rectangle is in screen pixels, so each point goes back through the camera to the
    // world before the press. down then derives its own screen position from that world point and
    // the zoom.
    const auto at = [&](float sx, float sy) {
      const renderer::Point2 world = camera.screen_to_world(sx, sy);
      return s.down({world.x, world.y});
    };
    const float cx = (badge.rect_min[0] + badge.rect_max[0]) * 0.5f;
    const float cy = (badge.rect_min[1] + badge.rect_max[1]) * 0.5f;
    EXPECT_NE(named(at(cx, cy), "link_click"), nullptr);
    // Only one axis leaves the rectangle in each miss while the other stays at the centre, so the
    // two checks test the max x side and the min y side independently.
    EXPECT_EQ(named(at(badge.rect_max[0] + 1.0f, cy), "link_click"), nullptr);
    EXPECT_EQ(named(at(cx, badge.rect_min[1] - 1.0f), "link_click"), nullptr);
  }
}

TEST(SelectPress, NoteHandOutArmsPendingSpawnWithItsCursor) {
  for (const bool own_cursor : {false, true}) {
    Script s;
    auto log = std::make_shared<HandOutLog>();
    if (own_cursor) log->cursor = core::CursorKind::Named::Crosshair;
    s.f.plugins.insert(std::make_unique<NoteDouble>(log));
    // The spaces around the display name are deliberate input: the plug-in must receive it
    // trimmed, while the user id arrives unchanged.
    s.tool.configure(json{{"authorUserId", "u-7"}, {"authorDisplayName", " Анна "}});
    const Entity stack = s.f.box(0, 0, 50, 50);
    const core::ToolResponse response = s.down({10, 20});
    EXPECT_TRUE(response.is_handled);
    EXPECT_TRUE(response.events.empty());
    EXPECT_EQ(log->pressed, std::vector<Entity>{stack});
    EXPECT_EQ(log->user_id, "u-7");
    EXPECT_EQ(log->display_name, "Анна");
    const SelectState state = s.state();
    ASSERT_TRUE(state.pending_spawn);
    EXPECT_EQ(state.pending_spawn->components.size(), 2u);
    // Index 0 means that no entity has been created yet; the press only prepares the spawn, and
    // nothing new is in the world until a drag makes it.
    EXPECT_EQ(state.pending_spawn->spawned.index, 0u);
    EXPECT_TRUE(state.pressed);
    // With the press held but no click armed, a release without a drag has no click to complete;
    // HandOutNeverSpawnedIsDroppedQuietly follows that path.
    EXPECT_FALSE(state.click_armed);
    EXPECT_EQ(state.press_world, (Vec2{10, 20}));
    // Grabbing is only the fallback: a cursor set during the plug-in's call is not overwritten
    // afterwards.
    EXPECT_EQ(s.cursor(), own_cursor ? "crosshair" : "grabbing");
    EXPECT_TRUE(s.f.interaction.selection.empty());
  }
}

TEST(SelectPress, BetweenMembersOfRotatedMultiSelectionStartsMove) {
  for (const bool locked : {false, true}) {
    Script s;
    const Entity a = s.f.box(0, 0, 40, 40, 0.3f);
    const Entity b = s.f.box(100, 0, 40, 40, 0.3f);
    s.select({a, b});
    // Only b is locked, which shows that a single locked member is enough to stop the move of the
    // whole selection.
    if (locked) (void)s.f.world.insert_component(b, core::Locked{});
    // The point x = 70 falls in the gap between the two boxes and touches neither, so it is the
    // selection's common area that takes the press.
    const core::ToolResponse response = s.down({70, 20});
    EXPECT_TRUE(response.is_handled);
    const SelectState state = s.state();
    if (locked) {
      EXPECT_EQ(s.cursor(), "default");
      EXPECT_TRUE(std::holds_alternative<drag_mode::None>(state.drag_mode));
      EXPECT_TRUE(response.events.empty());
    } else {
      EXPECT_TRUE(std::holds_alternative<drag_mode::Move>(state.drag_mode));
      // One start record for each selected element.
      EXPECT_EQ(state.drag_start_records.size(), 2u);
      EXPECT_EQ(s.cursor(), "grabbing");
      EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_hide"});
    }
    EXPECT_EQ(s.f.interaction.selection, (std::vector<Entity>{a, b}));
  }
}

TEST(SelectPress, EmptyCanvasStartsBoxOrLasso) {
  struct Case {
    const char* name;
    bool lasso_mode;
    bool alt;
    MarqueeKind expected;
  };
  // The last case shows that alt does not switch lasso mode back to a box: either one on its own,
  // or both together, gives a lasso.
  const Case cases[] = {{"plain", false, false, MarqueeKind::box},
                        {"alt", false, true, MarqueeKind::lasso},
                        {"lasso mode", true, false, MarqueeKind::lasso},
                        {"lasso mode with alt", true, true, MarqueeKind::lasso}};
  for (const Case& c : cases) {
    Script s;
    if (c.lasso_mode) s.tool.configure(json{{"selectionMode", "lasso"}});
    (void)s.f.box(100, 100, 10, 10);
    // The preview item here and the lasso path below are leftovers planted on purpose. A new
    // marquee must drop both, or the old outline would be carried into the new drag.
    s.f.interaction.push_preview_item(core::preview::Marquee{0, 0, 1, 1});
    SelectState old;
    old.lasso_world_path = {{1, 1}, {2, 2}};
    set_select_state(s.f.interaction, old);
    KeyModifiers modifiers;
    modifiers.alt = c.alt;
    const core::ToolResponse response = s.down({5, 6}, modifiers);
    EXPECT_TRUE(response.is_handled) << c.name;
    const SelectState state = s.state();
    EXPECT_EQ(state.marquee, c.expected) << c.name;
    EXPECT_TRUE(state.pressed) << c.name;
    EXPECT_FALSE(state.click_armed) << c.name;
    EXPECT_EQ(state.press_world, (Vec2{5, 6})) << c.name;
    EXPECT_TRUE(state.lasso_world_path.empty()) << c.name;
    EXPECT_TRUE(s.f.interaction.preview_items.empty()) << c.name;
    EXPECT_TRUE(s.f.interaction.needs_redraw) << c.name;
  }
}

TEST(SelectPress, EditedTextTakesThePressAtItsPoint) {
  Script s;
  const Entity text = s.f.typed_box("text", 10, 10, 100, 30);
  s.f.interaction.push_editing_entity(text);
  const core::ToolResponse response = s.down({40, 20});
  EXPECT_TRUE(response.is_handled);
  // The behavior gets the point relative to the element's origin: 40 - 10 = 30 and 20 - 10 = 10.
  // The stored press point further down stays in world coordinates.
  EXPECT_EQ(*s.log, (std::vector<std::string>{"begin", "down 30,10"}));
  EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{text});
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"interactive_changed"});
  EXPECT_EQ(s.state().press_world, (Vec2{40, 20}));

  // Beside it the editing ends and the press goes on: empty canvas.
  s.log->clear();
  EXPECT_TRUE(s.down({300, 300}).is_handled);
  EXPECT_TRUE(s.f.interaction.editing_entities.empty());
  EXPECT_EQ(s.state().marquee, MarqueeKind::box);
}

TEST(SelectPress, EnteredGroupPrefersSelectableMember) {
  Script s;
  const Entity low = s.f.box(0, 0, 50, 50);
  // Both members cover the same square, and the one that cannot be selected is given the higher
  // z-index, so stacking order alone would pick it.
  const Entity high = s.f.box(0, 0, 50, 50);
  (void)s.f.world.insert_component(high, core::NonSelectable{});
  (void)s.f.world.insert_component(high, core::ZIndex{10, 1});
  const Entity group = s.f.group_of({high, low});
  const Entity outside = s.f.box(200, 0, 10, 10);
  s.f.interaction.push_editing_entity(group);
  // Selecting something else first makes the change to the group visible; with an empty or
  // matching start the check would prove less.
  s.select({outside});
  const core::ToolResponse response = s.down({10, 10});
  EXPECT_TRUE(response.is_handled);
  // The press went to the member: a press on an element selects its target (the group) and arms a move.
  EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{group});
  EXPECT_TRUE(std::holds_alternative<drag_mode::Move>(s.state().drag_mode));
  // Pressing a member does not leave the entered group.
  EXPECT_EQ(s.f.interaction.editing_entities, std::vector<Entity>{group});
}

// ---- Click actions ----

TEST(SelectClickAction, FirstPressSelectsSecondArmsAndReleaseFiresOnce) {
  Script s;
  s.f.input.zoom = 2.0f;
  const Entity card = s.f.box(10, 10, 100, 100);
  (void)s.f.world.insert_component(card, core::ClickAction{"open_card", json{{"card", 3}}});

  const core::ToolResponse first = s.down({30, 20});
  EXPECT_EQ(test::selection_reasons(first), std::vector<std::string>{"toolbar_show"});
  EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{card});
  ASSERT_TRUE(s.state().pending_click);
  // The press that selects records a pending click without an action, which keeps the release
  // silent. Only a press on the already selected card carries the action.
  EXPECT_FALSE(s.state().pending_click->action);
  const core::ToolResponse quiet = s.up({30, 20});
  EXPECT_TRUE(quiet.is_handled);
  EXPECT_TRUE(quiet.events.empty());
  EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{card});

  const core::ToolResponse second = s.down({30, 20});
  EXPECT_TRUE(second.events.empty());
  const core::ToolResponse fired = s.up({30, 20});
  ASSERT_EQ(fired.events.size(), 1u);
  EXPECT_EQ(fired.events[0].name, "open_card");
  // screenX: (10 - 30) × 2 + 60.
  EXPECT_EQ(*fired.events[0].payload,
            (json{{"card", 3}, {"screenX", 20.0f}, {"screenY", 20.0f}, {"worldX", 30.0f}, {"worldY", 20.0f}}));
  const SelectState state = s.state();
  EXPECT_FALSE(state.pending_click);
  EXPECT_FALSE(state.click_armed);
  EXPECT_FALSE(state.pressed);

  // Nothing is left armed: the next release is a plain click on the element.
  EXPECT_EQ(response_names(s.up({30, 20})), std::vector<std::string>{"selection"});
}

TEST(SelectClickAction, PayloadsOtherThanObjectsKeepTheirShape) {
  struct Case {
    const char* name;
    // The optional separates a payload that is absent from one that is JSON null; the two have
    // different outcomes below.
    std::optional<json> payload;
    std::optional<json> fired;
  };
  const Case cases[] = {
      {"null becomes an object", json(nullptr),
       json{{"screenX", 5.0f}, {"screenY", 5.0f}, {"worldX", 5.0f}, {"worldY", 5.0f}}},
      {"absent stays absent", std::nullopt, std::nullopt},
      {"array passed on unchanged", json::array({1, 2}), json::array({1, 2})},
      {"string passed on unchanged", json("x"), json("x")},
  };
  for (const Case& c : cases) {
    Script s;
    // Pressing exactly at the box's origin makes the element's screen position and the pointer's
    // world position both 5. Being non-selectable, the button arms on its first press, with no
    // selecting press before it.
    const Entity button = s.f.box(5, 5, 20, 20);
    (void)s.f.world.insert_component(button, core::NonSelectable{});
    (void)s.f.world.insert_component(button, core::ClickAction{"button_click", c.payload});
    (void)s.down({5, 5});
    const core::ToolResponse fired = s.up({5, 5});
    ASSERT_EQ(fired.events.size(), 1u) << c.name;
    EXPECT_EQ(fired.events[0].payload, c.fired) << c.name;
  }
}

TEST(SelectClickAction, TextScrollIsConsumed) {
  Script s;
  const Entity scroller = s.f.box(0, 0, 20, 20);
  (void)s.f.world.insert_component(scroller, core::NonSelectable{});
  (void)s.f.world.insert_component(scroller, core::ClickAction{"textScroll", json{{"entity", 1}, {"delta", 2}}});
  const core::ToolResponse pressed = s.down({5, 5});
  EXPECT_TRUE(pressed.is_handled);
  EXPECT_TRUE(pressed.events.empty());
  // The press is reported as handled yet arms nothing, so there is no pending action left for the
  // release to raise.
  EXPECT_FALSE(s.state().pending_click);
  EXPECT_FALSE(s.state().click_armed);
  const core::ToolResponse released = s.up({5, 5});
  // Checks only that this one event is missing; other events on the release are not ruled out
  // here.
  EXPECT_EQ(named(released, "textScroll"), nullptr);
}

TEST(SelectClickAction, EngineEventNamesAreNeverRaised) {
  // These names carry meaning for the engine's own events, so an element's click action may not
  // use them. The release is still handled and clears the press and the pending click, but raises
  // nothing.
  for (const char* name : {"world_commit", "selection", "preview"}) {
    Script s;
    const Entity forged = s.f.box(0, 0, 20, 20);
    (void)s.f.world.insert_component(forged, core::NonSelectable{});
    (void)s.f.world.insert_component(
        forged, core::ClickAction{name, json{{"actions", json::array({json{{"forward", json::array()}}})}}});
    (void)s.down({5, 5});
    const core::ToolResponse released = s.up({5, 5});
    EXPECT_TRUE(released.is_handled) << name;
    EXPECT_TRUE(released.events.empty()) << name;
    EXPECT_FALSE(s.state().pending_click) << name;
    EXPECT_FALSE(s.state().pressed) << name;
  }
}

// ---- Box and lasso ----

struct Marquee {
  Marquee() {
    a = s.f.box(0, 0, 100, 100);
    b = s.f.box(200, 0, 100, 100);
  }
  // The starting point must lie on empty canvas, or the press would take an element instead of
  // starting a marquee. The drag step between is needed too: without the threshold flag the
  // release would count as a click.
  core::ToolResponse box(Vec2 from, Vec2 to, bool shift = false) {
    (void)s.down(from);
    s.dragged();
    return s.up(to, shift);
  }
  Script s;
  // The same value the tool's state uses for no entity; the constructor replaces it for both
  // boxes.
  Entity a{0, 1};
  Entity b{0, 1};
};

// Half of the element's area is the limit, and exactly half counts. A right edge of 240 or 249
// covers 40 % or 49 % of b and leaves it out, 250 takes it; for a, 40 is too little and 50 is just
// enough.
TEST(SelectMarquee, BoxTakesElementsHalfInside) {
  struct Case {
    float right;  // the marquee spans x from -50 to this, y from -50 to 150
    std::vector<int> selected;
  };
  // a spans 0..100, b 200..300.
  const Case cases[] = {{240.0f, {0}}, {250.0f, {0, 1}}, {249.0f, {0}}, {40.0f, {}}, {50.0f, {0}}};
  for (const Case& c : cases) {
    Marquee m;
    // Pressed left of a, released right: the rectangle is spanned whichever way it is dragged.
    const core::ToolResponse response = m.box({c.right, 150}, {-50, -50});
    std::vector<Entity> expected;
    for (const int i : c.selected) expected.push_back(i == 0 ? m.a : m.b);
    EXPECT_EQ(m.s.f.interaction.selection, expected) << c.right;
    if (expected.empty()) {
      EXPECT_TRUE(response.events.empty()) << c.right;  // nothing was selected and nothing is
    } else {
      EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"}) << c.right;
    }
    // The press, the threshold flag and the marquee kind are reset in each case, also when the
    // area caught nothing.
    const SelectState state = m.s.state();
    EXPECT_FALSE(state.pressed);
    EXPECT_FALSE(state.moved_past_threshold);
    EXPECT_EQ(state.marquee, MarqueeKind::none);
  }
}

TEST(SelectMarquee, SeventyFiveAndFortyPercent) {
  // The area runs from y = -10 to 110 and so covers both boxes in full height, which leaves the x
  // overlap alone to set the shares.
  Marquee m;
  // a covered 75 % (x 25..100), b 40 % (x 200..240).
  (void)m.box({25, -10}, {240, 110});
  EXPECT_EQ(m.s.f.interaction.selection, std::vector<Entity>{m.a});
}

TEST(SelectMarquee, GroupMemberSelectsGroupOnce) {
  Marquee m;
  const Entity c = m.s.f.box(0, 200, 50, 50);
  const Entity d = m.s.f.box(60, 200, 50, 50);
  // Both members lie wholly inside the area and each resolves to the group, so the result would
  // hold it twice if duplicates were not removed.
  const Entity group = m.s.f.group_of({c, d});
  (void)m.box({-10, 190}, {120, 260});
  EXPECT_EQ(m.s.f.interaction.selection, std::vector<Entity>{group});
}

TEST(SelectMarquee, ChildrenAndNonSelectableAreNeverBoxed) {
  Marquee m;
  // This box and the next lie fully inside the area, so the half-covered rule cannot be what keeps
  // them out.
  const Entity child = m.s.f.box(0, 300, 20, 20);
  (void)m.s.f.world.insert_component(child, core::Parent{m.b});
  const Entity hidden = m.s.f.box(40, 300, 20, 20);
  (void)m.s.f.world.insert_component(hidden, core::NonSelectable{});
  (void)m.box({-10, 290}, {100, 340});
  // The empty result also shows that the parent b is not selected in its child's place.
  EXPECT_TRUE(m.s.f.interaction.selection.empty());
}

TEST(SelectMarquee, ShiftAddsToSelection) {
  Marquee m;
  m.s.select({m.b});
  const core::ToolResponse response = m.box({-10, -10}, {110, 110}, true);
  // The earlier selection keeps its place and the newly boxed element is appended; comparing the
  // vectors checks that order.
  EXPECT_EQ(m.s.f.interaction.selection, (std::vector<Entity>{m.b, m.a}));
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});
}

TEST(SelectMarquee, LassoTakesElementWhoseCentreItHolds) {
  Marquee m;
  // A small triangle around a's centre (50, 50): most of a lies outside it.
  KeyModifiers alt;
  alt.alt = true;
  (void)m.s.down({150, 150}, alt);
  EXPECT_EQ(m.s.state().marquee, MarqueeKind::lasso);
  // The triangle has an area of 200 against 10000 for a, only 2 %, so the box marquee's half rule
  // would reject it. The lasso goes by the centre instead.
  m.s.dragged({{40, 40}, {60, 40}, {50, 60}});
  (void)m.s.up({50, 60});
  EXPECT_EQ(m.s.f.interaction.selection, std::vector<Entity>{m.a});
  EXPECT_TRUE(m.s.state().lasso_world_path.empty());
}

TEST(SelectMarquee, LassoOfTwoPointsClearsTheSelection) {
  Marquee m;
  m.s.select({m.b});
  KeyModifiers alt;
  alt.alt = true;
  (void)m.s.down({150, 150}, alt);
  // Two points enclose no area, so nothing is hit, and without shift the release empties the
  // selection as an area over bare canvas would.
  m.s.dragged({{150, 150}, {160, 160}});
  const core::ToolResponse response = m.s.up({160, 160});
  EXPECT_TRUE(m.s.f.interaction.selection.empty());
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_hide"});
}

TEST(SelectMarquee, LassoContainsIsEvenOdd) {
  // A square with a notch: a point in the notch is outside.
  const std::vector<Vec2> path{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
  // Counting edges to the right of each point: (2, 5) meets x = 4, 6 and 10, three and therefore
  // inside; (5, 2) meets only x = 10, inside; (5, 7) in the notch meets 6 and 10, an even number
  // and outside; (12, 5) meets none.
  EXPECT_TRUE(lasso_contains(path, {2, 5}));
  EXPECT_TRUE(lasso_contains(path, {5, 2}));
  EXPECT_FALSE(lasso_contains(path, {5, 7}));
  EXPECT_FALSE(lasso_contains(path, {12, 5}));
}

// ---- Clicks ----

TEST(SelectRelease, ClickOnEmptyCanvas) {
  for (const bool shift : {false, true}) {
    Marquee m;
    m.s.select({m.a});
    (void)m.s.down({150, 500});
    const core::ToolResponse response = m.s.up({150, 500}, shift);
    // One selection event is raised either way. With shift the selection is kept, yet the release
    // still reports it, with the toolbar shown again.
    ASSERT_EQ(response.events.size(), 1u);
    const json& payload = *response.events[0].payload;
    if (shift) {
      EXPECT_EQ(m.s.f.interaction.selection, std::vector<Entity>{m.a});
      EXPECT_EQ(payload["reason"], "toolbar_show");
      EXPECT_EQ(payload["selection"].size(), 1u);
    } else {
      EXPECT_TRUE(m.s.f.interaction.selection.empty());
      EXPECT_EQ(payload["reason"], "toolbar_hide");
      EXPECT_EQ(payload["selection"], json::array());
    }
  }
}

TEST(SelectRelease, ClickWithoutMoveOnOneElementOfMultiSelectionSelectsItAlone) {
  // A table and another element selected; pressing one of the table's cells records the press, and the
  // release without a drag selects that cell alone.
  Script s;
  // The grouping is linked in both directions: each cell points to the table, and the member list
  // is added only after the loop, once all cells exist.
  const Entity table = s.f.world.spawn();
  (void)s.f.world.insert_component(table, core::EntityType{"table"});
  (void)s.f.world.insert_component(table, core::Group{});
  std::vector<Entity> cells;
  for (int column = 0; column < 2; ++column) {
    const Entity cell = s.f.typed_box("table-cell", column * 20.0f, 0, 20, 20);
    (void)s.f.world.insert_component(cell, core::GroupMember{table});
    cells.push_back(cell);
  }
  (void)s.f.world.insert_component(table, core::GroupMembers{cells});
  const Entity other = s.f.box(100, 0, 20, 20);
  s.select({table, other});

  EXPECT_TRUE(s.down({30, 10}).is_handled);
  // The second cell spans x = 20 to 40, so x = 30 hits it. The press only remembers the cell; the
  // selection must stay whole until the release, because a drag could still move all of it.
  EXPECT_EQ(s.state().press_entity, cells[1]);
  EXPECT_EQ(s.f.interaction.selection, (std::vector<Entity>{table, other}));
  const core::ToolResponse response = s.up({30, 10});
  EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{cells[1]});
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});
  const SelectState state = s.state();
  EXPECT_EQ(state.last_clicked_entity, cells[1]);
  // The remembered cell is reset to the no-entity value, so a later release cannot select it
  // again.
  EXPECT_EQ(state.press_entity, (Entity{0, 1}));
  EXPECT_FALSE(state.pressed);
}

TEST(SelectRelease, ReleaseAfterSpawnedDragSelectsTheNewElement) {
  Script s;
  const Entity old = s.f.box(0, 0, 10, 10);
  s.select({old});
  const Entity spawned = s.f.box(50, 50, 10, 10);
  SelectState state;
  state.pressed = true;
  // Sets by hand what a drag would have left: a pending spawn whose entity already exists. Its
  // non-zero index sets it apart from a hand-out that was never spawned.
  state.pending_spawn = PendingSpawn{{json::object()}, spawned};
  set_select_state(s.f.interaction, state);
  const core::ToolResponse response = s.up({55, 55});
  EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{spawned});
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});
  EXPECT_FALSE(s.state().pending_spawn);
  EXPECT_FALSE(s.state().pressed);
  EXPECT_EQ(s.cursor(), "default");
}

TEST(SelectRelease, HandOutNeverSpawnedIsDroppedQuietly) {
  Script s;
  auto log = std::make_shared<HandOutLog>();
  s.f.plugins.insert(std::make_unique<NoteDouble>(log));
  (void)s.f.box(0, 0, 50, 50);
  (void)s.down({10, 10});
  // Released without a drag, so the pending spawn has no entity; it is discarded without an event
  // and the pressed stack is not selected either.
  const core::ToolResponse response = s.up({10, 10});
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.events.empty());
  EXPECT_FALSE(s.state().pending_spawn);
  EXPECT_TRUE(s.f.interaction.selection.empty());
}

TEST(SelectRelease, PressAndReleaseOnElementWithoutDragEndsTheArmedMove) {
  Script s;
  const Entity a = s.f.box(0, 0, 50, 50);
  const core::ToolResponse pressed = s.down({10, 10});
  // The press alone raises both reasons, hide first and then show, so a listener that acts on the
  // last one ends with the toolbar visible.
  EXPECT_EQ(test::selection_reasons(pressed), (std::vector<std::string>{"toolbar_hide", "toolbar_show"}));
  const core::ToolResponse released = s.up({10, 10});
  EXPECT_EQ(response_names(released), std::vector<std::string>{"selection"});
  EXPECT_EQ(s.f.interaction.selection, std::vector<Entity>{a});
  // The press had armed a move; unless the release cleared it, later pointer moves would still
  // drag the element.
  EXPECT_TRUE(std::holds_alternative<drag_mode::None>(s.state().drag_mode));
}

TEST(SelectRelease, EditedTextTakesTheRelease) {
  Script s;
  const Entity text = s.f.typed_box("text", 0, 0, 100, 30);
  s.f.interaction.push_editing_entity(text);
  (void)s.down({10, 10});
  // Drops the entries the press made, leaving only what the release sends to the behavior.
  s.log->clear();
  const core::ToolResponse response = s.up({12, 10});
  EXPECT_EQ(*s.log, std::vector<std::string>{"up"});
  EXPECT_EQ(test::selection_reasons(response), std::vector<std::string>{"toolbar_show"});
  EXPECT_EQ(s.f.interaction.editing_entities, std::vector<Entity>{text});
}

// The area selection through the index gives the full walk's answer, also for elements the index has not
// seen yet.
TEST(SelectMarquee, IndexedWalkAgreesWithFullWalk) {
  Script s;
  std::vector<Entity> boxes;
  // Eight columns and five rows at a spacing of 30, with gaps of 10 between boxes; integer
  // division gives the row. Box 39 starts in column 7, row 4, at (210, 120).
  for (int i = 0; i < 40; ++i) boxes.push_back(s.f.box(static_cast<float>(i % 8) * 30.0f, static_cast<float>(i / 8) * 30.0f, 20, 20));
  core::BoundsTree index;
  std::vector<std::pair<Entity, core::Rect>> rects;
  for (const Entity e : boxes) {
    const auto t = s.f.world.get<core::Transform>(e);
    rects.emplace_back(e, core::Rect{t->position.x, t->position.y, t->position.x + 20, t->position.y + 20});
  }
  index.assign(rects);
  // Clears the changes recorded while the boxes were made, so the move below is the one the
  // tracker reports. Otherwise all boxes would count as changed and the index would hardly be
  // tested.
  s.f.world.changes.clear();
  // Moved after the index was filled: found through the change tracker.
  (void)s.f.world.insert_component(boxes[39], core::Transform{{35, 35}, {1, 1}, 0, 0});
  auto context = s.f.context();
  // Takes the four grid boxes at 30 and 60 on each axis, plus the moved one at (35, 35). Boxes at
  // 90 reach only 5 of their 20 units into the area, under half.
  const core::Rect area{25, 25, 95, 95};
  const auto indexed = box_selection_targets(context, area, &index);
  const auto full = box_selection_targets(context, area);
  EXPECT_EQ(indexed, full);
  // Guards against both walks agreeing while missing the moved box, which the comparison above
  // would let through.
  EXPECT_NE(std::find(full.begin(), full.end(), boxes[39]), full.end());
  // Box 39's new centre (45, 45) is inside the triangle, its old one (220, 130) outside, so the
  // lasso walk also depends on the tracked change.
  const std::vector<Vec2> triangle{{0, 0}, {200, 0}, {0, 200}};
  EXPECT_EQ(lasso_selection_targets(context, triangle, &index), lasso_selection_targets(context, triangle));
}

}  // namespace
}  // namespace quillmere::renderer
