#pragma once

#include <string_view>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::line_element {

// The element plug-in of connectors, kind "line-element". It owns no element itself (connectors belong to
// the kind "line", outlines to their shapes); it registers the connectors' behaviour and the codecs of the
// connector geometry and of the outline marker. The binding's codec belongs to the connector kind.
class LineElementPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "line-element";

  std::string_view kind() const override { return kind_name; }
  // "line.element.geometry", "line.element.polyline", then "line.element.no-selection".
  void register_components(core::ComponentRegistry& components) const override;
  // Connectors of the kind "line" are picked on their stroke, moved whole unless an end is bound, and open a
  // label where they are double-clicked.
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::line_element
