// The image tool: its settings, its one-shot placements, and a placement carried out by the host.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/plugins/image_element/image_element_plugin.hpp"
#include "quillmere/plugins/image_element/render/image_renderer.hpp"
#include "quillmere/plugins/image_element/tool/image_tool.hpp"
#include "support/host_harness.hpp"
#include "support/tool_calls.hpp"

namespace quillmere::plugins::image_element {
namespace {

using core::Vec2;
using nlohmann::json;
namespace te = core::tool_event;

// Calls the tool directly, without a host: a test sets the inherited input, sends an event or a
// frame and reads the response that comes back. GoogleTest builds a new fixture for each test, so
// each one starts with a tool that has no URL and the default size.
class ImageToolCalls : public kavelo::testing::ToolCalls<ImageTool> {
 protected:
  // The response of a placement at the point, with its one component.
  static json placed_component(const core::ToolResponse& response) {
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(response.activate_tool, "select");
    EXPECT_TRUE(response.commands.empty());
    // Both sizes are checked before anything is indexed. The failure is added by hand because the
    // ASSERT macros return without a value and cannot be used in a function that returns one.
    if (response.spawn_requests.size() != 1 || response.spawn_requests[0].components.size() != 1) {
      ADD_FAILURE() << "not one spawn of one component";
      return json();
    }
    return response.spawn_requests[0].components[0];
  }
};

// The press is reported as handled although nothing is placed, and no other tool is asked for, so
// the image tool stays active and waits for its URL.
TEST_F(ImageToolCalls, BeforeAnyUrlAPressIsConsumedAndTheToolStays) {
  const auto response = event(press());
  EXPECT_TRUE(response.is_handled);
  EXPECT_FALSE(response.activate_tool);
  EXPECT_TRUE(response.spawn_requests.empty());
}

// Each setting is judged by itself: one that is absent or of the wrong kind leaves its value alone
// and does not spoil the others. Numbers below 1 are raised to 1, while text is not converted.
TEST_F(ImageToolCalls, SettingsChangeOnlyWhatTheyGiveInTheRightKind) {
  struct Case {
    const char* name;
    json settings;
    std::optional<std::string> url;
    std::string object_key;
    float width, height;
  };
  const Case cases[] = {
      {"nothing", json::object(), std::nullopt, "", 320, 200},
      {"blank url ignored", {{"url", "   "}}, std::nullopt, "", 320, 200},
      {"empty url ignored", {{"url", ""}}, std::nullopt, "", 320, 200},
      {"url kept with its spaces", {{"url", " a "}}, " a ", "", 320, 200},
      {"url of the wrong kind", {{"url", 7}}, std::nullopt, "", 320, 200},
      {"empty object key taken", {{"object_key", ""}}, std::nullopt, "", 320, 200},
      {"object key", {{"object_key", "boards/b/k.png"}}, std::nullopt, "boards/b/k.png", 320, 200},
      {"width below 1 becomes 1", {{"width", 0.25}}, std::nullopt, "", 1, 200},
      {"width as text unchanged", {{"width", "5"}}, std::nullopt, "", 320, 200},
      {"height", {{"height", 480}}, std::nullopt, "", 320, 480},
      {"negative height becomes 1", {{"height", -3}}, std::nullopt, "", 320, 1},
      {"not an object", json::array({1, 2}), std::nullopt, "", 320, 200},
  };
  // A new tool for each case keeps one case's settings from showing up in the next. None of these
  // settings may arm a placement.
  for (const Case& c : cases) {
    ImageTool fresh;
    fresh.configure(c.settings);
    EXPECT_EQ(fresh.url(), c.url) << c.name;
    EXPECT_EQ(fresh.object_key(), c.object_key) << c.name;
    EXPECT_EQ(fresh.width(), c.width) << c.name;
    EXPECT_EQ(fresh.height(), c.height) << c.name;
    EXPECT_FALSE(fresh.spawn_pending()) << c.name;
  }
  ImageTool kept;
  kept.configure({{"url", "u"}, {"object_key", "k"}});
  // Blank text and a width given as a word must not wipe out what was set before, and the object
  // key is kept because this call does not mention it. Blankness is only a test: a URL that passes
  // it keeps its spaces.
  kept.configure({{"url", "  "}, {"width", "wide"}});
  EXPECT_EQ(kept.url(), "u");
  EXPECT_EQ(kept.object_key(), "k");
  EXPECT_EQ(kept.width(), 320.0f);
}

TEST_F(ImageToolCalls, TheComponentCarriesUrlKeySizeAndZIndexOneButNoFileName) {
  tool.configure({{"url", "https://media.example/a.png"}, {"object_key", "k"}, {"width", 640}, {"height", 480},
                  {"filename", "a.png"}});
  // A press places the image at the pointer's world position. Both numbers are exact in binary, so
  // they can be compared for equality after going from float to JSON.
  input.world_position = {12.5f, -4.0f};
  const json component = placed_component(event(press()));
  EXPECT_EQ(component, (json{{"type", "image.source"},
                             {"url", "https://media.example/a.png"},
                             {"object_key", "k"},
                             {"width", 640.0},
                             {"height", 480.0},
                             {"x", 12.5},
                             {"y", -4.0},
                             {"zIndex", 1}}));
  // Needs its own check because JSON values compare by number: 1.0 would pass as equal to 1 in the
  // comparison above.
  EXPECT_TRUE(component["zIndex"].is_number_integer());
  EXPECT_EQ(tool.url(), "https://media.example/a.png") << "kept for the next activation";
}

// The request is a flag and not a count. Asking twice before a frame still gives one image, and
// the frame that places it clears the flag, so the next one has nothing to handle.
TEST_F(ImageToolCalls, SpawnPlacesOneImageAtTheViewCentreOnTheNextFrame) {
  tool.configure({{"url", "u"}, {"spawn", true}});
  tool.configure({{"spawn", true}});
  EXPECT_TRUE(tool.spawn_pending());
  input.view_center = {300.0f, 150.0f};
  const json component = placed_component(frame());
  EXPECT_EQ(component["x"], 300.0);
  EXPECT_EQ(component["y"], 150.0);
  EXPECT_FALSE(tool.spawn_pending());
  EXPECT_FALSE(frame().is_handled) << "two requests make one image";
}

TEST_F(ImageToolCalls, SpawnWithoutUrlIsDroppedAndOnlyTrueArmsIt) {
  // Without a URL the next frame uses up the request and places nothing. If it were kept, an image
  // would appear by surprise as soon as some later call supplied a URL.
  tool.configure({{"spawn", true}});
  EXPECT_FALSE(frame().is_handled);
  EXPECT_FALSE(tool.spawn_pending()) << "the request is dropped, not kept for a later url";
  tool.configure({{"url", "u"}});
  EXPECT_FALSE(frame().is_handled);
  // Only the JSON boolean true arms the tool. The number 1 and the text "true" are not converted,
  // although a URL is set by now and a placement would be possible.
  for (const json& value : {json(false), json(1), json("true")}) {
    tool.configure({{"spawn", value}});
    EXPECT_FALSE(tool.spawn_pending()) << value.dump();
  }
}

TEST_F(ImageToolCalls, EscapeHandsOverToSelectAndOtherInputIsNotHandled) {
  // The URL is set first so that an ignored input cannot be put down to having nothing to place.
  tool.configure({{"url", "u"}});
  const auto escape = event(key("Escape"));
  EXPECT_TRUE(escape.is_handled);
  EXPECT_EQ(escape.activate_tool, "select");
  EXPECT_TRUE(escape.spawn_requests.empty());
  EXPECT_FALSE(event(key("ArrowLeft")).is_handled);
  EXPECT_FALSE(event(press(2)).is_handled);
  EXPECT_FALSE(event(te::PointerMove{}).is_handled);
  EXPECT_FALSE(event(te::PointerUp{}).is_handled);
}

TEST_F(ImageToolCalls, ActivationShowsTheCrosshairUntilDeactivated) {
  // One context serves both calls, and the tool's cursor change is read back from the fixture's
  // interaction state. Deactivation has to restore the default, or the crosshair would stay on
  // under the next tool.
  core::ToolCallContext context{world, input, behaviors, interaction};
  tool.activate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
  tool.deactivate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
}

TEST(ImageToolIdentity, TheRowBuildsTheToolAndTheRenderer) {
  auto set = builtin::load_plugins();
  ASSERT_TRUE(set) << set.error();
  const core::Tool* found = nullptr;
  for (const auto& tool : set->tools) {
    // Borrowed from the plugin set, which keeps ownership, so the pointer is good only as long as
    // the set lives.
    if (tool->id() == "image") found = tool.get();
  }
  ASSERT_NE(found, nullptr);
  const auto* image = found->as<ImageTool>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(found->icon(), "image");
  EXPECT_FALSE(found->shortcut());
  EXPECT_FALSE(image->url());
  EXPECT_EQ(image->width(), 320.0f);
  EXPECT_EQ(image->height(), 200.0f);
  bool renderer_found = false;
  for (const auto& renderer : set->renderers) renderer_found = renderer_found || renderer->name() == "image-element";
  EXPECT_TRUE(renderer_found);
}

// ---- On the host ----

class ImageToolOnHost : public ::testing::Test {
 protected:
  // Static because the constructor calls it to initialise the host, when the fixture is not yet
  // fully built.
  static kavelo::test::TestHostOptions options() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<ImageElementPlugin>());
    options.extra_tools.push_back(std::make_unique<ImageTool>());
    return options;
  }

  ImageToolOnHost() : host(options()) {
    // The view is centred away from the origin, so an image placed at (0, 0) by mistake could not
    // pass for one placed at the centre.
    host->place_view(200.0f, -50.0f, 1.0f);
    host->resize(1280, 720, 1.0f, 1280, 720);
  }

  // Gathers the entities that carry an image source. The tests check the count before they index,
  // so they do not rely on the order of the query.
  std::vector<core::Entity> images() {
    std::vector<core::Entity> out;
    for (auto [entity, source] : host->world.query<const ImageSource>()) {
      (void)source;
      out.push_back(entity);
    }
    return out;
  }

  kavelo::test::TestHost host;
};

TEST_F(ImageToolOnHost, AnUploadedImageAppearsCentredInTheViewOnTheNextFrame) {
  // Settings and the spawn request arrive together with the activation. That alone creates
  // nothing: the request waits for the next frame, as the empty list below shows.
  host->activate_tool("image", json{{"url", "/files/a.png"}, {"object_key", "k"}, {"width", 400}, {"height", 300},
                                    {"filename", "a.png"}, {"spawn", true}});
  EXPECT_TRUE(images().empty());
  host.frame();
  const auto placed = images();
  ASSERT_EQ(placed.size(), 1u);
  const auto transform = host->world.get<core::Transform>(placed[0]);
  ASSERT_TRUE(transform);
  EXPECT_FLOAT_EQ(transform->position.x, 200.0f);
  EXPECT_FLOAT_EQ(transform->position.y, -50.0f);
  const auto source = host->world.get<ImageSource>(placed[0]);
  EXPECT_EQ(source->url, "/files/a.png");
  EXPECT_EQ(source->object_key, "k");
  // The file name was among the settings, but the tool leaves it out of the component it spawns,
  // so the source keeps an empty one.
  EXPECT_EQ(source->filename, "");
  EXPECT_EQ(source->width, 400.0f);
  const auto z = host->world.get<core::ZIndex>(placed[0]);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->layer, core::ZIndex::normal_layer) << "the host then stacks it on top";
  EXPECT_EQ(host->tools.active(), "select");
  // A further frame must not place a second image: the request was used up and the select tool is
  // active by now.
  host.frame();
  EXPECT_EQ(images().size(), 1u);
}

}  // namespace
}  // namespace quillmere::plugins::image_element
