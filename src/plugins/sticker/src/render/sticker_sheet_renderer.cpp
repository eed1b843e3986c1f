#include "render/sticker_sheet_renderer.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace quillmere::plugins::sticker {

void StickerSheetRenderer::update_world(core::WorldContext& world, std::span<const core::Entity>) {
  system_.run(flags, world);
}

void StickerSheetRenderer::configure(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  const auto shown = settings.find("showAuthors");
  if (shown == settings.end() || !shown->is_boolean()) return;
  const bool wanted = shown->get<bool>();
  if (wanted == flags.show_authors) return;
  flags.show_authors = wanted;
  flags.full_refresh = true;
}

bool StickerSheetRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return sticker_plugin_owns(world, entity);
}

std::span<const core::TypeId> StickerSheetRenderer::watched_components() const { return watched_sticker_types(); }

// The pointer moving onto or off a stack changes no component, so the runtime would not run the update that
// eases the curl: a hover the last update did not see keeps the update going for one more frame.
void StickerSheetRenderer::follow_hover(const core::WorldContext& world) {
  std::optional<core::Entity> hovered;
  if (const auto* hover = world.resource<renderer::HoverState>()) hovered = hover->hovered_entity();
  if (hovered && !world.world.has<StickerStackMarker>(*hovered)) hovered.reset();
  if (hovered != flags.hovered_stack) flags.keep_animating = true;
}

void StickerSheetRenderer::prepare(core::WorldContext& world, std::span<const core::Entity>, renderer::FrameContext&,
                                   std::vector<renderer::DrawItem>&) {
  follow_hover(world);
}

}  // namespace quillmere::plugins::sticker
