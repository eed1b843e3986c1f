#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct WorldContext;
struct InteractionState;
}  // namespace quillmere::core

namespace quillmere::plugins::freedraw {

// The element kind of brush strokes.
inline constexpr std::string_view freedraw_kind = "freedraw";
// The drawing data of a brush stroke: the filled outline polygon computed once when the stroke was drawn,
// and its colour. Nothing about the polygon is required (it need not be closed, simple or of non-zero
// area); a stroke made by its codec has at least 3 points.
struct FreedrawGeometry {
  static constexpr std::string_view type_path = "quillmere_plugin_freedraw::components::FreedrawGeometry";

  std::vector<core::Vec2> points;  // local coordinates, world units
  utils::Color color{0.0f, 0.0f, 0.0f, 1.0f};  // straight alpha, stored unclamped

  friend bool operator==(const FreedrawGeometry&, const FreedrawGeometry&) = default;
};
// The key of a brush stroke's record.
inline constexpr std::string_view freedraw_stroke_key = "freedraw.stroke";
// The named tool state the brush tool keeps its live preview under.
inline constexpr std::string_view freedraw_preview_state = "freedraw.preview";

// The brush tool's live preview: the outline of the stroke so far (world coordinates) and its colour.
struct FreedrawPreview {
  std::vector<core::Vec2> points;
  utils::Color color;

  friend bool operator==(const FreedrawPreview&, const FreedrawPreview&) = default;
};

// Whether the entity is alive and carries a FreedrawGeometry: the behaviour's matcher, the plug-in's
// ownership and the renderer's claim.
bool has_freedraw_geometry(const core::WorldContext& world, core::Entity entity);

// Records that the entity's FreedrawGeometry changed, for the renderer's per-type change sets.
void mark_freedraw_geometry_changed(core::WorldContext& world, core::Entity entity);

// The component types whose change makes the brush renderer update: FreedrawGeometry, Transform,
// BoundingBox, ZIndex, ZOrder, Parent.
std::span<const core::TypeId> freedraw_component_types();

// The preview stored under "freedraw.preview", or none (also when the state holds another type).
const FreedrawPreview* freedraw_preview(const core::InteractionState& interaction);

}  // namespace quillmere::plugins::freedraw
