/*
 * Turns a stored free-standing text element into a text box entity. is_stored_text_element picks
 * the candidates; read_as_text_box then builds a text box record from the element's content, its
 * transform and the raw stored record, and hands it to the text box factory. The entity's kind
 * changes last, after which the check no longer accepts it.
 */
#include "model/stored_text_element.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::text_element {
namespace {

using nlohmann::json;

// Must stay equal to TextElementPlugin::kind_name, or stored elements are no longer recognised.
constexpr std::string_view kStoredKind = "text-element";
constexpr std::string_view kTextBoxKind = "text";
// Of the em: the glyph run's ascent above its baseline, and an advance wide enough for any glyph of the
// default fonts, so that the box never wraps a line the run drew on one.
constexpr float kAscent = 0.8f;
constexpr float kWidestAdvance = 0.65f;

// Alpha is dropped and fractions are cut, not rounded: 0.5 becomes 127.5, then 127, written 7F.
// The clamp keeps each channel to two digits, which the eight-byte buffer relies on.
std::string hex_color(const std::array<float, 4>& color) {
  const auto channel = [](float value) {
    return static_cast<int>(std::clamp(value * 255.0f, 0.0f, 255.0f));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(color[0]), channel(color[1]), channel(color[2]));
  return text;
}

// Makes one paragraph per line, empty ones included: "a\n\nb" gives three blocks and an empty text
// gives one. longest_line is only ever raised, in code points, so the caller starts it at zero.
json paragraphs(const core::text::TextContent& content, std::size_t& longest_line) {
  json blocks = json::array();
  std::string_view rest = content.text;
  for (bool more = true; more;) {
    const std::size_t end = rest.find('\n');
    more = end != std::string_view::npos;
    const std::string_view line = rest.substr(0, end);
    longest_line = std::max(longest_line, utils::utf8_code_point_count(line));
    json span = {{"text", std::string(line)}};
    if (content.bold) span["bold"] = true;
    if (content.italic) span["italic"] = true;
    blocks.push_back({{"type", "paragraph"}, {"spans", json::array({std::move(span)})}});
    if (more) rest.remove_prefix(end + 1);
  }
  return blocks;
}

}  // namespace

// Elements with a parent are left alone, as are those that already carry text box content.
bool is_stored_text_element(const core::WorldContext& world, core::Entity entity) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == kStoredKind && !world.world.has<core::Parent>(entity) &&
         !world.world.has<core::text::TextBoxContent>(entity);
}

core::ComponentResult read_as_text_box(core::WorldContext& world, core::Entity entity,
                                       const core::text::TextContent& content, const json& record) {
  core::Transform placed;
  if (const auto transform = world.get<core::Transform>(entity)) placed = *transform;
  const float size = content.font_size;
  std::size_t longest_line = 0;
  json blocks = paragraphs(content, longest_line);
  // Size 10 with a longest line of 5 gives 32.5, rounded up to 33. The font size is the lower
  // limit, so an empty text still gets a box with width.
  const float width = std::max(size, std::ceil(kWidestAdvance * size * static_cast<float>(longest_line)));

  // The element's position lies on the baseline while a box is placed by its top, hence the scaled
  // ascent is taken off y: y 100, size 20 and scale 2 give 68.
  json box = {{"type", "text.content"},
              {"x", placed.position.x},
              {"y", placed.position.y - kAscent * size * placed.scale.y},
              {"width", width},
              {"fontSize", size},
              {"fontId", content.font_id},
              {"color", hex_color(content.color)},
              {"padding", 0.0f},
              {"blocks", std::move(blocks)}};
  // A missing or non-numeric line height is left out of the box record; a value of 5 becomes 3.
  if (const auto line_height = record.find("lineHeight"); line_height != record.end() && line_height->is_number()) {
    box["lineHeight"] = std::clamp(line_height->get<double>(), 0.8, 3.0);
  }
  // zIndex wins over the older z key, and a record with neither gets 1.
  const auto z = record.find("zIndex");
  if (z != record.end()) {
    box["zIndex"] = *z;
  } else if (const auto old_z = record.find("z"); old_z != record.end()) {
    box["zIndex"] = *old_z;
  } else {
    box["zIndex"] = 1;
  }
  // Replacing places the box at the record's corner and keeps the element's scale and rotation.
  if (auto read = plugins::text::TextBoxContentFactory{}.replace(world, entity, box); !read) return read;
  // Reached only once the content was replaced, so a failed replacement leaves the stored kind in
  // place.
  if (auto kind = world.insert_component(entity, core::EntityType{std::string(kTextBoxKind)}); !kind) {
    return std::unexpected(core::ComponentError::parse_error(core::to_string(kind.error())));
  }
  return {};
}

}  // namespace quillmere::plugins::text_element
