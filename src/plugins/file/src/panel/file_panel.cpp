/*
 * Builds the properties the panel shows for a card and applies the panel's fill edits to the
 * world. An edit is read from its JSON once, then run over the entities one by one, each starting
 * from its own current fill, so cards of different colours keep them when only the opacity is
 * changed.
 */
#include "panel/file_panel.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "geometry/card_geometry.hpp"
#include "model/fill_json.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/file/components.hpp"
#include "quillmere/utils/color.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::file {

namespace {

using nlohmann::json;

constexpr std::uint64_t full_opacity_percent = 100;
// Hexadecimal texts this long and longer carry an alpha byte.
constexpr std::size_t digits_with_alpha = 7;

// A percentage of 250 becomes 100; an unusable value gives none, so that the caller can try its
// next key.
std::optional<std::uint64_t> capped_percent(const json* value) {
  if (value == nullptr) return std::nullopt;
  const auto percent = core::json_non_negative_integer(*value);
  if (!percent) return std::nullopt;
  return std::min(*percent, full_opacity_percent);
}

// A "fillOpacity" that is present but unusable does not end the search: the "opacity" of the
// "fill" object is still tried.
std::optional<std::uint64_t> requested_opacity(const json& property) {
  if (auto percent = capped_percent(core::json_member(property, "fillOpacity"))) return percent;
  const json* fill = core::json_member(property, "fill");
  if (fill == nullptr || !fill->is_object()) return std::nullopt;
  return capped_percent(core::json_member(*fill, "opacity"));
}

// The colour a text names, or none when it names no number (the fill then keeps its colour and alpha).
std::optional<utils::Color> requested_color(std::string_view text) {
  const auto value = utils::parse_hex_u32(text);
  if (!value) return std::nullopt;
  // The cap turns npos, the answer for a text of hashes alone, into the length, so the subtraction
  // below cannot wrap.
  const std::size_t hashes = std::min(text.find_first_not_of('#'), text.size());
  const auto byte = [&](int shift) { return static_cast<float>((*value >> shift) & 0xFFu) / 255.0f; };
  // The length picks the form because the number loses its leading zeros: "#FF8000" is red 255,
  // green 128, blue 0 and opaque, while "#00FF8000" has the same value but reads as red 0, green
  // 255, blue 128, alpha 0.
  if (text.size() - hashes < digits_with_alpha) return utils::Color{byte(16), byte(8), byte(0), 1.0f};
  return utils::Color{byte(24), byte(16), byte(8), byte(0)};
}

// The text is borrowed from the property JSON; null means that no colour was asked for.
struct FillRequest {
  const std::string* color_text = nullptr;
  std::optional<std::uint64_t> opacity;
};

core::Fill changed_fill(core::Fill fill, const FillRequest& request) {
  if (request.color_text != nullptr) {
    const auto color = requested_color(*request.color_text);
    if (!color) return fill;
    fill.start = *color;
  }
  // Comes after the colour, which brings an alpha of its own: "#FF0000" with an opacity of 50 ends
  // at alpha 0.5.
  if (request.opacity) fill.start.a = std::min(1.0f, static_cast<float>(*request.opacity) / 100.0f);
  return fill;
}

}  // namespace

json file_properties(const FileElement& file, const core::Fill* fill) {
  std::string type = file.label;
  if (utils::is_blank(type)) type = file_type_label(file.file_name).value_or("FILE");
  return json{{"url", file.url},
              {"object_key", file.object_key},
              {"fileName", file.file_name},
              {"sizeBytes", file.size_bytes},
              {"fileType", std::move(type)},
              {"fillColor", fill_color_text(fill)},
              {"fillOpacity", fill_opacity_percent(fill)}};
}

void apply_fill_change(core::WorldContext& world, std::span<const core::Entity> entities, const json& property) {
  const FillRequest request{fill_color_member(property), requested_opacity(property)};
  if (request.color_text == nullptr && !request.opacity) return;
  for (const core::Entity entity : entities) {
    if (world.world.has<core::Locked>(entity) || !world.world.has<FileElement>(entity)) continue;
    if (request.color_text != nullptr && *request.color_text == "none") {
      (void)world.remove_component<core::Fill>(entity);
      // Marked even when the card had no fill to take away.
      world.changes.mark_changed<core::Fill>(entity);
      continue;
    }
    // The starting point for a card without a fill: an opacity of 40 alone makes it white at alpha
    // 0.4.
    core::Fill fill = core::Fill::solid_color({1.0f, 1.0f, 1.0f, 1.0f});
    if (const auto current = world.get<core::Fill>(entity)) fill = *current;
    (void)world.insert_component(entity, changed_fill(fill, request));
  }
}

}  // namespace quillmere::plugins::file
