#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::pen {

// What tells one stroke kind's codec from another's: names, defaults and the few reading and writing rules
// that differ. Every other rule is the shared codec's.
struct StrokeKindTable {
  std::string_view registry_key;
  std::string_view element_kind;
  std::span<const std::string_view> kind_components;
  std::string_view geometry_name;  // as failure messages name it: "PenGeometry"
  utils::Color default_color;
  float default_thickness = 2.0f;
  std::int32_t default_z_index = 100;
  // Besides the array [r, g, b, a], "color" may be an object {"r", "g", "b", "a"}.
  bool reads_color_object = false;
  // "position", "rotation" and "scale" are written even for the identity placement.
  bool writes_identity_placement = true;
};

// The table of pen strokes: key "pen.element.geometry", kind "pen", black, thickness 2, stacking 100.
const StrokeKindTable& pen_kind_table();

// Everything a stroke's JSON object asks for, read before the world is touched. Reading never fails: a
// key of the wrong type or form takes its default.
struct StrokeRecord {
  core::StrokeGeometry geometry;
  core::Transform placement;  // used only for an entity without a Transform
  std::int32_t z_index = 0;
  bool names_z_index = false;  // "zIndex" or "z" is present, whatever its value
};
StrokeRecord read_stroke_record(const nlohmann::json& component, const StrokeKindTable& table);

// The codec of one stroke kind (G is pen::PenGeometry or pen::HighlighterGeometry): the geometry with the
// element's marker, kind, local box, placement and stacking value. The JSON object carries the geometry
// ("points", "handles", "color", "thickness") and the placement ("position", "rotation", "scale"), so one
// object describes the whole element in snapshots, commands and the clipboard.
template <typename G>
class StrokeElementFactory : public core::ComponentFactory {
 public:
  explicit StrokeElementFactory(const StrokeKindTable& table) : table_(table) {}

  std::string_view name() const override { return table_.registry_key; }
  // Inserts the geometry (replacing one there), then the marker and the kind when missing, the local box
  // always, the placement and the stacking value when missing. The first failing insert ends it with
  // "Failed to insert <what>: " and the world's text, keeping what earlier steps inserted.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // The same from the object's text, read without a tree; none leaves the text to the tree.
  std::optional<core::ComponentResult> create_from_text(core::WorldContext& world, core::Entity entity,
                                                        std::string_view component) const override;
  // Takes off the geometry, the marker, the box, the placement and the stacking value; the kind stays.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove then create, so that the object's placement becomes the element's. The stacking value stays
  // unless the object names "zIndex" or "z": serialize never writes it, so a remote edit or an undo would
  // otherwise send the stroke back to the default level.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without the geometry. The placement is the entity's own Transform (the identity without one).
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override { return table_.element_kind; }
  std::optional<std::span<const std::string_view>> kind_component_types() const override {
    return table_.kind_components;
  }
  // Strokes are only meaningful whole: remote edits carry the object as one value.
  bool synced_whole() const override { return true; }

  const StrokeKindTable& table() const { return table_; }

 private:
  const StrokeKindTable& table_;
};

extern template class StrokeElementFactory<pen::PenGeometry>;
extern template class StrokeElementFactory<pen::HighlighterGeometry>;

// The codec of pen strokes under "pen.element.geometry".
class PenElementFactory final : public StrokeElementFactory<pen::PenGeometry> {
 public:
  PenElementFactory() : StrokeElementFactory(pen_kind_table()) {}
};

}  // namespace quillmere::plugins::pen
