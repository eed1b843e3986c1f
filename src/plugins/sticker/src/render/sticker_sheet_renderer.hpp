#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "render/sheet_instance_map.hpp"
#include "render/sticker_sheet_instance.hpp"
#include "system/sticker_stack_system.hpp"
#include "system/sticker_upkeep.hpp"

namespace quillmere::gpu {
class Device;
}

namespace quillmere::plugins::sticker {

// The renderer of the sticky-note plug-in ("sticker"). It draws the top sheet of every stack (the fifth
// entity of the stack's visual link) as one instanced card with a curved lower edge, the underside band of
// the next sheet and a corner that peels up while the stack is hovered. Everything else of notes and stacks
// is drawn by the shape and text renderers from what its world update, the stack system, keeps in the world.
class StickerSheetRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "sticker";
  static constexpr std::uint32_t initial_instance_capacity = 64;

  StickerSheetRenderer();
  // With a layout of its own in place of the text plug-in's (benchmarks and tests).
  explicit StickerSheetRenderer(StickerTextLayout layout);
  ~StickerSheetRenderer() override;
  StickerSheetRenderer(const StickerSheetRenderer&) = delete;
  StickerSheetRenderer& operator=(const StickerSheetRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }
  // The pipeline, the camera buffer and bind group, and an instance buffer of the current capacity.
  void init(const renderer::GpuState& state) override;
  // Starts the frame's instances at the front of the instance buffer.
  void begin_frame() override { frame_instances_ = 0; }
  // Publishes the hover resource when the board has none yet: the select tool records the element under the
  // pointer only into a resource that exists, and a stack eases its curl by it.
  void init_world(core::WorldContext& world) override;
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  // "showAuthors": a boolean that differs from the stored value is stored and asks for a full refresh.
  void configure(const nlohmann::json& settings) override;
  // The sheets prepared (entries of the instance map), and none.
  std::pair<std::uint32_t, std::uint32_t> counters() const override;
  bool keep_animating() const override { return flags.keep_animating; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  // Only a stack gets an item (on its sheet, once the stack system has written it); a note is drawn by the
  // card renderer and never has one here.
  bool empty_entry_waits(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> watched_components() const override;
  // Rebuilds the sheet instances of the given stacks and appends one draw item per sheet.
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  // One instanced draw of six vertices per sheet of the batch.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  bool show_authors() const { return flags.show_authors; }
  bool full_refresh() const { return flags.full_refresh; }
  bool initialised() const;
  std::uint32_t instance_capacity() const { return instance_capacity_; }
  const SheetInstanceMap& instance_map() const { return instance_map_; }

  StickerRendererFlags flags;

 private:
  struct Gpu;

  void follow_hover(const core::WorldContext& world);
  void prepare_stack(const core::WorldContext& world, core::Entity stack, std::vector<renderer::DrawItem>& out);
  // Makes the instance buffer hold at least `need` instances, growing by powers of two.
  void reserve_instances(gpu::Device& device, std::uint64_t need);

  StickerStackSystem system_;
  // The instances gathered for the current draw call, and the last prepared instance of every sheet.
  std::vector<StickerSheetInstance> instances_;
  SheetInstanceMap instance_map_;
  std::unique_ptr<Gpu> gpu_;
  std::uint32_t instance_capacity_ = initial_instance_capacity;
  // Instances already written for earlier batches of this frame: a later batch goes behind them, since the
  // queue's writes all land before the frame's commands run.
  std::uint64_t frame_instances_ = 0;
};

}  // namespace quillmere::plugins::sticker
