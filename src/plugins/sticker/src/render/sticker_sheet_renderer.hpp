#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "system/sticker_stack_system.hpp"
#include "system/sticker_upkeep.hpp"

namespace quillmere::plugins::sticker {

// The renderer of the sticky-note plug-in ("sticker"). Its world update is the stack system, which keeps the
// notes' upkeep, author labels and text layout and the stacks' hover progress and decoration parts; the notes
// and the parts are drawn by the shape and text renderers.
class StickerSheetRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "sticker";

  StickerSheetRenderer() = default;
  // With a layout of its own in place of the text plug-in's (benchmarks and tests).
  explicit StickerSheetRenderer(StickerTextLayout layout) : system_(std::move(layout)) {}

  std::string_view name() const override { return renderer_name; }
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  // "showAuthors": a boolean that differs from the stored value is stored and asks for a full refresh.
  void configure(const nlohmann::json& settings) override;
  bool keep_animating() const override { return flags.keep_animating; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> watched_components() const override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;

  bool show_authors() const { return flags.show_authors; }
  bool full_refresh() const { return flags.full_refresh; }

  StickerRendererFlags flags;

 private:
  void follow_hover(const core::WorldContext& world);

  StickerStackSystem system_;
};

}  // namespace quillmere::plugins::sticker
