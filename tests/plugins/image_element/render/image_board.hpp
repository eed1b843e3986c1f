#pragma once

// An image renderer on the null back end with a world around it: image elements spawned with their
// components, frames run through prepare, loads that record what they were asked and never answer on
// their own, and decoded results handed in as the loads would hand them.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <variant>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loader/image_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/plugins/image_element/render/image_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::plugins::image_element::testing {

// A w × h bitmap of one colour.
inline RgbaBitmap solid_bitmap(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
  RgbaBitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.reserve(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) bitmap.pixels.insert(bitmap.pixels.end(), rgba.begin(), rgba.end());
  return bitmap;
}

struct ImageBoard {
  explicit ImageBoard(bool set_up = true)
      : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    auto fetch = [requests = requests](std::string url, std::function<void(utils::FetchResult)> done) {
      requests->push_back({std::move(url), std::move(done)});
    };
    renderer = std::make_unique<ImageRenderer>(std::make_unique<ImageLoads>(fetch), clock);
    if (set_up) {
      const auto made = renderer->set_up(state);
      EXPECT_TRUE(made) << (made ? "" : made.error().message);
    }
    device->clear();
  }

  ~ImageBoard() {
    // Every download still awaited answers, and the loads run to their end, before the loads go: a load
    // left suspended in a context nobody polls any more would never be freed.
    for (auto& request : *requests) request.done(std::unexpected(std::string("Fetch error: test ended")));
    requests->clear();
    if (renderer) renderer->loads().poll();
    renderer.reset();
  }

  core::Entity add_image(const std::string& url, float x, float y, float width = 100.0f, float height = 80.0f,
                         core::Vec2 scale = {1.0f, 1.0f}) {
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{x, y}, scale, 0.0f, 0.0f}));
    ImageSource source;
    source.url = url;
    source.width = width;
    source.height = height;
    EXPECT_TRUE(world.insert_component(entity, source));
    EXPECT_TRUE(world.insert_component(
        entity, core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}}));
    entities.push_back(entity);
    visible.insert(entity);
    return entity;
  }

  // One prepare of the given entities (every added one by default).
  std::vector<renderer::DrawItem> frame(bool rebuild_all = false) { return frame_of(entities, rebuild_all); }
  std::vector<renderer::DrawItem> frame_of(const std::vector<core::Entity>& list, bool rebuild_all = false) {
    renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    context.camera = camera;
    context.rebuild_all = rebuild_all;
    std::vector<renderer::DrawItem> items;
    renderer->prepare(world, list, context, items);
    return items;
  }

  void decoded(const std::string& url, ImageContent content) {
    renderer->loads().decoded_queue().borrow_mut()->push_back(DecodedImage{url, std::move(content)});
  }
  void still(const std::string& url, std::uint32_t width = 2, std::uint32_t height = 2) {
    decoded(url, StillImage{solid_bitmap(width, height, {255, 0, 0, 255})});
  }
  void failed(const std::string& url, const std::string& error) {
    renderer->loads().failed_queue().borrow_mut()->push_back(ImageLoadFailure{url, error});
  }

  std::size_t fetches_of(const std::string& url) const {
    std::size_t count = 0;
    for (const auto& request : *requests) count += request.url == url ? 1 : 0;
    return count;
  }

  const ImageTextureState* texture(const std::string& url) const {
    const auto found = renderer->textures().find(url);
    return found == renderer->textures().end() ? nullptr : &found->second;
  }
  const ReadyImage* ready(const std::string& url) const {
    const ImageTextureState* state = texture(url);
    return state ? std::get_if<ReadyImage>(state) : nullptr;
  }
  const ImageInstance* instance(core::Entity entity) const {
    return renderer->instances().find(entity);
  }

  // The last ImageUniform written to the buffer of the entity's instance.
  std::optional<ImageUniform> last_uniform() const {
    const auto& writes = device->writes();
    for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
      if (write->label != "image_uniform_buffer" || write->data.size() < sizeof(ImageUniform)) continue;
      ImageUniform uniform;
      std::memcpy(&uniform, write->data.data(), sizeof(ImageUniform));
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
  utils::ManualClock clock{1'000'000};
  std::shared_ptr<std::vector<Request>> requests = std::make_shared<std::vector<Request>>();
  std::unique_ptr<ImageRenderer> renderer;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
  renderer::Camera camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace quillmere::plugins::image_element::testing
