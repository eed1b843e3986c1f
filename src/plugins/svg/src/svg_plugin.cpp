/*
 * Ties entities that carry an icon source component to the svg element kind: the presence of that
 * component decides ownership, the kind reading and which behaviour applies. Registration hands a
 * factory to the component registry and pairs the ownership test with a behaviour. No state is
 * kept between calls.
 */
#include "quillmere/plugins/svg/svg_plugin.hpp"

#include <memory>

#include "model/svg_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/svg_icon_source.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/svg/components.hpp"

namespace quillmere::plugins::svg {

bool owns_icon_source(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<SvgIconSource>(entity);
}

bool any_icon_entity(const core::WorldContext& world) {
  // Returns from inside the loop at the first match, so the answer does not wait for the remaining
  // icons; an empty query falls through to false.
  for (auto [entity, icon] : world.query<const SvgIconSource>()) {
    (void)entity;
    (void)icon;
    return true;
  }
  return false;
}

std::optional<core::KindReading> SvgPlugin::kind_of(const core::WorldContext& world, const core::ComponentRegistry&,
                                                    core::Entity entity) const {
  if (!world.world.has<core::SvgIconSource>(entity)) return std::nullopt;
  return core::KindReading{kind_name, 0};
}

bool SvgPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_icon_source(world, entity);
}

void SvgPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<SvgFactory>());
}

void SvgPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // Icons need nothing beyond the base ElementBehavior, so a plain instance is registered under
  // the same test that owns uses.
  behaviors.push_back(owns_icon_source, std::make_shared<const core::ElementBehavior>());
}

}  // namespace quillmere::plugins::svg
