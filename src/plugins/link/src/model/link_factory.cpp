/*
 * Converts a link between its JSON record and EntityLink, and keeps the core's link index in step.
 * Successful creation, removal and after_command all end in link_changed, which marks the entity
 * and then syncs its index entry. Replacement chains remove and create, so it normally takes that
 * path twice.
 */
#include "model/link_factory.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_links.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/link/components.hpp"

namespace quillmere::plugins::link {

namespace fields = core::json_fields;

void link_changed(core::WorldContext& world, core::Entity entity) {
  core::mark_entity_link_changed(world.changes, entity);
  core::sync_entity_link(world, entity);
}

std::string_view LinkFactory::name() const { return link_key; }

// Has no failure path of its own: a record without a url still yields a link.
std::expected<core::EntityLink, std::string> LinkFactory::parse(const nlohmann::json& component) const {
  core::EntityLink link;
  link.url = fields::string_or(component, "url");
  // An empty address becomes absent, so write then leaves "faviconUrl" out of the record.
  link.favicon_url = fields::non_empty_string(component, "faviconUrl");
  return link;
}

std::optional<nlohmann::json> LinkFactory::write(const core::WorldContext&, core::Entity,
                                                 const core::EntityLink& link) const {
  nlohmann::json out = {{"type", name()}, {"url", link.url}};
  if (link.favicon_url) out["faviconUrl"] = *link.favicon_url;
  return out;
}

std::string LinkFactory::insert_failure_message(const core::WorldError& error) const {
  return "Failed to insert EntityLink: " + core::to_string(error);
}

core::ComponentResult LinkFactory::create(core::WorldContext& world, core::Entity entity,
                                          const nlohmann::json& component) const {
  auto created = TypedComponentFactory::create(world, entity, component);
  // A failed insert is returned as it is, with nothing marked or synced.
  if (created) link_changed(world, entity);
  return created;
}

core::ComponentResult LinkFactory::remove(core::WorldContext& world, core::Entity entity) const {
  (void)world.remove_component<core::EntityLink>(entity);
  // Must follow the removal, so that the sync finds the link gone. An entity that had no link is
  // marked too, and the call still succeeds.
  link_changed(world, entity);
  return {};
}

core::ComponentResult LinkFactory::replace(core::WorldContext& world, core::Entity entity,
                                           const nlohmann::json& component) const {
  // Nothing of the old link carries over: a new record without "faviconUrl" drops the earlier
  // address.
  if (auto removed = remove(world, entity); !removed) return removed;
  return create(world, entity, component);
}

// A link's record holds no coordinates, so there is nothing to shift.
void LinkFactory::offset_position(nlohmann::json&, float, float) const {}

void LinkFactory::after_command(core::WorldContext& world, core::Entity entity) const { link_changed(world, entity); }

}  // namespace quillmere::plugins::link
