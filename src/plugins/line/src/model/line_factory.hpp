#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::line {

// The codec of the "line" object, the element kind of connectors. It builds no component itself: the
// object is written again as the connector element's own geometry JSON and handed to that element's
// reader, which stores the geometry with its bounds, transform and z-index. Reading it back writes the
// element's JSON under the type "line".
class LineFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view registry_key = "line";
  static constexpr std::string_view log_target = "quillmere_plugin_line::factory";

  std::string_view name() const override { return registry_key; }
  // Refuses, changing nothing, a "color" or non-null "fill" the colour parser refuses.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off the geometry (a line with its bounds and transform, a polyline with its bounds) and the
  // element marker; the EntityType stays. Never fails.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // Reads the whole object before removing anything, so a refused colour leaves the connector as it was.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without connector geometry.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  // serialize, with an info line of what was captured.
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  // A pasted connector without a "transform" beside it is moved by its coordinates: the start, end and
  // control points of a line, the points of a polyline (both sets, since either form may hold the other's
  // keys, which its reader then ignores). One that comes with a transform is moved by the transform.
  void offset_position(nlohmann::json& component, float dx, float dy) const override;
  bool accepts_offset(const nlohmann::json& component,
                      std::span<const nlohmann::json> element_components) const override;
  std::optional<std::string_view> element_kind() const override { return registry_key; }
  // The connector element's geometry and polyline travel inside the object.
  std::span<const std::string_view> carried_components() const override;
  // A connector loads after the elements it binds; its object rebuilds the geometry and polyline it
  // carries, so a snapshot's own copies of them are left out.
  core::LoadRank load_rank() const override { return {.entity = 1}; }
  std::span<const std::string_view> superseded_on_load() const override { return carried_components(); }
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
};

}  // namespace quillmere::plugins::line
