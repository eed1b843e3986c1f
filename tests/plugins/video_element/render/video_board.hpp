#pragma once

// A video renderer on the null back end with a world around it: cards spawned with their components, frames
// run through the world update and prepare, poster loads that record what they were asked and never answer
// on their own, and decoded posters or failures handed in as the loads would hand them.

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loader/poster_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/video_renderer.hpp"

namespace quillmere::plugins::video_element::testing {

// w × h pixels of one colour.
inline std::vector<std::uint8_t> solid_pixels(std::uint32_t width, std::uint32_t height,
                                              std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  return pixels;
}

struct VideoBoard {
  explicit VideoBoard(bool set_up = true, std::shared_ptr<gpu::null::NullDevice> gpu_device = nullptr)
      : device(gpu_device ? std::move(gpu_device) : std::make_shared<gpu::null::NullDevice>()),
        state(renderer::headless_gpu_state(device)) {
    auto fetch = [requests = requests](std::string url, std::function<void(utils::FetchResult)> done) {
      requests->push_back({std::move(url), std::move(done)});
    };
    renderer = std::make_unique<VideoRenderer>(std::make_unique<PosterLoads>(fetch));
    if (set_up) {
      const auto made = renderer->set_up(state);
      EXPECT_TRUE(made) << (made ? "" : made.error().message);
    }
    device->clear();
  }

  ~VideoBoard() {
    // Every download still awaited answers and its load runs to its end before the loads go: a load left
    // suspended in a task set nobody polls any more would never be freed.
    for (auto& request : *requests) request.done(std::unexpected(std::string("Fetch error: test ended")));
    requests->clear();
    if (renderer) renderer->loads().poll();
    renderer.reset();
  }

  core::Entity add_card(VideoSource source, core::Vec2 at = {0.0f, 0.0f}, core::Vec2 scale = {1.0f, 1.0f},
                        std::optional<core::ZIndex> z = std::nullopt, bool in_view = true) {
    const core::Entity entity = world.spawn();
    const float w = source.width;
    const float h = source.height;
    EXPECT_TRUE(world.insert_component(entity, core::Transform{at, scale, 0.0f, 0.0f}));
    EXPECT_TRUE(world.insert_component(entity, std::move(source)));
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}}));
    if (z) {
      EXPECT_TRUE(world.insert_component(entity, *z));
    }
    entities.push_back(entity);
    if (in_view) visible.insert(entity);
    return entity;
  }
  core::Entity add_poster_card(const std::string& poster_url, core::Vec2 at = {0.0f, 0.0f}, bool in_view = true) {
    VideoSource source;
    source.url = "https://media.example/clip.mp4";
    source.poster_url = poster_url;
    return add_card(std::move(source), at, {1.0f, 1.0f}, std::nullopt, in_view);
  }

  void update() { renderer->update_world(world, entities); }

  // One prepare of the cards in view, as the runtime hands them over.
  std::vector<renderer::DrawItem> frame(bool rebuild_all = false) {
    std::vector<core::Entity> shown;
    for (const core::Entity entity : entities) {
      if (visible.contains(entity)) shown.push_back(entity);
    }
    return frame_of(shown, rebuild_all);
  }
  std::vector<renderer::DrawItem> frame_of(const std::vector<core::Entity>& list, bool rebuild_all = false) {
    renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    context.camera = camera;
    context.rebuild_all = rebuild_all;
    std::vector<renderer::DrawItem> items;
    renderer->prepare(world, list, context, items);
    loading = std::move(context.reprepare_requests);
    world.changes.clear();  // as the frame's end does
    return items;
  }

  void decoded(const std::string& url, std::uint32_t width = 2, std::uint32_t height = 2,
               std::array<std::uint8_t, 4> rgba = {200, 40, 40, 255}) {
    renderer->loads().pending_uploads().borrow_mut()->push_back(
        PendingTextureUpload{url, solid_pixels(width, height, rgba), width, height});
  }
  void failed(const std::string& url, const std::string& message) {
    renderer->loads().failed_loads().borrow_mut()->push_back(PosterLoadFailure{url, message});
  }

  // Downloads asked for so far. A load asks when its task first runs, on the loads' next poll, so the loads
  // are polled first, as the next prepare would.
  std::size_t fetch_count() const {
    renderer->loads().poll();
    return requests->size();
  }
  std::size_t fetches_of(const std::string& url) const {
    renderer->loads().poll();
    std::size_t count = 0;
    for (const auto& request : *requests) count += request.url.ends_with(url) ? 1 : 0;
    return count;
  }
  const PosterState* poster(const std::string& url) const {
    const auto found = renderer->posters().find(url);
    return found == renderer->posters().end() ? nullptr : &found->second;
  }

  // The last VideoUniform written to a card's buffer, or made with one.
  std::optional<VideoUniform> last_uniform() const {
    const auto& writes = device->writes();
    for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
      if (write->label != "video_uniform_buffer" || write->data.size() < sizeof(VideoUniform)) continue;
      VideoUniform uniform;
      std::memcpy(&uniform, write->data.data(), sizeof(VideoUniform));
      return uniform;
    }
    return std::nullopt;
  }

  struct Request {
    std::string url;
    std::function<void(utils::FetchResult)> done;
  };

  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  std::shared_ptr<std::vector<Request>> requests = std::make_shared<std::vector<Request>>();
  std::unique_ptr<VideoRenderer> renderer;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
  std::vector<core::Entity> loading;
  renderer::Camera camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace quillmere::plugins::video_element::testing
