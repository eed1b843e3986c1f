#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::line {

// The element plug-in of kind "line", connectors: every entity with a LineGeometry or a PolylineGeometry
// that is not a shape (a shape's outline is a PolylineGeometry too). It registers the "line", "line.label"
// and "line.binding" codecs, in that order, and answers the panels' properties. The connector's behaviour
// and drawing come with the connector element.
class LinePlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "line";

  std::string_view kind() const override { return kind_name; }
  // An element without its type and without a kind's own component is a connector when it has a
  // connector's geometry and no shape's.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"line": the stroke settings and, with a label, its own}, and "text" (the label's text box) while the
  // label is edited; none for anything that is not a connector.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  // A panel's change of the selected connectors' stroke, path or label; locked connectors stay as they are.
  // The host records the connectors' own change as the undo step; a label text's font change is queued as
  // an action of its own.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
  // A connector's label text travels with it into every copy.
  std::vector<core::Entity> copied_along(const core::WorldContext& world, const core::ComponentRegistry& components,
                                         core::Entity entity) const override;
  // Connectors keep their transform in their own JSON.
  void describe_kinds(core::KindTraits& traits) const override;
};

// A panel's colour: one optional "#" and exactly six hexadecimal digits (either case), alpha 1; anything
// else, colour names included, is none.
std::optional<utils::Color> parse_hex_rgb(std::optional<std::string_view> text);

}  // namespace quillmere::plugins::line
