/*
 * Lets tests check what the brush renderer records without a real GPU. Strokes added to the world
 * also enter the visible set, frame turns chosen entities into draw items, and draw_runs replays
 * those items in a render pass and hands back the device's call log. The renderer, interaction
 * state and visible set persist between calls, so a test can change them and run another frame.
 * Items should come from a frame call on the same board, since they belong to its renderer. The
 * device log is shared too and is cleared at several points, so that a returned log covers one
 * drawing alone.
 */
#pragma once

// The brush renderer set up on the null back end with a board around it: strokes spawned with their
// components, frames run through prepare, and runs drawn into a recorded board pass.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/render/freedraw_renderer.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace quillmere::plugins::freedraw::testing {

struct BrushBoard {
  BrushBoard() : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    // A constructor cannot use the ASSERT macros, because they return a value-less result, so a
    // failed set-up is reported and construction carries on.
    const auto made = renderer.set_up(state);
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    device->clear();
  }

  core::Entity add_stroke(std::vector<core::Vec2> points, core::Transform transform = {},
                          utils::Color color = {1, 0, 0, 1}) {
    const core::Entity entity = world.spawn();
    // The box has to be computed before the next statement moves the points into the geometry.
    const core::BoundingBox box = core::points_bounds(points);
    EXPECT_TRUE(world.insert_component(entity, freedraw::FreedrawGeometry{std::move(points), color}));
    EXPECT_TRUE(world.insert_component(entity, box));
    EXPECT_TRUE(world.insert_component(entity, transform));
    visible.insert(entity);
    return entity;
  }

  std::vector<renderer::DrawItem> frame(const std::vector<core::Entity>& entities) {
    renderer::FrameContext context;
    context.gpu = &state;
    // The context holds pointers to the board's own members, so the visible set can contain more
    // strokes than the entities passed in.
    context.visible = &visible;
    context.interaction = &interaction;
    std::vector<renderer::DrawItem> items;
    // begin_frame comes before prepare so that each call starts a new frame in the renderer.
    renderer.begin_frame();
    renderer.prepare(world, entities, context, items);
    return items;
  }

  // Draws each run (and the preview when asked) into one board pass; answers the recorded lines.
  std::vector<std::string> draw_runs(const std::vector<std::vector<renderer::DrawItem>>& runs, bool preview = false,
                                     float zoom = 1.0f) {
    renderer::HeadlessRenderContext context;
    context.attach_gpu(state);
    auto target = device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    auto depth = device->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                         gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target && depth);
    // Drops the calls made while creating the two targets, so the returned lines start with the
    // encoder and the drawing.
    device->clear();
    auto encoder = device->create_command_encoder("brush_test_encoder");
    // The count starts over on each call and afterwards holds the draws of this pass, added
    // through the pointer in the draw context.
    draw_count = 0;
    {
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "board_pass";
      descriptor.color_attachments.push_back({*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *(*depth)->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      // The pass lives in this inner scope so that it is destroyed, and with it ended, before the
      // encoder is finished below.
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &draw_count;
      draw_context.interaction = &interaction;
      draw_context.camera.zoom = zoom;
      for (const auto& run : runs) {
        renderer::DrawGroup group;
        group.items = run;
        group.renderer = "freedraw";
        renderer.draw(context, group, draw_context);
      }
      // The preview is drawn after all the runs, in the same pass, so its calls follow theirs in
      // the log.
      if (preview) renderer.draw_preview(context, draw_context);
    }
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << (commands ? "" : commands.error().message);
    // Returning here leaves last_writes as the previous call set it.
    if (!commands) return {};
    std::vector<gpu::CommandBuffer> submission;
    submission.push_back(std::move(*commands));
    EXPECT_TRUE(device->queue()->submit(std::move(submission)));
    std::vector<std::string> lines = device->calls();
    // The writes have to be copied before the clear below empties the device's records.
    last_writes = device->writes();
    device->clear();
    return lines;
  }

  // The lines of the recorded calls that start with the prefix.
  static std::size_t count(const std::vector<std::string>& lines, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }

  // Members are initialised in declaration order and state is built from device, so device must
  // stay declared above it.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  FreedrawRenderer renderer;
  core::WorldContext world;
  core::InteractionState interaction;
  core::EntitySet visible;
  std::uint32_t draw_count = 0;
  // The queue writes of the last draw_runs, with their bytes.
  std::vector<gpu::null::RecordedWrite> last_writes;
};

}  // namespace quillmere::plugins::freedraw::testing
