/*
 * Turns a stroke's colour into JSON for the properties panel and applies an edited colour back to
 * a set of strokes. Outgoing data is one hex string under "freedraw". Incoming JSON is narrowed to
 * a section, its colour text is parsed by panel_color, and the result is copied into each unlocked
 * stroke that has geometry.
 */
#include "quillmere/plugins/freedraw/panel/freedraw_properties.hpp"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/plugins/freedraw/components.hpp"

namespace quillmere::plugins::freedraw {

namespace {

using nlohmann::json;

// The cast matters where char is signed: a byte above 0x7f would be negative there and pass the
// test.
bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// Accepts both {"freedraw": {"color": ...}} and a bare {"color": ...}. The result refers into the
// argument and lives no longer than it.
const json& property_section(const json& property) {
  if (const json* section = core::json_member(property, "freedraw")) return *section;
  return property;
}

std::optional<utils::Color> section_color(const json& section) {
  const json* color = core::json_member(section, "color");
  if (color == nullptr || !color->is_string()) return std::nullopt;
  return panel_color(color->get_ref<const std::string&>());
}

}  // namespace

std::optional<json> freedraw_properties_json(const core::WorldContext& world, core::Entity entity) {
  const auto geometry = world.get<freedraw::FreedrawGeometry>(entity);
  if (!geometry) return std::nullopt;
  return json{{"freedraw", {{"color", utils::format_hex_rgb(geometry->color)}}}};
}

// For example " #0f0 " is trimmed to "#0f0", loses its hash, is doubled to "00ff00" and gives {0,
// 1, 0, 1}. Lengths other than 3, 6 and 8 give nullopt.
std::optional<utils::Color> panel_color(std::string_view text) {
  if (!is_ascii(text)) return std::nullopt;
  std::string_view rest = trimmed(text);
  // With nothing but hashes left the search returns npos, which min turns into the whole length.
  rest.remove_prefix(std::min(rest.find_first_not_of('#'), rest.size()));
  std::string digits;
  if (rest.size() == 3) {
    for (const char c : rest) digits.append(2, c);
  } else if (rest.size() == 6 || rest.size() == 8) {
    digits = rest;
  } else {
    return std::nullopt;
  }
  const std::string_view all = digits;
  const auto r = utils::parse_hex_u8(all.substr(0, 2));
  const auto g = utils::parse_hex_u8(all.substr(2, 2));
  const auto b = utils::parse_hex_u8(all.substr(4, 2));
  if (!r || !g || !b) return std::nullopt;
  // The alpha pair must be well formed, though the stroke keeps its own alpha.
  if (all.size() == 8 && !utils::parse_hex_u8(all.substr(6, 2))) return std::nullopt;
  return utils::Color{*r / 255.0f, *g / 255.0f, *b / 255.0f, 1.0f};
}

void apply_freedraw_property(core::WorldContext& world, std::span<const core::Entity> entities,
                             const json& property) {
  // Without a usable colour the strokes keep theirs, but their boxes are still refitted and the
  // change is still marked.
  const std::optional<utils::Color> color = section_color(property_section(property));
  for (const core::Entity entity : entities) {
    if (world.world.has<core::Locked>(entity)) continue;
    core::BoundingBox bounds;
    {
      // The handle ends with this block, before insert_component changes the world.
      auto geometry = world.get_mut<freedraw::FreedrawGeometry>(entity);
      if (!geometry) continue;
      if (color) {
        geometry->color.r = color->r;
        geometry->color.g = color->g;
        geometry->color.b = color->b;
      }
      bounds = core::points_bounds(geometry->points);
    }
    (void)world.insert_component(entity, bounds);
    mark_freedraw_geometry_changed(world, entity);
  }
}

}  // namespace quillmere::plugins::freedraw
