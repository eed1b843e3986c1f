#pragma once

#include <string_view>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/typed_component_factory.hpp"
#include "quillmere/plugins/shape_element/components.hpp"

// The component codecs of the shape-element plug-in. Readers take a key only when its value has the right
// JSON type and give the default otherwise; the only failures are an unknown shape name and a colour the
// shared parser refuses. A colour key that is missing reads as opaque white.
namespace quillmere::plugins::shape_element {

// "shape-element.geometry": the Geometry together with the entity's BoundingBox (the half-size box of the
// stored numbers), the ClipChildren marker and its ZIndex (from "zIndex" or "z", in the normal layer).
// Written by the shape codec, not here: serialize gives none. A shape (EntityType "shape") read in this
// older form gets the label today's shape record gives it, so that it is written and read back the same. Replacing reads the record first and keeps
// every component as it was when the record fails.
class GeometryFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override { return geometry_key; }
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Removes the Geometry and the BoundingBox.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // A shape's geometry only means something as a whole.
  bool synced_whole() const override;
  // A snapshot's older form creates the geometry right after the shape record, before the plain components.
  core::LoadRank load_rank() const override { return {.snapshot = 4}; }
};

// "shape-element.fill": a solid "color", or a "linear" / "radial" "gradientType" from "colorStart" to
// "colorEnd" at "angle" with "opacity" in percent. Written back in the same form.
class FillFactory final : public core::TypedComponentFactory<core::Fill> {
 public:
  std::string_view name() const override { return fill_key; }

 protected:
  std::expected<core::Fill, std::string> parse(const nlohmann::json& component) const override;
  std::optional<nlohmann::json> write(const core::WorldContext& world, core::Entity entity,
                                      const core::Fill& value) const override;
  std::string insert_failure_message(const core::WorldError& error) const override;
};

// "shape-element.stroke": "color" and "width" (1). Not written: the shape codec carries it.
class StrokeFactory final : public core::TypedComponentFactory<core::Stroke> {
 public:
  std::string_view name() const override { return stroke_key; }

 protected:
  std::expected<core::Stroke, std::string> parse(const nlohmann::json& component) const override;
  std::optional<nlohmann::json> write(const core::WorldContext& world, core::Entity entity,
                                      const core::Stroke& value) const override;
  std::string insert_failure_message(const core::WorldError& error) const override;
};

// "shape-element.shadow": "color", "offsetX", "offsetY", "blurRadius", "topWidth", "bottomWidth" (each 0).
// Not written: the shape codec carries it.
class ShadowFactory final : public core::TypedComponentFactory<core::Shadow> {
 public:
  std::string_view name() const override { return shadow_key; }

 protected:
  std::expected<core::Shadow, std::string> parse(const nlohmann::json& component) const override;
  std::optional<nlohmann::json> write(const core::WorldContext& world, core::Entity entity,
                                      const core::Shadow& value) const override;
  std::string insert_failure_message(const core::WorldError& error) const override;
};

}  // namespace quillmere::plugins::shape_element
