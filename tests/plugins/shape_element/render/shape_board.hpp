/*
 * Lets a test examine the calls the shape renderer records, with no real GPU behind them. A test
 * adds rectangles to the world, passes the entities it wants to frame for their draw items, and
 * hands those items, split into runs as it likes, to draw_runs, which returns the matching
 * recorded calls. The device's recording is shared by all of these steps and is cleared after
 * set-up, just before the runs are encoded, and again at the end. What frame recorded is therefore
 * gone by the time draw_runs collects its lines.
 */
#pragma once

// A shape renderer set up on the null back end with a board around it: shapes spawned with their
// components, frames run through prepare, and runs drawn into a recorded board pass.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace kavelo::testing {

struct ShapeBoard {
  // device is declared before state because state is built from it. The check is an EXPECT because
  // an ASSERT returns from its function, which a constructor does not allow.
  ShapeBoard()
      : device(std::make_shared<quillmere::gpu::null::NullDevice>()),
        state(quillmere::renderer::headless_gpu_state(device)) {
    const auto made = renderer.set_up(state);
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    // Drops what set_up recorded, so a test starts from an empty recording.
    device->clear();
  }

  // Centred at (x, y) and always marked visible. The board keeps no list of entities, so the
  // caller passes the returned ones to frame and thereby picks their order.
  quillmere::core::Entity add_rect(float x, float y, float w, float h, bool fill = true, bool stroke = false,
                                   bool clip = false) {
    using namespace quillmere;
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world.insert_component(entity, core::Geometry{core::Geometry::rect, {w, h, 0.0f}}));
    if (fill) { EXPECT_TRUE(world.insert_component(entity, core::Fill::solid_color({1.0f, 0.0f, 0.0f, 1.0f}))); }
    if (stroke) { EXPECT_TRUE(world.insert_component(entity, core::Stroke{{0.0f, 0.0f, 1.0f, 1.0f}, 2.0f})); }
    if (clip) { EXPECT_TRUE(world.insert_component(entity, core::ClipChildren{})); }
    visible.insert(entity);
    return entity;
  }

  // Runs begin_frame and then prepare over the given entities, in the given order. Nothing is
  // drawn here.
  std::vector<quillmere::renderer::DrawItem> frame(const std::vector<quillmere::core::Entity>& entities) {
    quillmere::renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    std::vector<quillmere::renderer::DrawItem> items;
    renderer.begin_frame();
    renderer.prepare(world, entities, context, items);
    return items;
  }

  // Draws each run into one board pass; the recorded lines from the first "set_" on, writes included.
  std::vector<std::string> draw_runs(const std::vector<std::vector<quillmere::renderer::DrawItem>>& runs,
                                     std::uint32_t* batches = nullptr) {
    using namespace quillmere;
    renderer::HeadlessRenderContext context;
    context.attach_gpu(state);
    auto target = device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::rgba8unorm_srgb, gpu::TextureUsage::render_attachment});
    auto depth = device->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                         gpu::TextureFormat::depth24plus_stencil8,
                                         gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target && depth);
    // Discards the creation of the two textures along with anything recorded earlier, so the lines
    // returned belong to the runs alone.
    device->clear();
    auto encoder = device->create_command_encoder("shape_test_encoder");
    // One counter serves all runs, so batches receives their total, not a count for each run.
    std::uint32_t counter = 0;
    {
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "board_pass";
      descriptor.color_attachments.push_back(
          {*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *(*depth)->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      // The pass lives in this inner scope so that it is gone before the encoder is finished.
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &counter;
      // Each run becomes its own group and its own draw call on the renderer, all within the same
      // pass.
      for (const auto& run : runs) {
        renderer::DrawGroup group;
        group.items = run;
        group.renderer = "shape-element";
        renderer.draw(context, group, draw_context);
      }
    }
    if (batches) *batches = counter;
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << (commands ? "" : commands.error().message);
    // Without commands there is nothing to submit, and the caller gets an empty list.
    if (!commands) return {};
    std::vector<gpu::CommandBuffer> submission;
    // Pushed by move, since a braced initializer list could only copy the buffer.
    submission.push_back(std::move(*commands));
    EXPECT_TRUE(device->queue()->submit(std::move(submission)));
    std::vector<std::string> lines;
    for (const auto& call : device->calls()) {
      // Keeps the recorded order but only state setting, draws, and the creation and writing of
      // buffers whose recorded name starts with "shape"; pass and submit calls are left out.
      if (call.starts_with("set_") || call.starts_with("draw") || call.starts_with("write_buffer shape") ||
          call.starts_with("create_buffer shape")) {
        lines.push_back(call);
      }
    }
    // Saved before the clear below so that a test can inspect the written data after the call.
    writes = device->writes();
    device->clear();
    return lines;
  }

  std::shared_ptr<quillmere::gpu::null::NullDevice> device;
  quillmere::renderer::GpuState state;
  quillmere::plugins::shape_element::ShapeElementRenderer renderer;
  quillmere::core::WorldContext world;
  quillmere::core::EntitySet visible;
  // The queue writes of the last draw_runs.
  std::vector<quillmere::gpu::null::RecordedWrite> writes;
};

}  // namespace kavelo::testing
