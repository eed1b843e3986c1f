#include "quillmere/plugins/sticker/sticker_plugin.hpp"

#include <memory>

#include "factory/sticker_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {

bool StickerPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return sticker_plugin_owns(world, entity);
}

void StickerPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<StickerFactory>());
}

}  // namespace quillmere::plugins::sticker
