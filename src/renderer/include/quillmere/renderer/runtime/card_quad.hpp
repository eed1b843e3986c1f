#pragma once

// What the renderers that draw each element as one textured or shaded quad share: the unit quad, its
// pipeline in the merged board pass, the camera binding, the sampler of pictures, each card's own uniform
// and bind group, and the draw of a batch of cards.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace spdlog {
class logger;
}

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

struct GpuState;

// A pipeline "<label>" drawing the unit quad (position and uv at the same corner, two float pairs per
// vertex) with "vs_main" and "fs_main" of `module`, alpha-blended into the board's colour target.
gpu::RenderPipelineDescriptor card_quad_pipeline_descriptor(std::string label, std::shared_ptr<gpu::PipelineLayout> layout,
                                                            std::shared_ptr<gpu::ShaderModule> module,
                                                            gpu::TextureFormat format, std::uint32_t sample_count);

struct CardQuadResources {
  std::shared_ptr<gpu::Buffer> camera_buffer;  // "<prefix>_camera_buffer", a copy destination
  std::shared_ptr<gpu::BindGroup> camera_bind_group;
  std::shared_ptr<gpu::Buffer> vertex_buffer;  // the unit quad's four corners
  std::shared_ptr<gpu::Buffer> index_buffer;   // its two triangles
};

// The camera uniform holding `camera`, bound at 0 of `camera_layout`, and the unit quad's buffers, each
// labelled after `prefix`.
gpu::Result<CardQuadResources> make_card_quad_resources(gpu::Device& device, std::string_view prefix,
                                                        const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
                                                        const Camera& camera);

// Trilinear filtering with up to 16× anisotropy (the layer applies it only where the device has it).
gpu::SamplerDescriptor trilinear_sampler_descriptor(std::string label);

// The bindings of a card's own group: its uniform at 0, seen by both stages, and for a card that shows a
// picture the picture at 1 and its filtering sampler at 2, seen by the fragment stage.
std::vector<gpu::BindGroupLayoutEntry> card_layout_entries(bool with_picture);

// Everything a card-quad renderer draws with, made by one set-up.
struct CardQuadGpu {
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout;
  std::shared_ptr<gpu::BindGroupLayout> card_layout;
  CardQuadResources quad;
  std::optional<Camera> written_camera;  // what the camera uniform holds

  // Writes `camera` into the camera uniform (nothing before a set-up); the record follows a write that
  // succeeded.
  void write_camera(const Camera& camera, gpu::Queue& queue);
  // write_camera unless `camera` is the one written last.
  void follow_camera(const Camera& camera, gpu::Queue& queue);

  // Binds the pipeline, the camera and the quad, then draws six indices for each item whose bind group
  // `bind_group_of(entity)` finds (a null pointer: none), and adds the draws to the context's counter.
  // Nothing without a pass, items or a set-up.
  template <typename BindGroupOf>
  void draw(const DrawGroup& group, DrawContext& draw_context, BindGroupOf&& bind_group_of) const {
    if (group.items.empty() || !draw_context.pass) return;
    if (!pipeline || !quad.vertex_buffer || !quad.index_buffer || !quad.camera_bind_group) return;
    gpu::RenderPass& pass = *draw_context.pass;
    bind(pass);
    std::uint32_t draws = 0;
    for (const DrawItem& item : group.items) {
      const std::shared_ptr<gpu::BindGroup>* card = bind_group_of(item.entity);
      if (card == nullptr) continue;
      pass.set_bind_group(1, *card);
      pass.draw_indexed(6, 1, 0, 0, 0);
      ++draws;
    }
    if (draw_context.draw_counter) *draw_context.draw_counter += draws;
  }

 private:
  void bind(gpu::RenderPass& pass) const;
};

// The layouts "<prefix>_camera_bind_group_layout" and "<prefix>_bind_group_layout" (of `card_entries`), the
// shader module of `shader`, "<prefix>_pipeline_layout", the pipeline "<prefix>_pipeline" into the state's
// target, and the quad resources labelled after `prefix` with the camera uniform holding `camera`.
gpu::Result<CardQuadGpu> make_card_quad_gpu(const GpuState& state, std::string_view prefix,
                                            const gpu::ShaderModuleDescriptor& shader,
                                            std::vector<gpu::BindGroupLayoutEntry> card_entries, const Camera& camera);

// A card's bind group "<prefix>_bind_group" of `layout`: `uniform` at 0, then `picture` at 1 and `sampler`
// at 2 when a picture is given.
gpu::Result<std::shared_ptr<gpu::BindGroup>> make_card_bind_group(gpu::Device& device, std::string_view prefix,
                                                                  const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                                                  const std::shared_ptr<gpu::Buffer>& uniform,
                                                                  const std::shared_ptr<gpu::TextureView>& picture = {},
                                                                  const std::shared_ptr<gpu::Sampler>& sampler = {});

// A card's own uniform buffer "<prefix>_uniform_buffer" made holding `bytes` and its bind group (as
// make_card_bind_group). A failure is logged to `log` ("<prefix> uniform buffer could not be made: …",
// "<prefix> bind group could not be made: …") and gives nothing.
struct CardBinding {
  std::shared_ptr<gpu::Buffer> uniform_buffer;
  std::shared_ptr<gpu::BindGroup> bind_group;
};
std::optional<CardBinding> make_card_binding(gpu::Device& device, spdlog::logger& log, std::string_view prefix,
                                             const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                             std::span<const std::byte> bytes,
                                             const std::shared_ptr<gpu::TextureView>& picture = {},
                                             const std::shared_ptr<gpu::Sampler>& sampler = {});

// Writes `bytes` at the start of `buffer`; a failure is logged ("<prefix> uniform could not be written: …").
bool write_card_uniform(gpu::Queue& queue, spdlog::logger& log, std::string_view prefix, gpu::Buffer& buffer,
                        std::span<const std::byte> bytes);

// Writes `uniform` into `buffer` unless `written` (what the buffer holds) equals it already; `written`
// follows a write that succeeded.
template <typename Uniform>
void rewrite_card_uniform(gpu::Queue& queue, spdlog::logger& log, std::string_view prefix, gpu::Buffer& buffer,
                          const Uniform& uniform, Uniform& written) {
  if (written == uniform) return;
  if (write_card_uniform(queue, log, prefix, buffer, gpu::as_bytes_of(uniform))) written = uniform;
}

// The placement a card is shown with: with an interaction state, its shown transform (a drag's override,
// composed with its parents'; none where the chain has a gap); else its Transform under its parents, or
// `own` for a card without a parent.
std::optional<core::Transform> shown_card_transform(const core::WorldContext& world, core::Entity entity,
                                                    const core::InteractionState* interaction,
                                                    const core::Transform& own);

// The draw item of a `width` × `height` card placed at `place`: it covers the card's BoundingBox (else the
// rectangle centred on its position) turned into the world, on layer 1.
DrawItem card_draw_item(const core::WorldContext& world, core::Entity entity, std::string_view renderer, float width,
                        float height, const core::Transform& place);

}  // namespace quillmere::renderer
