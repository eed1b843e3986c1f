// The video tool: its settings, its one-shot placements, and an uploaded video placed on a board engine
// built from the built-in plug-in list, whose poster is asked for once the card is in view.

#include <gtest/gtest.h>

#include <chrono>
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
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/eventually.hpp"
#include "support/host_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "tool/video_tool.hpp"
#include "support/tool_calls.hpp"

namespace quillmere::plugins::video_element {
namespace {

using nlohmann::json;
namespace te = core::tool_event;

class VideoToolCalls : public kavelo::testing::ToolCalls<VideoTool> {
 protected:
  // The one component of a placement, which selects the new card and hands over to "select".
  static json placed_component(const core::ToolResponse& response) {
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(response.activate_tool, "select");
    EXPECT_TRUE(response.commands.empty());
    if (response.spawn_requests.size() != 1 || response.spawn_requests[0].components.size() != 1) {
      ADD_FAILURE() << "not one spawn of one component";
      return json();
    }
    EXPECT_TRUE(response.spawn_requests[0].select);
    EXPECT_FALSE(response.spawn_requests[0].begin_editing);
    return response.spawn_requests[0].components[0];
  }
};

TEST_F(VideoToolCalls, BeforeAnyUrlAPressIsConsumedAndTheToolStays) {
  const auto response = event(press());
  EXPECT_TRUE(response.is_handled);
  EXPECT_FALSE(response.activate_tool);
  EXPECT_TRUE(response.spawn_requests.empty());
}

TEST_F(VideoToolCalls, AUrlAlonePlacesTheDefaultCardAtThePointerSelected) {
  tool.configure({{"url", "https://files/clip.mp4"}});
  input.world_position = {120.0f, -40.0f};
  const json component = placed_component(event(press()));
  EXPECT_EQ(component, (json{{"type", "video.source"},
                             {"url", "https://files/clip.mp4"},
                             {"poster_url", ""},
                             {"object_key", ""},
                             {"poster_object_key", ""},
                             {"filename", ""},
                             {"duration", 0.0},
                             {"width", 320.0},
                             {"height", 180.0},
                             {"x", 120.0},
                             {"y", -40.0},
                             {"zIndex", 1}}));
  EXPECT_TRUE(component["zIndex"].is_number_integer());
  // The address is not used up: the next activation places another card of the same video.
  input.world_position = {500.0f, 10.0f};
  const json second = placed_component(event(press()));
  EXPECT_EQ(second["url"], "https://files/clip.mp4");
  EXPECT_EQ(second["x"], 500.0);
}

TEST_F(VideoToolCalls, SettingsChangeOnlyWhatTheyGiveInTheRightKind) {
  struct Case {
    const char* name;
    json settings;
    std::optional<std::string> url;
    std::string poster_url;
    float duration, width, height;
  };
  const Case cases[] = {
      {"nothing", json::object(), std::nullopt, "", 0, 320, 180},
      {"blank url ignored", {{"url", " \t "}}, std::nullopt, "", 0, 320, 180},
      {"url kept with its blanks", {{"url", " a "}}, " a ", "", 0, 320, 180},
      {"url of the wrong kind", {{"url", 7}}, std::nullopt, "", 0, 320, 180},
      {"width below 1 becomes 1", {{"width", 0.25}}, std::nullopt, "", 0, 1, 180},
      {"width as text unchanged", {{"width", "640"}}, std::nullopt, "", 0, 320, 180},
      {"height", {{"height", 360}}, std::nullopt, "", 0, 320, 360},
      {"negative duration becomes 0", {{"duration", -5}}, std::nullopt, "", 0, 320, 180},
      {"duration", {{"duration", 4.5}}, std::nullopt, "", 4.5f, 320, 180},
      {"posterUrl is not this tool's key", {{"posterUrl", "p.png"}}, std::nullopt, "", 0, 320, 180},
      {"poster_url", {{"poster_url", "p.png"}}, std::nullopt, "p.png", 0, 320, 180},
      {"not an object", json::array({1, 2}), std::nullopt, "", 0, 320, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoTool fresh;
    fresh.configure(c.settings);
    EXPECT_EQ(fresh.url(), c.url);
    EXPECT_EQ(fresh.new_video_component(0, 0)["poster_url"], c.poster_url);
    EXPECT_EQ(fresh.duration(), c.duration);
    EXPECT_EQ(fresh.width(), c.width);
    EXPECT_EQ(fresh.height(), c.height);
    EXPECT_FALSE(fresh.spawn_pending());
  }
}

TEST_F(VideoToolCalls, LaterSettingsKeepWhatTheyDoNotReplace) {
  tool.configure({{"url", "u"}, {"poster_url", "p.png"}, {"object_key", "k"}, {"poster_object_key", "pk"},
                  {"filename", "Демо.mp4"}, {"duration", 4}, {"width", 640}, {"height", 360}});
  tool.configure({{"url", "   "}, {"width", "wide"}, {"posterUrl", "other.png"}});
  EXPECT_EQ(tool.url(), "u");
  json component = tool.new_video_component(1, 2);
  EXPECT_EQ(component["poster_url"], "p.png");
  EXPECT_EQ(component["object_key"], "k");
  EXPECT_EQ(component["poster_object_key"], "pk");
  EXPECT_EQ(component["filename"], "Демо.mp4");
  EXPECT_EQ(component["duration"], 4.0);
  EXPECT_EQ(component["width"], 640.0);
  tool.configure({{"poster_url", ""}});
  EXPECT_EQ(tool.new_video_component(1, 2)["poster_url"], "") << "an empty string clears";
}

TEST_F(VideoToolCalls, SpawnPlacesOneCardAtTheViewCentreOnTheNextFrame) {
  tool.configure({{"url", "u"}, {"spawn", true}});
  EXPECT_TRUE(tool.spawn_pending());
  input.view_center = {300.0f, 150.0f};
  const json component = placed_component(frame());
  EXPECT_EQ(component["x"], 300.0);
  EXPECT_EQ(component["y"], 150.0);
  EXPECT_FALSE(tool.spawn_pending());
  EXPECT_FALSE(frame().is_handled) << "one request, one card";
}

TEST_F(VideoToolCalls, SpawnWithoutUrlIsDroppedAndOnlyTrueArmsIt) {
  tool.configure({{"spawn", true}});
  EXPECT_FALSE(frame().is_handled);
  EXPECT_FALSE(tool.spawn_pending()) << "dropped, not kept for a later url";
  tool.configure({{"url", "u"}});
  EXPECT_FALSE(frame().is_handled);
  for (const json& value : {json(false), json(1), json("true")}) {
    tool.configure({{"spawn", value}});
    EXPECT_FALSE(tool.spawn_pending()) << value.dump();
  }
}

TEST_F(VideoToolCalls, EscapeHandsOverToSelectAndOtherInputIsNotHandled) {
  tool.configure({{"url", "u"}});
  const auto escape = event(key("Escape"));
  EXPECT_TRUE(escape.is_handled);
  EXPECT_EQ(escape.activate_tool, "select");
  EXPECT_TRUE(escape.spawn_requests.empty());
  EXPECT_FALSE(event(key("KeyA")).is_handled);
  EXPECT_FALSE(event(press(2)).is_handled);
  EXPECT_FALSE(event(te::PointerMove{}).is_handled);
  EXPECT_FALSE(event(te::PointerUp{}).is_handled);
}

TEST_F(VideoToolCalls, ActivationShowsTheCrosshairUntilDeactivated) {
  core::ToolCallContext context{world, input, behaviors, interaction};
  tool.activate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
  tool.deactivate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
}

TEST(VideoToolIdentity, TheRowBuildsTheToolWithoutAShortcutAndTheRenderer) {
  auto set = builtin::load_plugins();
  ASSERT_TRUE(set) << set.error();
  const core::Tool* found = nullptr;
  for (const auto& tool : set->tools) {
    if (tool->id() == "video") found = tool.get();
  }
  ASSERT_NE(found, nullptr);
  const auto* video = found->as<VideoTool>();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(found->icon(), "video");
  EXPECT_FALSE(found->shortcut());
  EXPECT_FALSE(video->url());
  bool renderer_found = false;
  for (const auto& renderer : set->renderers) renderer_found = renderer_found || renderer->name() == "video-element";
  EXPECT_TRUE(renderer_found);
}

// ---- An uploaded video on a board engine of the built-in set ----

class UploadedVideoOnBoard : public ::testing::Test {
 protected:
  UploadedVideoOnBoard()
      : server([](const kavelo::testing::SeenRequest&, std::size_t) {
          return kavelo::testing::HttpReply::with_status(404, "Not Found");
        }) {
    utils::clear_base_url();
    utils::clear_cache_dir();
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    auto texture = device->create_texture({"video_upload_target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm,
                                           gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_id_ordinal(3);
    frame();
  }
  ~UploadedVideoOnBoard() override {
    host.reset();
    utils::clear_base_url();
  }

  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  std::vector<core::Entity> cards() {
    std::vector<core::Entity> out;
    for (auto [entity, source] : host->world.query<const VideoSource>()) {
      (void)source;
      out.push_back(entity);
    }
    return out;
  }

  kavelo::testing::LoopbackHttpServer server;
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  std::shared_ptr<gpu::TextureView> target;
};

TEST_F(UploadedVideoOnBoard, TheUploadsSettingsMakeOneSelectedCardWhosePosterIsAskedFor) {
  // As the application hands them over once the video and its poster are uploaded.
  const std::string poster = server.url("/files/poster.png");
  host->set_initial_view(renderer::Host::SavedView{200.0f, -50.0f, 1.0f});
  host->activate_tool("video", json{{"url", "https://files.example/clip.mp4?sig=1"},
                                    {"object_key", "boards/b/files/clip"},
                                    {"filename", "clip.mp4"},
                                    {"poster_url", poster},
                                    {"poster_object_key", "boards/b/files/poster"},
                                    {"width", 480},
                                    {"height", 270},
                                    {"duration", 2.0},
                                    {"spawn", true}});
  EXPECT_TRUE(cards().empty());
  frame();
  const auto placed = cards();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(host->tools.active(), "select");
  EXPECT_EQ(host->interaction.borrow()->selection, (std::vector<core::Entity>{placed[0]}));
  auto transform = host->world.get<core::Transform>(placed[0]);
  EXPECT_FLOAT_EQ(transform->position.x, 200.0f);
  EXPECT_FLOAT_EQ(transform->position.y, -50.0f);
  transform.reset();
  auto source = host->world.get<VideoSource>(placed[0]);
  EXPECT_EQ(source->poster_object_key, "boards/b/files/poster");
  EXPECT_EQ(source->width, 480.0f);
  source.reset();
  EXPECT_EQ(host->world.get<core::ZIndex>(placed[0])->layer, core::ZIndex::normal_layer);

  const bool asked = kavelo::test::eventually([&] {
    frame();
    return server.request_count() > 0;
  });
  ASSERT_TRUE(asked) << "the card in view asks for its poster";
  EXPECT_EQ(server.requests()[0].target, "/files/poster.png");
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(server.request_count(), 1u) << "one load per address";
}

}  // namespace
}  // namespace quillmere::plugins::video_element
