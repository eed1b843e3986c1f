#pragma once

#include <string_view>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::shape_element {

// The visual components of every shape-like element (Geometry, Fill, Stroke, Shadow): their codecs and the
// default behaviour for an entity with a Geometry (bounds from its Transform and BoundingBox, a rotated
// rectangle hit test). It owns no entity itself: shapes, sticky notes, tables and cards are claimed by
// their own plug-ins, which carry these components.
class ShapeElementPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "shape-element";

  std::string_view kind() const override { return kind_name; }
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::shape_element
