#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/typed_component_factory.hpp"

namespace quillmere::plugins::link {

// {"type": "link", "url": …, "faviconUrl": …} to an EntityLink and back. A "url" that is missing or no
// string reads as "", a "faviconUrl" that is missing, no string or empty as none; nothing else is read or
// written (locking is the core's "locked" component, not the link's). Every path that changes the link
// marks it changed and resolves its in-board target again, so the link index follows.
class LinkFactory final : public core::TypedComponentFactory<core::EntityLink> {
 public:
  std::string_view name() const override;
  // Replaces the entity's link whole; "Failed to insert EntityLink: " and the world's text for an entity
  // that does not exist, the world unchanged.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Always succeeds, whether or not the entity had a link.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove, then create.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // The link JSON carries no position.
  void offset_position(nlohmann::json& component, float dx, float dy) const override;
  void after_command(core::WorldContext& world, core::Entity entity) const override;

 protected:
  std::expected<core::EntityLink, std::string> parse(const nlohmann::json& component) const override;
  std::optional<nlohmann::json> write(const core::WorldContext& world, core::Entity entity,
                                      const core::EntityLink& link) const override;
  std::string insert_failure_message(const core::WorldError& error) const override;
};

// Marks the entity's link changed and resolves its in-board target again.
void link_changed(core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::link
