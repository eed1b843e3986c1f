#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/gpu/types.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::gpu {
class BindGroup;
class BindGroupLayout;
class RenderPass;
}  // namespace quillmere::gpu

namespace quillmere::renderer {

struct GpuState;
class RenderContext;

// What `prepare` receives beside the world and its entities.
struct FrameContext {
  std::uint64_t frame_counter = 0;
  const GpuState* gpu = nullptr;
  core::InteractionState* interaction = nullptr;
  std::shared_ptr<gpu::BindGroup> camera_bind_group;
  std::shared_ptr<gpu::BindGroupLayout> camera_bind_group_layout;
  const core::EntitySet* visible = nullptr;
  Camera camera;
  // Renderers push entities here to have them prepared again on the next frame.
  std::vector<core::Entity> reprepare_requests;
  float scale_factor = 1.0f;
  bool rebuild_all = false;
  bool camera_changed = false;
};

// What `draw` and `draw_preview` receive beside the render context.
struct DrawContext {
  gpu::RenderPass* pass = nullptr;
  Camera camera;
  // Renderers may count their draw calls here.
  std::uint32_t* draw_counter = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  core::InteractionState* interaction = nullptr;
  std::shared_ptr<gpu::BindGroup> camera_bind_group;
  float scale_factor = 1.0f;
};

// The drawing side of one element kind: owns the kind's GPU resources, follows the world, prepares draw
// items per entity and records their draw calls. Operations are never called concurrently. The defaults are
// what a renderer gets when it does not override an operation.
class ElementRenderer {
 public:
  virtual ~ElementRenderer() = default;

  // The kind name, identical to the plug-in's kind; a static string.
  virtual std::string_view name() const = 0;

  virtual std::span<const gpu::BackendCode> supported_backends() const {
    static constexpr gpu::BackendCode all[] = {gpu::BackendCode::webgpu, gpu::BackendCode::webgl2};
    return all;
  }
  bool supports(gpu::BackendCode backend) const;

  virtual void init(const GpuState&) {}
  virtual void begin_frame() {}
  virtual void resize(const GpuState&, std::uint32_t /*width*/, std::uint32_t /*height*/) {}
  virtual void entities_changed(core::WorldContext&, std::span<const core::Entity>) {}
  virtual void init_world(core::WorldContext&) {}
  virtual void update_world(core::WorldContext&, std::span<const core::Entity> /*owned*/) {}
  virtual bool updates_on_view_change() const { return false; }
  // Whether a change of the hovered entity alone makes the renderer's world update due.
  virtual bool updates_on_hover_change() const { return false; }
  // Whether an element of this renderer under the pointer, with nothing selected, is drawn live: its look
  // changes with the hover.
  virtual bool live_on_hover() const { return false; }
  virtual bool is_world_ready(const core::WorldContext&) const { return true; }
  virtual std::uint32_t resource_count() const { return 0; }
  virtual bool media_ready() const { return true; }
  virtual void configure(const nlohmann::json&) {}
  virtual bool configure_needs_full_update() const { return false; }
  virtual std::pair<std::uint32_t, std::uint32_t> counters() const { return {0, 0}; }
  virtual bool keep_animating() const { return false; }
  virtual std::vector<core::Entity> live_entities() const { return {}; }
  virtual std::optional<double> redraw_delay_ms() const { return std::nullopt; }
  virtual void on_camera_changed(const Camera&, const GpuState&) {}
  virtual bool redraws_on_camera_change() const { return false; }
  virtual std::vector<core::Entity> entities_for_view_change(const core::WorldContext&, const core::EntitySet&,
                                                             const Camera&) {
    return {};
  }
  virtual bool redraws_on_interaction() const { return true; }
  virtual bool assigns_z_keys() const { return true; }
  virtual bool owns(const core::WorldContext&, core::Entity) const { return false; }
  // The component types of which an entity carries at least one whenever owns() holds for it. A board's
  // first frame then asks owns() only of the entities that carry one of them, found through the types'
  // storages, instead of asking every renderer about every entity. Empty (the default): owns() may hold
  // for any entity, so it is asked of every one.
  virtual std::span<const core::TypeId> owned_with() const { return {}; }
  virtual bool is_live(const core::WorldContext&, core::Entity) const { return false; }
  // The component types whose changes concern this renderer.
  virtual std::span<const core::TypeId> watched_components() const = 0;
  virtual void prepare(core::WorldContext&, std::span<const core::Entity> /*entities*/, FrameContext&,
                       std::vector<DrawItem>& /*out*/) {}
  virtual void draw(RenderContext&, const DrawGroup&, DrawContext&) {}
  virtual bool clears_when_empty() const { return false; }
  virtual bool prepares_newly_visible() const { return true; }
  // Whether an owned entity the renderer prepared without items may have items at a later prepare with
  // nothing of it changed (a picture whose texture is still loading), so that coming into view prepares it
  // again. False for an entity whose look comes from another renderer: a pan then leaves it alone.
  virtual bool empty_entry_waits(const core::WorldContext&, core::Entity) const { return true; }
  virtual void draw_preview(RenderContext&, DrawContext&) {}
  // False keeps the renderer's entities out of the board's content bounds.
  virtual bool counts_as_content() const { return true; }
};

}  // namespace quillmere::renderer
