/*
 * Derives a node's outline from its record: a rounded rectangle, a pale fill with a stroke in the
 * branch colour, and a bounding box centred on the origin. The entry point copies what it needs
 * into one set of inputs, and the helpers work from that copy, so the outline matches the record's
 * width and height at that moment. The title fit therefore has to run first, as
 * refresh_mind_map_node does. Geometry is inserted only when it differs, and the paint and bounds
 * go through the setters that write on change.
 */
#include <cmath>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/write_if_changed.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/utils/color_channels.hpp"
#include "quillmere/utils/text.hpp"
#include "system/refresh_sizes.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

constexpr utils::Color transparent{0.0f, 0.0f, 0.0f, 0.0f};
// The fill is the branch colour mixed this far into a light grey.
constexpr float fill_base = 0.84f;
// Together with the base this adds up to 1, so a channel of 0 gives 0.84, a channel of 1 stays 1,
// and the fill is light for every branch colour.
constexpr float fill_tint = 0.16f;

// Copied out so that the borrow of the record has ended before components are written. The colour
// stays zero for the None shape, whose paint does not read it.
struct OutlineInputs {
  MindMapNodeShape shape = MindMapNodeShape::Rounded;
  float width = 0.0f;
  float height = 0.0f;
  float scale = 1.0f;
  std::array<float, 3> rgb{};
};

// At scale 1 a Rounded node 200 by 40 gets min(20, 18) = 18, and one 30 high gets 15, which makes
// its ends half circles. A Rect of 200 by 40 gets 0.14 * 40 = 5.6.
float corner_radius(const OutlineInputs& in) {
  switch (in.shape) {
    case MindMapNodeShape::Rect:
      return 0.14f * std::fmin(in.width, in.height);
    case MindMapNodeShape::Square:
      return 2.0f * in.scale;
    case MindMapNodeShape::None:
    case MindMapNodeShape::Rounded:
      break;
  }
  return std::fmin(in.height / 2.0f, 18.0f * in.scale);
}

void set_rounded_geometry(core::WorldContext& world, core::Entity node, const OutlineInputs& in) {
  const core::Geometry wanted{core::Geometry::rounded_rect, {in.width, in.height, corner_radius(in)}};
  {
    const auto stored = world.get<core::Geometry>(node);
    // Exact comparison: a NaN size writes again, as every other derived write here does.
    if (stored && stored->kind == wanted.kind && stored->values[0] == wanted.values[0] &&
        stored->values[1] == wanted.values[1] && stored->values[2] == wanted.values[2]) {
      // The change counter belongs to the whole world, so inserting equal values here would end
      // the noted rest of other nodes too.
      return;
    }
  }
  (void)world.insert_component(node, wanted);
}

bool held_by_external_editor(const core::WorldContext& world, core::Entity node) {
  const auto box = world.get<core::text::TextBoxContent>(node);
  return box && box->js_editing;
}

void set_paint(core::WorldContext& world, core::Entity node, const OutlineInputs& in, bool hidden) {
  // Hidden paint is written as transparent with a zero stroke rather than removed; geometry and
  // bounds keep their size meanwhile.
  if (hidden || in.shape == MindMapNodeShape::None) {
    core::set_fill_if_changed(world, node, core::Fill::solid_color(transparent));
    core::set_stroke_if_changed(world, node, core::Stroke{transparent, 0.0f});
    return;
  }
  const auto [r, g, b] = in.rgb;
  const utils::Color tint{fill_base + fill_tint * r, fill_base + fill_tint * g, fill_base + fill_tint * b, 1.0f};
  // At scale 1 a node 60 high and wider than that gets 0.045 * 60 = 2.7; one 40 high would get 1.8
  // and is raised to 2.
  const float stroke_width =
      clamp_ignoring_nan(0.045f * std::fmin(in.width, in.height), 2.0f * in.scale, 4.0f * in.scale);
  core::set_fill_if_changed(world, node, core::Fill::solid_color(tint));
  core::set_stroke_if_changed(world, node, core::Stroke{{r, g, b, 1.0f}, stroke_width});
}

}  // namespace

std::array<float, 3> parse_hex_color_text(std::string_view text) {
  // Colours are refreshed every frame: a text that starts and ends with a printable ASCII byte, as stored
  // colours do, has no white space to trim.
  const auto printable = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (text.empty() || !printable(text.front()) || !printable(text.back())) text = utils::trim_unicode_white_space(text);
  std::string_view digits = utils::trim_leading(text, "#");
  std::array<char, 6> pairs{};
  if (digits.size() == 3) {
    // Each short digit is doubled, so "f80" is read as "ff8800".
    for (std::size_t i = 0; i < 3; ++i) pairs[2 * i] = pairs[2 * i + 1] = digits[i];
  } else if (digits.size() == 6) {
    for (std::size_t i = 0; i < 6; ++i) pairs[i] = digits[i];
  } else {
    return mind_map_fallback_rgb;
  }
  std::array<float, 3> rgb{};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const auto value = utils::parse_hex_channel_unit(std::string_view(pairs.data() + 2 * channel, 2));
    // One unreadable pair drops the whole colour, so a result never mixes parsed and fallback
    // channels.
    if (!value) return mind_map_fallback_rgb;
    rgb[channel] = *value;
  }
  return rgb;
}

void style_mind_map_node_outline(core::WorldContext& world, core::Entity node) {
  OutlineInputs in;
  {
    const auto record = get_mind_map_node(world, node);
    if (!record) return;
    in.shape = record->shape;
    in.width = record->width;
    in.height = record->height;
    in.scale = mind_map_node_scale(*record);
    if (in.shape != MindMapNodeShape::None) in.rgb = parse_hex_color_text(record->branch_color);
  }
  set_rounded_geometry(world, node, in);
  set_paint(world, node, in, held_by_external_editor(world, node));
  core::set_bounds_if_changed(world, node,
                              core::BoundingBox{{-in.width / 2.0f, -in.height / 2.0f}, {in.width / 2.0f, in.height / 2.0f}});
}

}  // namespace quillmere::plugins::mindmap_node
