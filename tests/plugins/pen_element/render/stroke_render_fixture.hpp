/*
 * Runs a renderer through the two steps a frame takes and hands back what the null device logged.
 * The path is init, then add for each stroke, then frame to turn entities into draw items, then
 * draw to encode those items and return the log lines of that pass. The device, GPU state, world
 * and camera are shared by these steps, so a change made between frame and draw is seen by the
 * later one only. Failures inside the helpers are reported with EXPECT, so a test carries on after
 * them.
 */
#pragma once

// A stroke renderer on the null back end with a world around it: strokes spawned from points, frames run
// through prepare, and batches drawn into one recorded board pass whose log lines tests read.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace kavelo::testing {

// Renderer must be default constructible and offer init, prepare, name, draw and draw_preview.
// Geometry needs points, handles, thickness and color, and must be accepted by
// stroke_local_bounds.
template <typename Renderer, typename Geometry>
struct StrokeRenderBoard {
  // The state is built from the device, which works because device is declared before state and
  // members are initialised in declaration order.
  explicit StrokeRenderBoard(quillmere::gpu::null::NullDeviceOptions options = {})
      : device(std::make_shared<quillmere::gpu::null::NullDevice>(options)),
        state(quillmere::renderer::headless_gpu_state(device)) {
    context.attach_gpu(state);
  }

  // Clearing the log after the renderer's setup keeps the calls made there out of what a test
  // reads from the device later.
  void init() {
    renderer.init(state);
    device->clear();
  }

  // A stroke with its local box and an identity Transform, unless told otherwise.
  quillmere::core::Entity add(std::vector<quillmere::core::Vec2> points, float thickness = 4.0f,
                              std::optional<std::vector<quillmere::core::StrokeHandle>> handles = std::nullopt,
                              quillmere::core::Transform transform = {}) {
    using namespace quillmere;
    Geometry geometry;
    geometry.points = std::move(points);
    geometry.handles = std::move(handles);
    geometry.thickness = thickness;
    geometry.color = {1.0f, 0.0f, 0.0f, 1.0f};
    const core::Entity entity = world.spawn();
    // The box is computed from the finished geometry alone, so points and thickness must be set
    // before this line. The transform plays no part in it.
    EXPECT_TRUE(world.insert_component(entity, core::stroke_local_bounds(geometry)));
    EXPECT_TRUE(world.insert_component(entity, geometry));
    EXPECT_TRUE(world.insert_component(entity, transform));
    return entity;
  }

  // Passing with_gpu as false gives prepare a null GPU pointer, which lets a test follow the path
  // without a device. The list starts empty on each call, so items never pile up across frames.
  std::vector<quillmere::renderer::DrawItem> frame(const std::vector<quillmere::core::Entity>& entities,
                                                   quillmere::core::InteractionState* interaction = nullptr,
                                                   bool with_gpu = true) {
    quillmere::renderer::FrameContext frame_context;
    frame_context.gpu = with_gpu ? &state : nullptr;
    frame_context.interaction = interaction;
    frame_context.camera = camera;
    std::vector<quillmere::renderer::DrawItem> items;
    renderer.prepare(world, entities, frame_context, items);
    return items;
  }

  // Draws the items as one batch (and the previews, when asked) into one pass; the recorded lines of the
  // submitted pass after its begin line.
  std::vector<std::string> draw(const std::vector<quillmere::renderer::DrawItem>& items,
                                quillmere::core::InteractionState* interaction = nullptr, bool previews = false,
                                std::uint32_t* counter = nullptr) {
    using namespace quillmere;
    auto target = device->create_texture({"target", {width, height, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    auto depth = device->create_texture({"depth", {width, height, 1}, 1, 1, gpu::TextureDimension::d2,
                                         gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target && depth);
    auto encoder = device->create_command_encoder("stroke_test_encoder");
    // The renderer is given this local count whether or not the caller asked for one; it is copied
    // out after submission when counter is set.
    std::uint32_t draws = 0;
    {
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "board_pass";
      descriptor.color_attachments.push_back(
          {*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *(*depth)->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.camera = camera;
      draw_context.draw_counter = &draws;
      draw_context.width = width;
      draw_context.height = height;
      draw_context.interaction = interaction;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = renderer.name();
      // An empty list skips the draw call altogether, so a test can ask for previews alone.
      if (!items.empty()) renderer.draw(context, group, draw_context);
      if (previews) renderer.draw_preview(context, draw_context);
      pass.end();
    }
    // Emptied after encoding and before finish, so the scan below sees only lines logged by finish
    // and submit.
    device->clear();
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << (commands ? "" : commands.error().message);
    std::vector<gpu::CommandBuffer> submission;
    // A failed finish leaves the submission empty, and the missing command buffer is not
    // dereferenced.
    if (commands) submission.push_back(std::move(*commands));
    EXPECT_TRUE(device->queue()->submit(std::move(submission)));
    if (counter) *counter = draws;
    std::vector<std::string> lines;
    bool inside = false;
    // Lines are kept from the first board_pass begin line up to the next end line, neither
    // included. If no such pass was logged, the result is empty.
    for (const std::string& line : device->calls()) {
      if (line.starts_with("begin_render_pass board_pass")) {
        inside = true;
        continue;
      }
      if (inside && line.starts_with("end_render_pass")) break;
      if (inside) lines.push_back(line);
    }
    return lines;
  }

  // Matches the start of the line only, so the prefix "draw" would also count a line that starts
  // with "draw_indexed".
  static std::size_t count_prefix(const std::vector<std::string>& lines, std::string_view prefix) {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }

  std::shared_ptr<quillmere::gpu::null::NullDevice> device;
  quillmere::renderer::GpuState state;
  quillmere::renderer::HeadlessRenderContext context;
  quillmere::core::WorldContext world;
  quillmere::renderer::Camera camera;
  Renderer renderer;
  // Sizes both attachments and the draw context, so a test that wants another size sets it before
  // draw.
  std::uint32_t width = 800;
  std::uint32_t height = 600;
};

}  // namespace kavelo::testing
