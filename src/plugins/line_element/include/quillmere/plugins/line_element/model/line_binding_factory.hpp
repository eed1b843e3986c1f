#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::line_element {

// The factory of "line.binding": create is read_line_binding, remove is remove_line_binding, serialise and
// snapshot are write_line_binding. Its entity-reference keys "start.target" and "end.target" let the
// registry translate both targets between wire ids and local entities. A replacement is read in full
// before the old binding is taken off, so a malformed one leaves the binding as it was.
class LineBindingFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override;
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const std::string_view> entity_ref_fields() const override;
  // A binding travels whole: its two ends and their targets only mean something together.
  bool synced_whole() const override { return true; }
  // The binding is created after the connector's geometry, and the connector loads after the elements it
  // binds.
  core::LoadRank load_rank() const override { return {.snapshot = 120, .entity = 1}; }
};

}  // namespace quillmere::plugins::line_element
