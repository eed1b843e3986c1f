/*
 * Connects a property panel's JSON with stored strokes. One direction writes a stroke's colour and
 * thickness, with opacity on request; the other parses an edit into a StrokePropertyChange whose
 * fields stay empty when absent or unusable. Applying a change touches only the fields that are
 * set, works on a copy of each unlocked stroke, and stores the copy together with freshly computed
 * bounds. Pen and highlighter share the whole path and differ in the section name, the opacity
 * flag and the colour target.
 */
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/panel/stroke_properties.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/utils/color.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::pen {

namespace {

using core::json_member;
using nlohmann::json;

bool is_hex_digit(char c) { return utils::hex_digit_value(c) >= 0; }

// Tries the named section, then "stroke", then treats the properties themselves as the section, so
// flat input works too. The result refers into `properties`, which must outlive it.
const json& property_section(const json& properties, std::string_view section_key) {
  if (const json* section = json_member(properties, section_key); section != nullptr && section->is_object()) {
    return *section;
  }
  if (const json* section = json_member(properties, "stroke"); section != nullptr && section->is_object()) {
    return *section;
  }
  return properties;
}

std::optional<float> panel_alpha(const json& section) {
  const json* value = json_member(section, "opacity");
  // "alpha" counts only when "opacity" is absent; an "opacity" that is no number gives none rather
  // than falling through.
  if (value == nullptr) value = json_member(section, "alpha");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (std::isnan(number)) return std::nullopt;
  // Values above 1 are percentages: 50 gives 0.5 and 250 gives 2.5, clamped to 1. Exactly 1 is a
  // fraction, so it means fully opaque, not one percent.
  const double fraction = number > 1.0 ? number / 100.0 : number;
  return static_cast<float>(std::clamp(fraction, 0.0, 1.0));
}

float byte_channel(std::uint8_t byte) { return static_cast<float>(byte) / 255.0f; }

}  // namespace

json stroke_properties_json(const core::StrokeGeometry& stroke, bool with_opacity) {
  json out = json::object();
  out["color"] = utils::format_hex_rgb(stroke.color);
  out["thickness"] = core::f32_to_json(stroke.thickness);
  if (with_opacity) out["opacity"] = core::f32_to_json(std::clamp(stroke.color.a, 0.0f, 1.0f));
  return out;
}

std::optional<std::array<std::uint8_t, 4>> parse_panel_color(std::string_view text) {
  std::string_view digits = utils::trim_unicode_white_space(text);
  // For text made only of "#" the search finds nothing and returns the largest size; the minimum
  // turns that into removing the whole text, which the length check then rejects.
  digits.remove_prefix(std::min(digits.find_first_not_of('#'), digits.size()));
  std::string expanded;
  if (digits.size() == 3) {
    // Doubles each digit, so "f80" becomes "ff8800". `digits` views this string afterwards, which
    // is why it is declared outside the block.
    for (const char c : digits) expanded.append(2, c);
    digits = expanded;
  }
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  // Digits only: the byte reader would also take a "+" sign, which no colour text has.
  if (!std::ranges::all_of(digits, is_hex_digit)) return std::nullopt;
  // Alpha starts opaque, so six digits leave it at 255: "#ff8800" gives 255, 136, 0, 255. Eight
  // digits overwrite it.
  std::array<std::uint8_t, 4> bytes{0, 0, 0, 255};
  for (std::size_t i = 0; i * 2 < digits.size(); ++i) {
    const auto byte = utils::parse_hex_u8(digits.substr(i * 2, 2));
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  return bytes;
}

StrokePropertyChange read_stroke_property_change(const json& properties, std::string_view section_key,
                                                 bool reads_opacity) {
  const json& section = property_section(properties, section_key);
  StrokePropertyChange change;
  if (const json* color = json_member(section, "color"); color != nullptr && color->is_string()) {
    change.color = parse_panel_color(color->get_ref<const std::string&>());
  }
  if (const json* thickness = json_member(section, "thickness"); thickness != nullptr) {
    change.thickness = core::finite_f32_from_json(*thickness);
  }
  if (reads_opacity) change.alpha = panel_alpha(section);
  return change;
}

void apply_stroke_change(core::StrokeGeometry& stroke, const StrokePropertyChange& change, ColorTarget target) {
  if (change.color) {
    const auto& bytes = *change.color;
    stroke.color.r = byte_channel(bytes[0]);
    stroke.color.g = byte_channel(bytes[1]);
    stroke.color.b = byte_channel(bytes[2]);
    if (target == ColorTarget::rgba) stroke.color.a = byte_channel(bytes[3]);
  }
  if (change.thickness) stroke.thickness = *change.thickness;
  // Runs after the colour so that an explicit alpha wins over the one carried by the colour text.
  if (change.alpha) stroke.color.a = *change.alpha;
}

template <typename G>
void apply_stroke_property(core::WorldContext& world, std::span<const core::Entity> entities,
                           const StrokePropertyChange& change, ColorTarget target) {
  for (const core::Entity entity : entities) {
    if (world.world.has<core::Locked>(entity)) continue;
    // The edit is made on a copy, and the inner block ends the stored value's scope before the
    // inserts below change the world.
    G changed;
    {
      const auto stored = world.get<G>(entity);
      if (!stored) continue;
      changed = *stored;
    }
    apply_stroke_change(changed, change, target);
    // Measured before the copy is moved into the world.
    const core::BoundingBox bounds = core::stroke_local_bounds(changed);
    // Each insert records its change, so renderers and the host's before/after comparison see the edit.
    (void)world.insert_component(entity, std::move(changed));
    (void)world.insert_component(entity, bounds);
  }
}

template void apply_stroke_property<pen::PenGeometry>(core::WorldContext&, std::span<const core::Entity>,
                                                       const StrokePropertyChange&, ColorTarget);
template void apply_stroke_property<pen::HighlighterGeometry>(core::WorldContext&, std::span<const core::Entity>,
                                                               const StrokePropertyChange&, ColorTarget);

}  // namespace quillmere::plugins::pen
