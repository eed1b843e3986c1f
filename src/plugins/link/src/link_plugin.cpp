/*
 * Ties the link component to the plug-in interface. Reports read the entity's EntityLink straight
 * from the world, since the class keeps no state of its own. A URL edit writes to the component
 * and then goes through link_changed one entity at a time, while a settings change rebuilds the
 * whole link index.
 */
#include "quillmere/plugins/link/link_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "model/link_factory.hpp"
#include "quillmere/core/commands/entity_links.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::link {

bool LinkPlugin::owns(const core::WorldContext&, core::Entity) const { return false; }

std::optional<nlohmann::json> LinkPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  const auto link = world.get<core::EntityLink>(entity);
  if (!link) return std::nullopt;
  // The inner double braces make an object; with one pair fewer, nlohmann would build the array
  // ["url", "..."] instead.
  return nlohmann::json{{"link", {{"url", link->url}}}};
}

std::vector<std::string> LinkPlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  if (!world.world.has<core::EntityLink>(entity)) return {};
  return {"link"};
}

void LinkPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<LinkFactory>());
}

void LinkPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                const nlohmann::json& property) const {
  const std::string* url = core::json_fields::string_member(property, "url");
  // Returning before the loop means a rejected value marks no entity as changed.
  if (url == nullptr) return;
  for (const core::Entity entity : entities) {
    {
      // The borrow ends before the link is resolved again, which reads it.
      if (auto link = world.get_mut<core::EntityLink>(entity)) link->url = *url;
    }
    link_changed(world, entity);
  }
}

void LinkPlugin::settings_changed(core::WorldContext& world, const nlohmann::json& settings) const {
  // A full rebuild, because the origin and board id bear on every link's in-board target, not just
  // an edited one.
  core::rebuild_entity_link_index(world,
                                  core::BoardLinkContext{core::json_fields::string_or(settings, "currentOrigin"),
                                                         core::json_fields::string_or(settings, "currentBoardId")});
}

}  // namespace quillmere::plugins::link
