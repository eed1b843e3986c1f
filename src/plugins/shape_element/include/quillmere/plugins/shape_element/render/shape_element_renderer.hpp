#pragma once

// The renderer of "shape-element": every entity with a Transform and a Geometry becomes one instanced quad
// coloured by the signed-distance shader. Prepare reads the components into one cached 140-byte record per
// shape and emits a draw item; draw copies the records of a run into the instance buffer, writes the area
// of every clipping shape of the run into the stencil, then draws the whole run with one instanced draw.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/shape_element/render/shape_instance.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::shape_element {

inline constexpr std::string_view shape_renderer_log_target = "quillmere_plugin_shape_element::renderer";

// Lets a warning through at most once per interval; the first one always passes.
class WarningLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit WarningLimiter(Clock::duration interval = std::chrono::seconds(1)) : interval_(interval) {}
  bool allow(Clock::time_point now = Clock::now());

 private:
  Clock::duration interval_;
  std::optional<Clock::time_point> last_;
};

// The descriptor of the two pipelines over `module`: the main one (fs_main, premultiplied blending) or the
// stencil one (fs_stencil_mask, no colour written). Both replace the stencil with the reference on pass.
gpu::RenderPipelineDescriptor shape_pipeline_descriptor(bool stencil, std::shared_ptr<gpu::PipelineLayout> layout,
                                                        std::shared_ptr<gpu::ShaderModule> module,
                                                        gpu::TextureFormat format, std::uint32_t sample_count);
gpu::VertexBufferLayout shape_instance_layout();

// A cached record with whether its entity clips its children, so that a run needs one lookup per item.
struct CachedShape {
  ShapeElementInstance record;
  bool clips = false;
};

// The cached records of the shapes, packed back to back in the order they were first prepared, with a
// table from entity index to slot. A run whose items hold consecutive slots is written to the GPU straight
// from here, without a gathered copy; erasing moves the last record into the freed slot.
class ShapeRecordStore {
 public:
  static constexpr std::uint32_t no_slot = 0xffffffffu;

  // The slot of the entity's record, or no_slot.
  std::uint32_t slot_of(core::Entity entity) const {
    if (entity.index >= slots_.size()) return no_slot;
    const std::uint32_t slot = slots_[entity.index];
    return slot != no_slot && owners_[slot] == entity ? slot : no_slot;
  }
  bool contains(core::Entity entity) const { return slot_of(entity) != no_slot; }
  // The entity's record and clip flag; the entity must be in the store.
  CachedShape at(core::Entity entity) const;
  std::size_t size() const { return records_.size(); }

  void insert_or_assign(core::Entity entity, const ShapeElementInstance& record, bool clips);
  // Room for this many records without moving them.
  void reserve(std::size_t records) {
    records_.reserve(records);
    owners_.reserve(records);
    clips_.reserve(records);
  }
  void erase(core::Entity entity);
  // Erases every record whose entity the predicate picks.
  template <typename Predicate>
  void erase_if(Predicate picks) {
    for (std::size_t i = owners_.size(); i-- > 0;) {
      if (picks(owners_[i])) erase(owners_[i]);
    }
  }

  std::span<const ShapeElementInstance> records() const { return records_; }
  // The entity of each record, one record each.
  std::span<const core::Entity> owners() const { return owners_; }
  bool clips(std::uint32_t slot) const { return clips_[slot] != 0; }

 private:
  std::vector<ShapeElementInstance> records_;
  std::vector<core::Entity> owners_;
  std::vector<std::uint8_t> clips_;
  std::vector<std::uint32_t> slots_;  // by entity index
};

class ShapeElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "shape-element";
  static constexpr std::uint32_t initial_capacity = 1024;

  std::string_view name() const override { return renderer_name; }

  // Builds the shader, both pipelines, the fallback camera and the instance buffer. A GPU failure is
  // logged and leaves the renderer without pipelines, so its runs are skipped.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);
  void begin_frame() override { instance_offset = 0; }

  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {visible_count, cached_count}; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override;

  // A frame that only moves the view prepares nothing, yet the renderer's own camera group must follow it.
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  // Forgets the clip marks of entities that have no record any more.
  void drop_clips_without_record();

  // Makes the instance buffer hold `records` records: grows to the next power of two, never shrinks.
  gpu::Result<void> ensure_instance_capacity(gpu::Device& device, std::uint32_t records);

  const std::shared_ptr<gpu::RenderPipeline>& main_pipeline() const { return main_pipeline_; }
  const std::shared_ptr<gpu::RenderPipeline>& stencil_pipeline() const { return stencil_pipeline_; }
  const std::shared_ptr<gpu::Buffer>& instance_buffer() const { return instance_buffer_; }
  const std::shared_ptr<gpu::BindGroup>& camera_bind_group() const { return camera_bind_group_; }

  std::vector<ShapeElementInstance> staging_instances;
  std::vector<std::uint32_t> clip_indices;
  ShapeRecordStore instance_cache;
  // Every shape of a board clips its children: a flat set, so that a whole board's worth costs no node each.
  core::EntitySet clip_entities;
  std::uint32_t instance_capacity = initial_capacity;
  std::uint32_t instance_offset = 0;
  std::uint32_t cached_count = 0;
  std::uint32_t visible_count = 0;

 private:
  const renderer::GpuState* gpu_ = nullptr;
  std::shared_ptr<gpu::RenderPipeline> main_pipeline_;
  std::shared_ptr<gpu::RenderPipeline> stencil_pipeline_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  std::shared_ptr<gpu::Buffer> instance_buffer_;
  std::optional<renderer::Camera> written_camera_;
  std::vector<std::uint64_t> missing_;
  std::vector<std::uint32_t> run_slots_;
  WarningLimiter missing_warning_;
  WarningLimiter empty_warning_;
};

}  // namespace quillmere::plugins::shape_element
