#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/pen/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

// What the stroke panels show of a pen or highlighter stroke and what they may change: colour, thickness
// and (highlighter) opacity.
namespace quillmere::plugins::pen {

// {"color": "#RRGGBB", "thickness": t}, and "opacity" (the alpha clamped to 0..1) when asked for.
nlohmann::json stroke_properties_json(const core::StrokeGeometry& stroke, bool with_opacity);

// The bytes of a panel colour text: white space trimmed at both ends, every leading "#" removed, then 8, 6
// or 3 hexadecimal digits (3 doubled: abc is aabbcc). The alpha byte is 255 unless 8 digits give it.
// None for any other length or a character that is not a hexadecimal digit.
std::optional<std::array<std::uint8_t, 4>> parse_panel_color(std::string_view text);

// One property change, each field read on its own: an absent field changes nothing.
struct StrokePropertyChange {
  std::optional<std::array<std::uint8_t, 4>> color;
  std::optional<float> thickness;
  std::optional<float> alpha;  // 0..1
};

// The section under `section_key` when it is an object, else under "stroke", else the properties object
// itself. "color" a panel colour text; "thickness" a number (no bounds). With `reads_opacity`: "opacity"
// when present, else "alpha": a number v gives v / 100 when v > 1 (a percentage), else v, clamped to 0..1;
// a present "opacity" that is not a number changes nothing and hides "alpha".
StrokePropertyChange read_stroke_property_change(const nlohmann::json& properties, std::string_view section_key,
                                                 bool reads_opacity);

// How a change's colour lands on a stroke: the pen takes all four bytes (a six-digit colour makes it
// opaque), the highlighter red, green and blue only, keeping its own opacity.
enum class ColorTarget : std::uint8_t { rgba, rgb };

void apply_stroke_change(core::StrokeGeometry& stroke, const StrokePropertyChange& change, ColorTarget target);

// Applies the change to every listed entity that carries G and no Locked marker, in order: the geometry is
// replaced by the changed copy and the BoundingBox set to the new local bounds (the thickness widens it),
// both recorded as changed. Other entities, gone ones included, are passed over silently.
template <typename G>
void apply_stroke_property(core::WorldContext& world, std::span<const core::Entity> entities,
                           const StrokePropertyChange& change, ColorTarget target);

extern template void apply_stroke_property<pen::PenGeometry>(core::WorldContext&, std::span<const core::Entity>,
                                                              const StrokePropertyChange&, ColorTarget);
extern template void apply_stroke_property<pen::HighlighterGeometry>(core::WorldContext&,
                                                                      std::span<const core::Entity>,
                                                                      const StrokePropertyChange&, ColorTarget);

}  // namespace quillmere::plugins::pen
