/*
 * Drives an `AnimationElementRenderer` in tests without a real GPU or network. `add` puts an
 * entity in the world and on the list that `frame` prepares. A document's text comes in through
 * `deliver`, or through `answer`, which completes a download recorded earlier. `draw` encodes the
 * items that a frame returned and gives back the device calls logged within its pass. Time stands
 * still unless the clock is moved, which `frame_after` does before it prepares.
 */
#pragma once

// An animation renderer on the null back end with a world around it: elements spawned with their
// components, frames run through prepare and draw on a fake clock, and loads that record what they were
// asked and answer only when told to.

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "render/animation_renderer.hpp"

namespace quillmere::plugins::animation::test {

// A document of `width` × `height`, 30 fps, frames `in` to `out`, one filled square.
inline std::string playback_document(float in = 0.0f, float out = 60.0f, float width = 100.0f,
                                     float height = 100.0f) {
  // `std::to_string` writes a float with six decimals, so 60 becomes `60.000000`, which is still a
  // valid JSON number. The layer runs from -1000 to 1000, far beyond the default range, so
  // changing `in` or `out` within those limits does not cut the layer short. The square stays 40
  // wide about (50, 50) whatever the document's size.
  return R"({"v": "5.7.0", "fr": 30, "ip": )" + std::to_string(in) + R"(, "op": )" + std::to_string(out) +
         R"(, "w": )" + std::to_string(width) + R"(, "h": )" + std::to_string(height) +
         R"(, "layers": [{"ty": 4, "ind": 1, "ip": -1000, "op": 1000, "ks": {}, "shapes": [{"ty": "gr", "it": [)"
         R"({"ty": "rc", "p": {"k": [50, 50]}, "s": {"k": [40, 40]}},)"
         R"({"ty": "fl", "c": {"k": [1, 0, 0, 1]}, "o": {"k": 100}}]}]}]})";
}

struct AnimationBoard {
  // An entry stays in the list after it is answered, with `done` set to null to mark it.
  struct Request {
    std::string url;
    std::function<void(utils::FetchResult)> done;
  };

  explicit AnimationBoard(std::shared_ptr<gpu::null::NullDevice> null_device =
                              std::make_shared<gpu::null::NullDevice>(gpu::null::NullDeviceOptions{
                                  gpu::BackendCode::webgpu, true}),
                          bool set_up = true)
      : device(std::move(null_device)), state(renderer::headless_gpu_state(device)) {
    // The callback holds its own share of the list, so recording stays valid for as long as the
    // loads keep the callback. It stores the request and returns at once, which leaves the
    // download open until the test answers it.
    auto fetch = [requests = requests](std::string url, std::function<void(utils::FetchResult)> done) {
      requests->push_back({std::move(url), std::move(done)});
    };
    renderer = std::make_unique<AnimationElementRenderer>(std::make_unique<AnimationLoads>(fetch), clock);
    // With `set_up` false the renderer is never given the GPU state here, although the context
    // still has it; this lets a test look at a renderer before `init`.
    if (set_up) renderer->init(state);
    context.attach_gpu(state);
  }

  ~AnimationBoard() {
    // Every download still out answers before the loads go, so no task is left suspended.
    for (auto& request : *requests) {
      if (request.done) request.done(std::unexpected(std::string("Fetch error: test ended")));
    }
    requests->clear();
    // Gives the tasks just answered their turn to finish while the loads still exist. Only then is
    // the renderer destroyed, ahead of the other members.
    if (renderer) renderer->begin_frame();
    renderer.reset();
  }

  core::Entity add(const std::string& path, float x, float y, float width = 100.0f, float height = 100.0f,
                   Animation settings = {}) {
    // The box is centred on the entity's position: a width of 100 spans -50 to 50 around `x`.
    // `path` replaces whatever file path `settings` came with.
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world.insert_component(
        entity, core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}}));
    settings.file_path = path;
    EXPECT_TRUE(world.insert_component(entity, settings));
    entities.push_back(entity);
    return entity;
  }

  // The document text as a finished load hands it over.
  void deliver(const std::string& path, const std::string& text) {
    // Skips the download and puts the text straight into the loads' fetched list. It does not
    // start a frame, so the caller follows it with one.
    renderer->loads().fetched().borrow_mut()->push_back(FetchedAnimation{path, text});
  }

  // Answers the outstanding download of `url` and lets the load task run.
  void answer(const std::string& url, utils::FetchResult result) {
    for (auto& request : *requests) {
      if (request.url == url && request.done) {
        // Moved out and set to null before the call, because a moved-from `std::function` has no
        // defined content. The null keeps a later answer, and the destructor, from calling it
        // twice.
        auto done = std::move(request.done);
        request.done = nullptr;
        done(std::move(result));
      }
    }
    renderer->begin_frame();
  }

  std::size_t fetches_of(const std::string& url) const {
    std::size_t count = 0;
    // Answered requests count too, since they stay in the list; a file fetched once therefore
    // keeps a count of 1 after its answer.
    for (const auto& request : *requests) count += request.url == url ? 1 : 0;
    return count;
  }

  std::vector<renderer::DrawItem> frame() { return frame_of(entities); }
  std::vector<renderer::DrawItem> frame_of(const std::vector<core::Entity>& list, bool with_gpu = true) {
    renderer::FrameContext frame_context;
    // Without a GPU the frame carries a null pointer, which lets a test prepare as if no device
    // were there.
    frame_context.gpu = with_gpu ? &state : nullptr;
    frame_context.camera = camera;
    frame_context.interaction = interaction;
    frame_context.camera_bind_group = shared_camera;
    frame_context.camera_bind_group_layout = shared_camera_layout;
    std::vector<renderer::DrawItem> items;
    renderer->begin_frame();
    renderer->prepare(world, list, frame_context, items);
    return items;
  }
  // One prepare after `ms` milliseconds.
  std::vector<renderer::DrawItem> frame_after(std::uint64_t ms) {
    // The clock is moved before the frame starts, so the frame already sees the new time. At 30
    // fps, 500 ms spans 15 frames of the document.
    clock.set_unix_ms(clock.now_unix_ms() + ms);
    return frame();
  }

  // Null when the renderer has no state for the entity. The pointer leads into the renderer's own
  // map, so read it before running anything that may drop the entry.
  const PlaybackState* playback(core::Entity entity) const {
    const auto found = renderer->playback_states().find(entity);
    return found == renderer->playback_states().end() ? nullptr : &found->second;
  }
  // Null both for an unknown file and for a `k` past the end: with one instance, `k` = 1 gives
  // null.
  const SdfAnimationInstance* instance(const std::string& path, std::size_t k = 0) const {
    const auto found = renderer->instances_by_file().find(path);
    if (found == renderer->instances_by_file().end() || found->second.size() <= k) return nullptr;
    return &found->second[k];
  }

  // The calls recorded inside one render pass around draw(group), and the pass's draw counter.
  struct Recorded {
    std::vector<std::string> calls;
    std::uint32_t counter = 0;
  };
  Recorded draw(const std::vector<renderer::DrawItem>& items) {
    auto target = device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    auto depth = device->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                         gpu::TextureFormat::depth24plus_stencil8,
                                         gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target && depth);
    // Marks where the log stands now, so that calls from set-up, earlier draws and the two
    // textures are left out.
    const std::size_t first_call = device->calls().size();
    auto encoder = device->create_command_encoder("animation_test_encoder");
    Recorded recorded;
    {
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "merged_board_pass";
      descriptor.color_attachments.push_back(
          {*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *(*depth)->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &recorded.counter;
      draw_context.camera_bind_group = shared_camera;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = "animation";
      renderer->draw(context, group, draw_context);
      pass.end();
    }
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << (commands ? "" : commands.error().message);
    if (!commands) return recorded;
    // Filled by `push_back` because an initializer list would copy the command buffer instead of
    // moving it.
    std::vector<gpu::CommandBuffer> submission;
    submission.push_back(std::move(*commands));
    EXPECT_TRUE(device->queue()->submit(std::move(submission)));
    // Keeps the calls between the begin and end markers and drops the markers themselves, so
    // uploads and submission outside the pass do not appear.
    bool in_pass = false;
    const auto& calls = device->calls();
    for (std::size_t i = first_call; i < calls.size(); ++i) {
      if (calls[i].starts_with("begin_render_pass")) in_pass = true;
      else if (calls[i].starts_with("end_render_pass")) in_pass = false;
      else if (in_pass) recorded.calls.push_back(calls[i]);
    }
    return recorded;
  }

  // Declared before `state`, which is built from it in the constructor's initializer list; members
  // are initialized in this order.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  renderer::HeadlessRenderContext context;
  utils::ManualClock clock{1'000'000};
  std::shared_ptr<std::vector<Request>> requests = std::make_shared<std::vector<Request>>();
  std::unique_ptr<AnimationElementRenderer> renderer;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::InteractionState* interaction = nullptr;
  std::shared_ptr<gpu::BindGroup> shared_camera;
  // The layout the frames name for the shared camera; none unless a test sets it.
  std::shared_ptr<gpu::BindGroupLayout> shared_camera_layout;
  // A view of 800 by 600 centred on the origin, so it spans -400 to 400 across and an entity added
  // at (0, 0) sits in its middle.
  renderer::Camera camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace quillmere::plugins::animation::test
