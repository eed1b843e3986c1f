// The icon tool: configuration, a click and a drag placing one icon each, the live preview, Escape and
// deactivation, and the same gestures through the board engine host with the built-in plug-in set.

#include "tool/svg_tool.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "support/host_harness.hpp"
#include "support/tool_calls.hpp"

namespace quillmere::plugins::svg {
namespace {

using core::Vec2;
using nlohmann::json;
namespace te = core::tool_event;

// Sends single pointer events straight to the tool, with no host in between. The events carry
// buttons and modifiers but no place, so each helper writes input.world_position before it sends
// its event; the other order would give the tool the previous point.
class SvgToolCalls : public kavelo::testing::ToolCalls<SvgTool> {
 protected:
  core::ToolResponse down(Vec2 at, std::uint16_t button = 0) {
    input.world_position = at;
    return event(press(button));
  }
  // Here buttons is the mask of buttons held during the move, where 1 is the primary one and 0 is
  // none. In down and up, button is the index of the button that changed, and there 0 is the
  // primary one.
  core::ToolResponse move(Vec2 at, std::uint16_t buttons = 1) {
    input.world_position = at;
    return event(te::PointerMove{.buttons = buttons, .modifiers = {}});
  }
  core::ToolResponse up(Vec2 at, std::uint16_t button = 0) {
    input.world_position = at;
    return event(te::PointerUp{.button = button, .modifiers = {}});
  }
  // Only the answer to the release is returned, since that is the one carrying the spawn request.
  // The gesture makes a single move, straight to the end point.
  core::ToolResponse drag(Vec2 from, Vec2 to) {
    down(from);
    move(to);
    return up(to);
  }
  const SvgPreview* preview() const { return interaction.tool_state<SvgPreview>(svg_preview_state); }

  // The one placed icon's component, or null JSON when the response places none.
  static json placed(const core::ToolResponse& response) {
    // Both sizes are checked before indexing, so an empty or unexpected response becomes null JSON
    // and fails a comparison with a real icon instead of reading past the end.
    if (response.spawn_requests.size() != 1 || response.spawn_requests[0].components.size() != 1) return json();
    return response.spawn_requests[0].components[0];
  }
};

TEST_F(SvgToolCalls, IdentityAndDefaults) {
  EXPECT_EQ("svg", tool.id());
  EXPECT_EQ("svg", tool.icon());
  EXPECT_EQ(std::nullopt, tool.shortcut());
  EXPECT_EQ("", tool.icon_name());
  EXPECT_EQ("/assets/svg/icons.atlas", tool.atlas());
  EXPECT_EQ(48.0f, tool.click_width());
  EXPECT_EQ(48.0f, tool.click_height());
}

// The press is swallowed but starts no drag, so the move and the release that follow find nothing
// to work on and are left unhandled.
TEST_F(SvgToolCalls, WithoutAnIconNameAClickIsConsumedAndPlacesNothing) {
  const auto pressed = down({10, 10});
  EXPECT_TRUE(pressed.is_handled);
  EXPECT_FALSE(tool.dragging());
  EXPECT_FALSE(move({100, 100}).is_handled);
  EXPECT_EQ(nullptr, preview());
  const auto released = up({100, 100});
  EXPECT_FALSE(released.is_handled);
  EXPECT_TRUE(released.spawn_requests.empty());
}

struct ConfigureCase {
  const char* settings;
  const char* name;
  const char* atlas;
  float width, height;
};

// The rows fix the precedence. A string iconName beats icon, but the number 5 is skipped and icon
// is used. A numeric size beats width and height, and sizes under 1 are raised to 1, so 0.2 gives
// 1. Values of the wrong type, and settings that are not an object, leave the defaults in place.
TEST_F(SvgToolCalls, ConfigurationTakesEachKeyOfTheRightType) {
  const ConfigureCase cases[] = {
      {R"({"icon": "star"})", "star", "/assets/svg/icons.atlas", 48, 48},
      {R"({"iconName": 5, "icon": "star"})", "star", "/assets/svg/icons.atlas", 48, 48},
      {R"({"iconName": "heart", "icon": "star"})", "heart", "/assets/svg/icons.atlas", 48, 48},
      {R"({"iconName": "Heart", "atlas": "/assets/emoji/smiles/emoji.atlas"})", "Heart",
       "/assets/emoji/smiles/emoji.atlas", 48, 48},
      {R"({"width": 30, "height": 0.2})", "", "/assets/svg/icons.atlas", 30, 1},
      {R"({"width": 30, "height": 20, "size": 0.5})", "", "/assets/svg/icons.atlas", 1, 1},
      {R"({"size": "big", "width": "wide", "atlas": 3})", "", "/assets/svg/icons.atlas", 48, 48},
      {R"([1, 2])", "", "/assets/svg/icons.atlas", 48, 48},
  };
  for (const ConfigureCase& c : cases) {
    // Settings accumulate on a tool from one configure call to the next, so each row needs a new
    // one; a shared tool would carry a name or size over into later rows.
    SvgTool fresh;
    fresh.configure(json::parse(c.settings));
    EXPECT_EQ(c.name, fresh.icon_name()) << c.settings;
    EXPECT_EQ(c.atlas, fresh.atlas()) << c.settings;
    EXPECT_EQ(c.width, fresh.click_width()) << c.settings;
    EXPECT_EQ(c.height, fresh.click_height()) << c.settings;
  }
  // A later configuration without a name keeps the earlier one.
  tool.configure(json{{"iconName", "star"}});
  tool.configure(json{{"size", 64}});
  EXPECT_EQ("star", tool.icon_name());
}

// The pointer travels 5 units on each axis, too little for a box, so the icon takes the click
// size. Its x and y are the release point (15, 25), not the press point (10, 20).
TEST_F(SvgToolCalls, AClickPlacesAClickSizedIconOnTheReleasePointAndHandsOverToSelect) {
  tool.configure(json{{"iconName", "star"}});
  down({10, 20});
  const auto response = up({15, 25});
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ("select", response.activate_tool.value_or(""));
  ASSERT_EQ(1u, response.spawn_requests.size());
  // The response hands over to the select tool, yet does not ask for the new icon to be selected.
  EXPECT_FALSE(response.spawn_requests[0].select);
  // The whole object is compared, so a missing key or an additional one fails as well as a wrong
  // value.
  EXPECT_EQ((json{{"type", "svg.icon"}, {"icon", "star"}, {"atlas", "/assets/svg/icons.atlas"}, {"width", 48.0},
                  {"height", 48.0}, {"x", 15.0}, {"y", 25.0}}),
            placed(response));
  EXPECT_FALSE(tool.dragging());

  // Only the size changes here; the name "star" stays from the first configure call, without which
  // the click would place nothing. The 0.5 is raised to 1 on both axes.
  tool.configure(json{{"size", 0.5}});
  down({0, 0});
  const json small = placed(up({0, 0}));
  EXPECT_EQ(1.0, small["width"]);
  EXPECT_EQ(1.0, small["height"]);
}

// Both axes must exceed 20 for the box to count. From (0, 0) to (100, 50) they do, so the icon is
// 100 by 50 and its position is the middle of the box, (50, 25).
TEST_F(SvgToolCalls, ADragFillsTheDraggedBoxUnlessItIsTwentyUnitsOrLessOnAnAxis) {
  tool.configure(json{{"iconName", "star"}});
  const json box = placed(drag({0, 0}, {100, 50}));
  EXPECT_EQ(100.0, box["width"]);
  EXPECT_EQ(50.0, box["height"]);
  EXPECT_EQ(50.0, box["x"]);
  EXPECT_EQ(25.0, box["y"]);

  // The height of 10 is too small, so the width of 100 is dropped too: the icon is click-sized and
  // sits on the release point (100, 10), not at the middle of the drag.
  const json flat = placed(drag({0, 0}, {100, 10}));
  EXPECT_EQ(48.0, flat["width"]);
  EXPECT_EQ(100.0, flat["x"]);
  EXPECT_EQ(10.0, flat["y"]);

  // Exactly 20 still counts as a click, so the limit itself belongs to the small side.
  const json edge = placed(drag({0, 0}, {20, 100}));
  EXPECT_EQ(48.0, edge["width"]);

  // The mirror drag gives the same box.
  EXPECT_EQ(placed(drag({0, 0}, {100, 50})), placed(drag({100, 50}, {0, 0})));
  // This is the other diagonal, where one axis grows while the other shrinks. Either direction
  // covers 0 to 100 by 0 to 50, so each axis has to be ordered on its own.
  EXPECT_EQ(placed(drag({100, 0}, {0, 50})), placed(drag({0, 50}, {100, 0})));
}

// A press alone shows no preview; the first move creates it. The drag runs up and to the left,
// from (100, 50) to (0, 0), and still gives a positive 100 by 50 box centred on (50, 25).
TEST_F(SvgToolCalls, TheDragShowsItsBoxAsThePreviewUntilRelease) {
  tool.configure(json{{"iconName", "heart"}, {"atlas", "/assets/emoji/smiles/emoji.atlas"}});
  down({100, 50});
  EXPECT_EQ(nullptr, preview());
  // Cleared after the press, so that the check below can only be met by a redraw the move asked
  // for.
  interaction.needs_redraw = false;
  EXPECT_TRUE(move({0, 0}).is_handled);
  ASSERT_NE(nullptr, preview());
  EXPECT_EQ((SvgPreview{"heart", "/assets/emoji/smiles/emoji.atlas", 50, 25, 100, 50}), *preview());
  EXPECT_TRUE(interaction.needs_redraw);
  // Moves without the primary button held are not the tool's.
  EXPECT_FALSE(move({500, 500}, 0).is_handled);
  // Had the ignored move to (500, 500) been applied, the width would now be 400, the distance from
  // the press at x = 100.
  EXPECT_EQ(100.0f, preview()->width);
  const json icon = placed(up({0, 0}));
  EXPECT_EQ(nullptr, preview());
  EXPECT_EQ(50.0, icon["x"]);
}

// A press of button 2 starts nothing, and its release during a primary drag does not end that
// drag. Wheel, other keys and frame events also pass through unhandled while the drag is still on.
TEST_F(SvgToolCalls, OtherButtonsAreNotTheTools) {
  tool.configure(json{{"iconName", "star"}});
  EXPECT_FALSE(down({0, 0}, 2).is_handled);
  EXPECT_FALSE(tool.dragging());
  down({0, 0});
  EXPECT_FALSE(up({0, 0}, 2).is_handled);
  EXPECT_TRUE(tool.dragging());
  EXPECT_FALSE(event(te::Wheel{}).is_handled);
  EXPECT_FALSE(event(key("KeyA")).is_handled);
  EXPECT_FALSE(frame().is_handled);
}

// Escape clears the drag as well as the preview. That is why the later release at (100, 100) is
// not handled: it would otherwise place an icon the user had just given up.
TEST_F(SvgToolCalls, EscapeDropsTheDragAndReturnsToSelectWithoutAnIcon) {
  tool.configure(json{{"iconName", "star"}});
  down({0, 0});
  move({100, 100});
  ASSERT_NE(nullptr, preview());
  const auto escaped = event(key("Escape"));
  EXPECT_TRUE(escaped.is_handled);
  EXPECT_EQ("select", escaped.activate_tool.value_or(""));
  EXPECT_TRUE(escaped.spawn_requests.empty());
  EXPECT_EQ(nullptr, preview());
  EXPECT_EQ(core::CursorKind(core::CursorKind::Named::Default), interaction.cursor);
  EXPECT_FALSE(up({100, 100}).is_handled);
  // Also without a drag.
  EXPECT_EQ("select", event(key("Escape")).activate_tool.value_or(""));
}

TEST_F(SvgToolCalls, DeactivationEndsTheDragAndRestoresTheCursor) {
  // The context is built over the fixture's own interaction state, so cursor and preview changes
  // made by activate and deactivate show up where the checks read them.
  core::ToolCallContext context{world, input, behaviors, interaction};
  tool.activate(context);
  EXPECT_EQ(core::CursorKind(core::CursorKind::Named::Crosshair), interaction.cursor);
  tool.configure(json{{"iconName", "star"}});
  down({0, 0});
  move({50, 50});
  tool.deactivate(context);
  EXPECT_FALSE(tool.dragging());
  EXPECT_EQ(nullptr, preview());
  EXPECT_EQ(core::CursorKind(core::CursorKind::Named::Default), interaction.cursor);
}

// The tool as the application reaches it: activated with a pick's settings through the host.
class SvgToolOnHost : public ::testing::Test {
 protected:
  // The format is set before the state is moved into the host options, and it matches the target
  // texture's. The host and the world's clock resource share one manual clock, so time moves only
  // when frame advances it. The view is at the origin with zoom 1, and one frame runs before any
  // test body.
  SvgToolOnHost() {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->world.insert_resource(core::WorldClock{&clock});
    auto texture = device->create_texture({"svg_tool_target", {256, 256, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm,
                                           gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    target = *(*texture)->create_view();
    driver = std::make_unique<kavelo::test::InputDriver>(*host);
    host->set_id_ordinal(3);
    host->set_view(0.0f, 0.0f, 1.0f);
    frame();
  }
  void frame() {
    clock.advance(std::chrono::milliseconds(20));
    host->update(target, 256, 256);
  }
  // The input driver takes screen points while the tests think in world units, so the points go
  // through the host's current camera.
  Vec2 screen(Vec2 world) const {
    const auto point = host->camera().world_to_screen(world.x, world.y);
    return {point.x, point.y};
  }
  std::vector<core::Entity> icons() const {
    std::vector<core::Entity> out;
    for (auto [entity, icon] : host->world.query<const SvgIconSource>()) {
      (void)icon;
      out.push_back(entity);
    }
    return out;
  }

  // Members are destroyed in reverse order. The driver, built from the host, goes first, then the
  // host, and the clock both were set up around goes last; moving the clock below the host would
  // leave the host holding a dangling pointer during its destruction.
  utils::ManualClock clock{1'765'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::shared_ptr<gpu::TextureView> target;
  std::unique_ptr<renderer::Host> host;
  std::unique_ptr<kavelo::test::InputDriver> driver;
};

TEST_F(SvgToolOnHost, APickedIconIsPlacedByAClickAndALargerOneByADrag) {
  host->activate_tool("svg", json{{"iconName", "star"}});
  ASSERT_EQ("svg", host->tools.active());
  const Vec2 click = screen({10, 20});
  driver->press(click.x, click.y);
  driver->release(click.x, click.y);
  frame();
  ASSERT_EQ(1u, icons().size());
  const core::Entity first = icons()[0];
  EXPECT_EQ("star", host->world.get<SvgIconSource>(first)->icon);
  EXPECT_EQ(48.0f, host->world.get<SvgIconSource>(first)->width);
  EXPECT_EQ((Vec2{10, 20}), host->world.get<core::Transform>(first)->position);
  EXPECT_EQ("select", host->tools.active());

  // Placing the first icon switched to the select tool, so the svg tool must be activated again
  // before the drag.
  host->activate_tool("svg", json{{"iconName", "star"}});
  const Vec2 from = screen({-100, -100});
  const Vec2 to = screen({20, 0});
  driver->route_drag(from.x, from.y, to.x, to.y);
  frame();
  ASSERT_EQ(2u, icons().size());
  // The query's order is not relied on: the first icon is skipped by its entity. The other spans x
  // from -100 to 20 and y from -100 to 0, hence 120 by 100 centred on (-40, -50).
  for (const core::Entity entity : icons()) {
    if (entity == first) continue;
    EXPECT_EQ(120.0f, host->world.get<SvgIconSource>(entity)->width);
    EXPECT_EQ(100.0f, host->world.get<SvgIconSource>(entity)->height);
    EXPECT_EQ((Vec2{-40, -50}), host->world.get<core::Transform>(entity)->position);
  }
}

}  // namespace
}  // namespace quillmere::plugins::svg
