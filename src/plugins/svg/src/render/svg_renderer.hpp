#pragma once

// The renderer of kind "svg": every entity with an SvgIconSource (icon elements, a button's icon child, a
// reaction's emoji, the emoji a text box lays out) drawn through the stroke pass. Atlases load on demand,
// one load per URL for the renderer's life, on a task set that the renderer advances at the start of each
// frame; each icon keeps one instance record, replaced whenever its atlas is loaded and its glyph found.
//
// The renderer operations and the ElementRenderer members that carry them:
//   begin frame -> begin_frame (advances the loads, then reset_upload_counters); preload the given
//   entities' assets -> entities_changed (preload_entities); first-frame resources -> init_world
//   (request_resources); world update -> update_world (publish_system_emoji); assets ready ->
//   is_world_ready (assets_ready); loaded assets -> resource_count (loaded_atlas_count); settings ->
//   configure (apply_settings; never asks for a redraw); instance counts -> counters; keep animating,
//   owns, watched component types, prepare, draw and tool preview under their own names; draw one item ->
//   draw_item.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/svg/loader/atlas_loader.hpp"
#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/entity_slot_store.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/stroke/stroke_renderer.hpp"

namespace quillmere::plugins::svg {

// The batch key of an icon's draw item: icons of one atlas URL share it.
std::uint64_t atlas_batch_key(std::string_view url);

// An icon's instance and the atlas it was recorded against, as its number among the renderer's atlas URLs.
struct IconInstanceRecord {
  std::uint32_t atlas = 0;
  StrokeIconInstance instance;
};
using IconInstances = renderer::EntitySlotStore<IconInstanceRecord>;

// The atlases that the board's icons named when they were first preloaded: readiness waits for them.
struct PreloadAtlases {
  std::optional<std::set<std::string>> urls;
  bool set_taken = false;
  bool entities_requested = false;
};

class SvgElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "svg";

  // Loads run on `spawner`'s context and fetch with `fetch`; the caller advances that context.
  SvgElementRenderer(text::TaskSpawner spawner, text::AsyncFetch fetch);
  // The renderer of the built-in plug-in list: its loads run on a task set of its own, advanced at the
  // start of every frame on the engine's thread, through the shared cached fetch.
  SvgElementRenderer();
  ~SvgElementRenderer() override;
  SvgElementRenderer(const SvgElementRenderer&) = delete;
  SvgElementRenderer& operator=(const SvgElementRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }
  // An icon's look follows the pointer over it.
  bool live_on_hover() const override { return true; }

  // The fallback camera ("svg_camera_bind_group_layout", "svg_camera_buffer" of an 800 × 600 view at the
  // origin, "svg_camera_bind_group"), then the stroke pass. A failure is logged; icons then draw nothing.
  void init(const renderer::GpuState& gpu) override;
  void begin_frame() override;
  void entities_changed(core::WorldContext& world, std::span<const core::Entity> entities) override {
    preload_entities(world, entities);
  }
  void init_world(core::WorldContext& world) override { request_resources(world); }
  void update_world(core::WorldContext& world, std::span<const core::Entity>) override { publish_system_emoji(world); }
  bool is_world_ready(const core::WorldContext& world) const override { return assets_ready(world); }
  std::uint32_t resource_count() const override { return loaded_atlas_count(); }
  void configure(const nlohmann::json& settings) override { apply_settings(settings); }
  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {instance_count_, instance_count_}; }
  // Results wait to be taken, an atlas is loading, or the system emoji names are owed to the world.
  bool keep_animating() const override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  // Transform, SvgIconSource, BoundingBox, ZIndex.
  std::span<const core::TypeId> watched_components() const override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  // One instanced draw of the group's icons with the atlas of the first icon that has an instance.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;
  // The icon tool's "svg.preview": one instance in the atlas's own colours; never asks for an atlas.
  void draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) override;

  void draw_item(renderer::RenderContext& context, const renderer::DrawItem& item, renderer::DrawContext& draw_context);

  // Starts the one load of a URL the table has no entry for; any entry, whatever its state, stops it.
  void request_atlas(const std::string& url);
  // Requests the distinct atlases of the entities; the first call's set is what readiness waits for.
  void preload_entities(const core::WorldContext& world, std::span<const core::Entity> entities);
  // The system emoji atlas when the world has text, every URL of the world's atlas requests in order, and
  // readiness without waiting when the world has no icon.
  void request_resources(const core::WorldContext& world);
  // Once the system emoji atlas is loaded, gives the world its glyph names, once; texts laid out before
  // then are laid out again so that their emoji show.
  void publish_system_emoji(core::WorldContext& world);
  bool assets_ready(const core::WorldContext& world) const;
  std::uint32_t loaded_atlas_count() const;
  // {"preloadAtlas": URL} requests that atlas; anything else is ignored.
  void apply_settings(const nlohmann::json& settings);
  // Every loaded atlas writes its instances from the start of its buffer again.
  void reset_upload_counters();

  const AtlasTable& atlases() const { return atlases_; }
  const IconInstances& icon_instances() const { return icon_instances_; }
  // The URL of an instance record's atlas number.
  const std::string& atlas_url(std::uint32_t atlas) const { return atlas_urls_[atlas]; }
  const std::unordered_map<std::string, std::set<core::Entity>>& atlas_waiters() const { return atlas_waiters_; }
  const PreloadAtlases& preload_atlases() const { return preload_; }
  const LoadedIconAtlases& loaded_lists() const { return loaded_; }
  const FailedIconAtlases& failed_lists() const { return failed_; }
  const SvgStrokeRenderer& stroke() const { return stroke_; }
  std::uint32_t instance_count() const { return instance_count_; }
  const std::shared_ptr<gpu::BindGroup>& fallback_camera_bind_group() const { return camera_bind_group_; }
  const std::shared_ptr<gpu::Buffer>& preview_instance_buffer() const { return preview_buffer_; }
  // How many loads the renderer started.
  std::uint32_t loads_started() const { return loads_started_; }

 private:
  void take_load_results(const core::WorldContext& world, const renderer::GpuState& gpu, renderer::FrameContext& frame);
  void prepare_entity(core::WorldContext& world, core::Entity entity, const renderer::GpuState& gpu,
                      renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out);
  std::uint32_t atlas_number(const std::string& url);
  // The GPU layer binds a group only under the very layout its pipeline names: the stroke pipeline and the
  // fallback camera group move onto the runtime's shared camera layout the first time a frame names it, and
  // atlases built for the earlier pipeline are built again.
  void adopt_camera_layout(const renderer::GpuState& gpu, const std::shared_ptr<gpu::BindGroupLayout>& layout);
  const std::shared_ptr<gpu::BindGroup>* camera_for(const renderer::DrawContext& draw_context) const;

  // Only for the built-in list's renderer: destroying it cancels the loads still running.
  std::unique_ptr<text::OwnTaskSet> own_tasks_;
  text::TaskSpawner spawner_;
  text::AsyncFetch fetch_;

  SvgStrokeRenderer stroke_;
  AtlasTable atlases_;
  LoadedIconAtlases loaded_;
  FailedIconAtlases failed_;
  std::vector<std::string> new_atlases_;
  IconInstances icon_instances_;
  // Every atlas URL an instance was recorded against, numbered in order of first use.
  std::vector<std::string> atlas_urls_;
  std::unordered_map<std::string, std::uint32_t> atlas_numbers_;
  std::unordered_map<std::string, std::set<core::Entity>> atlas_waiters_;
  PreloadAtlases preload_;
  bool emoji_names_owed_ = false;
  std::uint32_t instance_count_ = 0;
  std::uint32_t loads_started_ = 0;
  std::vector<StrokeIconInstance> batch_;  // scratch of draw

  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  std::shared_ptr<gpu::Buffer> preview_buffer_;
};

}  // namespace quillmere::plugins::svg
