/*
 * Works out what a card's labels say, where they sit and what a click reports, and writes the
 * labels into the world. The text and layout functions compute plain values from the card's
 * source, size and stacking; ensure_video_label turns one text and one layout into a child entity,
 * reusing the label it is handed or spawning one. Positions are relative to the card's centre,
 * with y growing downwards. Nothing is remembered between calls: the VideoOwned mark lets the
 * caller find a label again.
 */
#include "render/video_labels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::video_element {
namespace {

constexpr std::array<float, 4> title_colour{0.13f, 0.14f, 0.18f, 1.0f};
constexpr std::array<float, 4> duration_colour{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float label_font_tolerance = 0.05f;

std::uint32_t whole_seconds(float duration) {
  // `>` is false for a NaN, which thus counts as 0.
  const double seconds = duration > 0.0f ? std::trunc(static_cast<double>(duration)) : 0.0;
  // A double holds the 32-bit maximum exactly, where a float would round it up. The cap has to
  // come before the cast, because converting an out-of-range value is undefined; infinity ends at
  // the maximum too.
  constexpr double most = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  return seconds >= most ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(seconds);
}

// Writes the component only when the entity lacks it or holds another value.
template <typename T>
void insert_if_different(core::WorldContext& world, core::Entity entity, T value) {
  // `held` lives only as long as this `if`, so the lookup result is gone before the insert below
  // writes the same component type.
  if (const auto held = world.get<T>(entity); held && *held == value) return;
  (void)world.insert_component(entity, std::move(value));
}

}  // namespace

std::string video_title(const VideoSource& source) {
  if (!utils::is_blank(source.filename)) return source.filename;
  std::string_view url = source.url;
  if (const auto slash = url.rfind('/'); slash != std::string_view::npos) url.remove_prefix(slash + 1);
  return std::string(url.substr(0, url.find('?')));
}

std::string video_duration_text(float duration_seconds) {
  const std::uint32_t seconds = whole_seconds(duration_seconds);
  // 187.9 becomes 187 whole seconds, thus 03:07. Minutes are not folded into hours, so the
  // saturated maximum reads 71582788:15.
  return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

VideoLabelLayout title_label_layout(float width, float height, std::int32_t z, std::uint8_t layer) {
  // A width of 320 gives a font of 12.8 and the position (−160, 102.16) at height 180. The floor
  // of 11 holds up to a width of 275, the cap of 18 from 450.
  const float font = std::min(18.0f, std::max(11.0f, 0.04f * width));
  VideoLabelLayout layout;
  layout.position = {-width / 2.0f, height / 2.0f + 0.95f * font};
  layout.font_size = font;
  layout.color = title_colour;
  layout.width = width;
  layout.z = z;
  layout.layer = layer;
  return layout;
}

VideoLabelLayout duration_label_layout(float width, float height, std::int32_t z) {
  // max(8, 0.11·H) alone would outgrow a card lower than 8; the pill then takes the card's height, and
  // nothing for a card without height.
  const float pill_height = std::max(0.0f, std::min(height, std::max(8.0f, 0.11f * height)));
  const float pill_width = 2.3f * pill_height;
  const float margin = 0.05f * height;
  // For a 320 × 180 card the pill is 19.8 high and 45.54 wide, the margin 9 and the font 9.9,
  // which puts the label at about (113.4, 74.3). The font keeps its floor of 8 even when the pill
  // is lower than that.
  const float font = std::min(18.0f, std::max(8.0f, pill_height / 2.0f));
  VideoLabelLayout layout;
  layout.position = {width / 2.0f - margin - pill_width + 0.4f * pill_height,
                     height / 2.0f - margin - pill_height / 2.0f + 0.32f * font};
  layout.font_size = font;
  layout.color = duration_colour;
  layout.width = pill_width;
  // Saturating: a card at the top of the range keeps its label at the top too.
  layout.z = z > std::numeric_limits<std::int32_t>::max() - 200 ? std::numeric_limits<std::int32_t>::max() - 1 : z + 200;
  layout.layer = core::ZIndex::overlay_layer;
  return layout;
}

nlohmann::json video_play_payload(const core::WorldContext& world, core::Entity card, const VideoSource& source,
                                  const core::Transform& transform) {
  const std::uint64_t id = world.mapped_wire_id(card).value_or(card.to_bits());
  // The size is a magnitude while the scale keeps its sign: a scale of −2 on a width of 320
  // reports a width of 640 and a scaleX of −2.
  return nlohmann::json{{"entity", id},
                        {"url", source.url},
                        {"poster_url", source.poster_url},
                        {"object_key", source.object_key},
                        {"duration", core::f32_to_json(source.duration)},
                        {"centerX", core::f32_to_json(transform.position.x)},
                        {"centerY", core::f32_to_json(transform.position.y)},
                        {"width", core::f32_to_json(std::fabs(transform.scale.x) * source.width)},
                        {"height", core::f32_to_json(std::fabs(transform.scale.y) * source.height)},
                        {"scaleX", core::f32_to_json(transform.scale.x)},
                        {"scaleY", core::f32_to_json(transform.scale.y)},
                        {"rotation", core::f32_to_json(transform.rotation)}};
}

core::Entity ensure_video_label(core::WorldContext& world, std::optional<core::Entity> existing, core::Entity owner,
                                std::uint8_t role, const std::string& text, const VideoLabelLayout& layout) {
  core::Entity label;
  if (existing && world.world.contains(*existing)) {
    label = *existing;
  } else {
    // The mark is written once, at birth. VideoRenderer::update_world finds labels by it; an
    // unmarked label would be missed and another one spawned at the next update.
    label = world.spawn();
    (void)world.insert_component(label, VideoOwned{owner, role});
  }
  insert_if_different(world, label, core::Parent{owner});
  if (!world.world.has<core::NonSelectable>(label)) (void)world.insert_component(label, core::NonSelectable{});
  if (!world.world.has<core::LocalZ>(label)) (void)world.insert_component(label, core::LocalZ{1});
  insert_if_different(world, label, core::Transform{layout.position, {1.0f, 1.0f}, 0.0f, 0.0f});
  // The step is skipped at the maximum, since signed overflow is undefined. The maximum − 1 from
  // duration_label_layout becomes the maximum here.
  const std::int32_t z = layout.z == std::numeric_limits<std::int32_t>::max() ? layout.z : layout.z + 1;
  insert_if_different(world, label, core::ZIndex{z, layout.layer});

  auto held = world.get<core::text::TextContent>(label);
  // Written as a negated `<=` so that a font size that is not a number counts as different and is
  // rewritten.
  const bool rewrite =
      !held || held->text != text || !(std::fabs(held->font_size - layout.font_size) <= label_font_tolerance);
  if (held) held.reset();
  if (rewrite) {
    core::text::TextContent content(text, layout.font_size);
    content.color = layout.color;
    (void)world.insert_component(label, std::move(content));
  }
  // Outside the rewrite test, so a new width reaches the box even when the text is kept.
  const float half_width = layout.width / 2.0f;
  const float half_height = 0.7f * layout.font_size;
  insert_if_different(world, label, core::BoundingBox{{-half_width, -half_height}, {half_width, half_height}});
  return label;
}

}  // namespace quillmere::plugins::video_element
