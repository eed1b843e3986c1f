// Video cards on a board engine built from the built-in plug-in list, and on the host harness with the
// renderer alone: a click on a card raises "video_play" with its payload, and a settled board runs no world
// update on an idle frame.

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "loader/poster_loader.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/video_element/video_plugin.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "render/video_renderer.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"

namespace quillmere::plugins::video_element {
namespace {

using core::Entity;
using nlohmann::json;

json card_json(float scale_x = 1.0f) {
  return json{{"type", "video.source"}, {"url", "https://files/clip.mp4"}, {"poster_url", ""},
              {"object_key", "uploads/clip.mp4"}, {"filename", "clip.mp4"}, {"duration", 61.5},
              {"width", 320.0}, {"height", 180.0}, {"x", 100.0}, {"y", 50.0},
              {"scale", json::array({scale_x, 1.0})}};
}

class BuiltinVideoBoard : public ::testing::Test {
 protected:
  BuiltinVideoBoard() {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->set_event_sink(recorder.sink());
    auto texture = device->create_texture({"video_board_target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm,
                                           gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_id_ordinal(3);
    frame();
  }

  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  void click_world(float x, float y) {
    const auto point = host->camera().world_to_screen(x, y);
    kavelo::test::InputDriver driver(*host);
    driver.press(point.x, point.y);
    driver.release(point.x, point.y);
  }

  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  kavelo::test::EventRecorder recorder;
  std::shared_ptr<gpu::TextureView> target;
};

TEST_F(BuiltinVideoBoard, AClickOnACardRaisesVideoPlayWithItsPayloadAndThePointer) {
  struct Case {
    const char* name;
    float scale_x;
  };
  for (const Case c : {Case{"plain card", 1.0f}, Case{"mirrored card", -1.0f}}) {
    SCOPED_TRACE(c.name);
    const auto loaded = kavelo::test::load_snapshot_elements(*host, {card_json(c.scale_x)});
    ASSERT_EQ(loaded.size(), 1u);
    host->set_initial_view(renderer::Host::SavedView{100.0f, 50.0f, 2.0f});
    frame();
    // A click on a selected card plays it.
    host->select_single(loaded[0]);
    frame();
    recorder.clear();
    click_world(120.0f, 60.0f);
    host->flush_events();
    const auto events = recorder.named("video_play");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].payload);
    const json& payload = *events[0].payload;
    EXPECT_EQ(payload.at("entity"), kavelo::test::snapshot_wire_id(1)) << "the wire id of a mapped card";
    EXPECT_EQ(payload.at("url"), "https://files/clip.mp4");
    EXPECT_EQ(payload.at("poster_url"), "");
    EXPECT_EQ(payload.at("object_key"), "uploads/clip.mp4");
    EXPECT_EQ(payload.at("duration"), 61.5);
    EXPECT_EQ(payload.at("centerX"), 100.0);
    EXPECT_EQ(payload.at("centerY"), 50.0);
    EXPECT_EQ(payload.at("width"), 320.0) << "positive whatever the scale";
    EXPECT_EQ(payload.at("height"), 180.0);
    EXPECT_EQ(payload.at("scaleX"), c.scale_x);
    EXPECT_EQ(payload.at("scaleY"), 1.0);
    EXPECT_EQ(payload.at("rotation"), 0.0);
    // The card's centre is the view's centre, in the middle of the 1280 × 720 view.
    EXPECT_FLOAT_EQ(payload.at("screenX").get<float>(), 640.0f);
    EXPECT_FLOAT_EQ(payload.at("screenY").get<float>(), 360.0f);
    EXPECT_FLOAT_EQ(payload.at("worldX").get<float>(), 120.0f);
    EXPECT_FLOAT_EQ(payload.at("worldY").get<float>(), 60.0f);
    (void)host->world.despawn(loaded[0]);
    frame();
  }
}

TEST_F(BuiltinVideoBoard, TheTitleAndDurationLabelsAreDrawnByTheTextRenderer) {
  kavelo::testing::publish_synthetic_store(host->world);
  // Far from the origin, on a board whose index holds something already: the labels are found in the view
  // by their own world rectangles, under the card.
  json far = card_json();
  far["x"] = 5000.0;
  far["y"] = 3000.0;
  const auto loaded = kavelo::test::load_snapshot_elements(*host, {far});
  ASSERT_EQ(loaded.size(), 1u);
  host->set_initial_view(renderer::Host::SavedView{5000.0f, 3000.0f, 1.0f});
  // A view as large as the window's, so that the labels under the card are in it.
  auto large = device->create_texture({"video_board_large_target", {1280, 720, 1}, 1, 1, gpu::TextureDimension::d2,
                                       gpu::TextureFormat::rgba8unorm,
                                       gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
  const auto view = *(*large)->create_view();
  // Whatever the text renderer draws on the frames after the load.
  std::vector<Entity> drawn;
  for (int i = 0; i < 4; ++i) {
    clock.advance(std::chrono::milliseconds(16));
    const auto output = host->update(view, 1280, 720);
    for (const auto& group : output.group_list()) {
      if (group.renderer != "text-element") continue;
      for (const auto& item : group.items) drawn.push_back(item.entity);
    }
  }
  std::vector<Entity> labels;
  for (auto [entity, mark] : host->world.query<const VideoOwned>()) {
    if (mark.owner == loaded[0]) labels.push_back(entity);
  }
  ASSERT_EQ(labels.size(), 2u);
  for (const Entity label : labels) {
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), label), drawn.end()) << "label " << label.to_bits();
  }
}

// Counts the world updates of the renderer it wraps, and answers everything else as that renderer does.
class CountingRenderer final : public renderer::ElementRenderer {
 public:
  explicit CountingRenderer(std::unique_ptr<VideoRenderer> inner, int* updates)
      : inner_(std::move(inner)), updates_(updates) {}
  VideoRenderer& inner() { return *inner_; }

  std::string_view name() const override { return inner_->name(); }
  void init(const renderer::GpuState& gpu) override { inner_->init(gpu); }
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override {
    ++*updates_;
    inner_->update_world(world, owned);
  }
  bool media_ready() const override { return inner_->media_ready(); }
  std::pair<std::uint32_t, std::uint32_t> counters() const override { return inner_->counters(); }
  bool keep_animating() const override { return inner_->keep_animating(); }
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override {
    inner_->on_camera_changed(camera, gpu);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override { return inner_->owns(world, entity); }
  std::span<const core::TypeId> watched_components() const override { return inner_->watched_components(); }
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override {
    inner_->prepare(world, entities, frame, out);
  }
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override {
    inner_->draw(context, group, draw_context);
  }

 private:
  std::unique_ptr<VideoRenderer> inner_;
  int* updates_;
};

TEST(SettledVideoBoard, AnIdleFrameRunsNoWorldUpdate) {
  auto requests = std::make_shared<std::vector<std::function<void(utils::FetchResult)>>>();
  auto fetch = [requests](std::string, std::function<void(utils::FetchResult)> done) {
    requests->push_back(std::move(done));
  };
  int updates = 0;
  auto counting = std::make_unique<CountingRenderer>(
      std::make_unique<VideoRenderer>(std::make_unique<PosterLoads>(fetch)), &updates);
  CountingRenderer* renderer = counting.get();
  kavelo::test::TestHostOptions options;
  options.plugins.push_back(std::make_unique<VideoPlugin>());
  options.renderers.push_back(std::move(counting));
  {
    kavelo::test::TestHost host(std::move(options));
    json card = card_json();
    card["poster_url"] = "posters/clip.png";
    card["x"] = 0.0;
    card["y"] = 0.0;
    (void)kavelo::test::load_snapshot_elements(*host, {card});
    host.frame();
    host.frame();  // the load asks for its download when its task first runs
    ASSERT_EQ(requests->size(), 1u) << "the card in view asks for its poster";
    EXPECT_FALSE(renderer->media_ready());
    renderer->inner().loads().pending_uploads().borrow_mut()->push_back(
        PendingTextureUpload{"posters/clip.png", std::vector<std::uint8_t>(16, 200), 2, 2});
    host.frame();
    host.frame();
    ASSERT_TRUE(renderer->media_ready());
    ASSERT_FALSE(renderer->keep_animating());
    EXPECT_EQ(renderer->counters().second, 1u);

    updates = 0;
    for (int i = 0; i < 3; ++i) host.frame_after(std::chrono::milliseconds(100));
    EXPECT_EQ(updates, 0) << "nothing changed, nothing loads";
    // The loads still waiting end while their host can still run them, so that no task is left parked.
    for (auto& done : *requests) done(std::unexpected(std::string("Fetch error: test ended")));
    requests->clear();
    host.frame();
  }
}

}  // namespace
}  // namespace quillmere::plugins::video_element
