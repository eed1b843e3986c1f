/*
 * Fits each card's height to its wrapped title and keeps its two click areas and two texts in step
 * with it. A pass first indexes the owned entities by card and role, then lays the cards out one
 * after another; entities missing from the index are spawned on demand. lay_out copies what it
 * needs into inputs_, title_, time_ and the bar fields, and the keep functions read the payload
 * values from those members, so they must be filled before the calls. Stored values are compared
 * before writing, which lets an unchanged card settle without marking changes.
 */
#include "render/audio_card_upkeep.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "layout/audio_card_layout.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/audio_element/components.hpp"

namespace quillmere::plugins::audio_element {

namespace {

using core::Entity;
using core::Vec2;
using core::text::TextContent;
using nlohmann::json;

constexpr std::string_view play_event = "audio_play";
constexpr std::string_view seek_event = "audio_seek";
constexpr std::int32_t click_area_z_step = 200;
constexpr std::int32_t text_z_step = 1;
constexpr std::int32_t text_local_z = 1;
constexpr float click_area_button_ratio = 2.4f;  // the play area's side over the button's radius
constexpr float seek_area_height_ratio = 0.1f;   // the seek area's height over the card's width
constexpr float text_box_half_height = 0.7f;     // over the font size
// A stored size this close to the computed one counts as the same: the text is not laid out again.
constexpr float font_size_tolerance = 0.05f;
// In local units: a stored height of 102 stays when the layout asks for 102.4, but is replaced
// when it asks for 103.
constexpr float height_tolerance = 0.5f;

constexpr std::array<float, 4> title_colour{0.13f, 0.14f, 0.18f, 1.0f};
constexpr std::array<float, 4> time_colour{0.45f, 0.46f, 0.52f, 1.0f};

// Any other role maps to 4, one past the last slot. index_owned skips that value, while
// owned_entity uses the slot unchecked and so must be given one of the four known roles.
std::size_t role_slot(std::uint8_t role) {
  switch (role) {
    case AudioOwned::play_area_role: return 0;
    case AudioOwned::seek_area_role: return 1;
    case AudioOwned::title_role: return 2;
    case AudioOwned::time_role: return 3;
    default: return 4;
  }
}

// Bit for bit, so that a NaN written once compares equal to itself and is not written again every pass.
bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same(Vec2 a, Vec2 b) { return same(a.x, b.x) && same(a.y, b.y); }
bool same(const core::Transform& a, const core::Transform& b) {
  return same(a.position, b.position) && same(a.scale, b.scale) && same(a.rotation, b.rotation) && same(a.extra, b.extra);
}
bool same(const core::BoundingBox& a, const core::BoundingBox& b) { return same(a.min, b.min) && same(a.max, b.max); }

// A missing component and a changed one both end in the insert. The handle in stored lives only as
// long as the if statement, so it is gone before the world is written. Since same compares bits,
// 0.0 and -0.0 count as different.
template <typename T>
void write_if_changed(core::WorldContext& world, Entity entity, const T& value) {
  if (const auto stored = world.get<T>(entity); stored && same(*stored, value)) return;
  (void)world.insert_component(entity, value);
}

// Separate from write_if_changed because there is no same overload for ZIndex; its own equality
// does the comparison.
void write_z_if_changed(core::WorldContext& world, Entity entity, core::ZIndex value) {
  if (const auto stored = world.get<core::ZIndex>(entity); stored && *stored == value) return;
  (void)world.insert_component(entity, value);
}

core::BoundingBox centred_box(float width, float height) {
  return {{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
}

// Compares with the JSON that f32_to_json makes of the value, the same conversion keep_click_area
// writes with, so rounding on the way to JSON cannot look like a change.
bool is_number(const json* value, float expected) { return value != nullptr && *value == core::f32_to_json(expected); }

bool is_text(const json* value, const std::string& expected) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

}  // namespace

// The index must be fresh before any card is laid out, since owned_entity spawns whatever it does
// not find there.
bool AudioCardUpkeep::run(core::WorldContext& world) {
  index_owned(world);
  bool any_playing = false;
  cards_.clear();
  for (auto [entity, source] : world.query<const AudioSource>()) {
    (void)source;
    // Collected first, because laying out a card spawns entities and inserts components, which
    // must not happen while the query is being walked.
    cards_.push_back(entity);
  }
  for (const Entity card : cards_) {
    if (const auto playback = world.get<AudioPlayback>(card); playback && playback->playing != 0) any_playing = true;
    lay_out(world, card);
  }
  return any_playing;
}

// Rebuilt from the world on each pass, so an owned entity that was removed elsewhere drops out of
// the index and is made again by owned_entity.
void AudioCardUpkeep::index_owned(core::WorldContext& world) {
  owned_.clear();
  orphans_.clear();
  for (auto [entity, mark] : world.query<const AudioOwned>()) {
    if (!world.world.contains(mark.owner)) {
      // Set aside and despawned after the loop, so that the query does not lose entities while it
      // runs.
      orphans_.push_back(entity);
      continue;
    }
    const std::size_t slot = role_slot(mark.role);
    if (slot >= 4) continue;
    auto& found = owned_[mark.owner].entities[slot];
    if (!found) found = entity;  // the first in store order is the card's; a duplicate is left alone
  }
  for (const Entity orphan : orphans_) (void)world.despawn(orphan);
}

// Works from the card's width and title to a layout, then writes the card, its click areas and its
// texts in that order. A card without a Transform returns early and its owned entities stay as
// they were.
void AudioCardUpkeep::lay_out(core::WorldContext& world, Entity card) {
  core::Transform placed;
  {
    // The inner scope ends the read handle before the writes further down; the AudioSource below
    // is read the same way.
    const auto stored = world.get<core::Transform>(card);
    if (!stored) return;
    placed = *stored;
  }

  std::size_t lines = 1;
  {
    const auto source = world.get<AudioSource>(card);
    if (!source) return;
    inputs_.url.assign(source->url);
    inputs_.object_key.assign(source->object_key);
    inputs_.width = source->width;
    inputs_.height = source->height;
    inputs_.duration = source->duration;
    // Fills title_ as well as returning the line count: the count sets the card's height, and the
    // text itself goes to keep_text at the end.
    lines = wrap_title(audio_card_title(source->filename, source->url), title_chars_per_line(source->width), title_);
  }
  const float w = inputs_.width;
  const AudioCardLayout layout = audio_card_layout(w, lines);
  const float h = layout.height;

  // The card's bounding box is rewritten together with the height, not on its own. A NaN
  // difference compares false, so it writes nothing.
  if (std::fabs(inputs_.height - h) > height_tolerance) {
    if (auto source = world.get_mut<AudioSource>(card)) {
      source->height = h;
      // Releases the write handle before the world is touched again; the edit was made in place,
      // so it is marked by hand.
      source.reset();
      world.changes.mark_changed<AudioSource>(card);
    }
    (void)world.insert_component(card, centred_box(w, h));
  }

  core::ZIndex z{0, core::ZIndex::normal_layer};
  if (const auto stored = world.get<core::ZIndex>(card)) z = *stored;
  float position = 0.0f;
  if (const auto playback = world.get<AudioPlayback>(card)) position = playback->position;
  format_time_text(position, inputs_.duration, time_);
  // A notice (the sound could not start) takes the time's place while the card has it.
  if (const auto notice = world.get<AudioNotice>(card); notice && !notice->text.empty()) time_.assign(notice->text);

  // The mapped wire id is preferred; a card without one is named by its local entity bits.
  entity_value_ = world.mapped_wire_id(card).value_or(card.to_bits());
  const float bar_y = layout.bar_centre_y();
  // The bar as a seek payload describes it: a start point in the world, a unit direction and a
  // world length. The bar runs along the card's local x axis, so scale.x alone stretches it: a
  // local length of 264 at scale 2 becomes 528.
  bar_start_ = card_world_point(placed, {layout.bar_start_x(), bar_y});
  bar_direction_ = {std::cos(placed.rotation), std::sin(placed.rotation)};
  bar_length_ = layout.bar_length() * placed.scale.x;

  const float sx = placed.scale.x;
  const float sy = placed.scale.y;
  // The click areas are not children of the card, so their transforms are in world coordinates
  // with the card's scale folded into the size. With a radius of 17.4 the side is 2.4 × 17.4 =
  // 41.76, or 83.52 at scale 2, a little more than the button's diameter.
  const float button = click_area_button_ratio * layout.radius;
  keep_click_area(world, card, AudioOwned::play_area_role,
                  core::Transform{card_world_point(placed, layout.button_centre()), {1.0f, 1.0f}, placed.rotation, 0.0f},
                  {button * sx, button * sy}, z.value);
  // An area's transform marks its middle, hence half the length is added to the bar's start. The
  // area is a tenth of the card's width high, against a bar of 2 × 0.014 = 0.028 of it.
  const Vec2 bar_centre{layout.bar_start_x() + layout.bar_length() / 2.0f, bar_y};
  keep_click_area(world, card, AudioOwned::seek_area_role,
                  core::Transform{card_world_point(placed, bar_centre), {1.0f, 1.0f}, placed.rotation, 0.0f},
                  {layout.bar_length() * sx, seek_area_height_ratio * w * sy}, z.value);

  const float title_size = std::clamp(layout.title_font_size, 8.0f, 60.0f);
  const float time_size = std::clamp(layout.time_font_size, 7.0f, 40.0f);
  // The texts are children of the card, so their origins are passed in the card's local frame
  // without its scale.
  keep_text(world, card, AudioOwned::title_role, layout.title_origin(), title_, title_size, title_colour,
            layout.text_width, z.value, z.layer);
  keep_text(world, card, AudioOwned::time_role, layout.time_origin(), time_, time_size, time_colour,
            layout.text_width, z.value, z.layer);
}

// Returns the indexed entity for the role or spawns one. The AudioOwned mark is what lets the next
// pass find it again; without it a new entity would be made each time. Texts also get a Parent and
// a local z, click areas an AudioHitTarget that points back to the card.
Entity AudioCardUpkeep::owned_entity(core::WorldContext& world, Entity card, std::uint8_t role, bool text) {
  auto& found = owned_[card].entities[role_slot(role)];
  if (found) return *found;
  const Entity entity = world.spawn();
  (void)world.insert_component(entity, AudioOwned{card, role});
  if (text) {
    (void)world.insert_component(entity, core::Parent{card});
    (void)world.insert_component(entity, core::NonSelectable{});
    (void)world.insert_component(entity, core::LocalZ{text_local_z});
  } else {
    (void)world.insert_component(entity, AudioHitTarget{card});
    (void)world.insert_component(entity, core::NonSelectable{});
  }
  // found refers into owned_, so this records the new entity for the rest of the pass.
  found = entity;
  return entity;
}

// Places one click area and gives it the action that a click sends. Position, box and z are
// compared one by one, the action as a whole: one differing key replaces the entire payload.
void AudioCardUpkeep::keep_click_area(core::WorldContext& world, Entity card, std::uint8_t role,
                                      const core::Transform& placed, Vec2 size, std::int32_t z) {
  const Entity area = owned_entity(world, card, role, false);
  write_if_changed(world, area, placed);
  write_if_changed(world, area, centred_box(size.x, size.y));
  // A card at z 5 gets areas at 205 in the overlay layer, while its texts sit at 6 in the card's
  // own layer.
  write_z_if_changed(world, area, core::ZIndex{z + click_area_z_step, core::ZIndex::overlay_layer});

  const bool seek = role == AudioOwned::seek_area_role;
  const std::string_view name = seek ? seek_event : play_event;
  {
    const auto action = world.get<core::ClickAction>(area);
    if (action && action->action == name && action->payload && action->payload->is_object()) {
      const json& payload = *action->payload;
      const auto member = [&payload](std::string_view key) { return core::json_member(payload, key); };
      const json* entity = member("entity");
      // The sizes count the keys written below: four for play, and five bar keys more for seek. A
      // key added there needs a new count and a comparison here, or the action would be rewritten
      // on every pass. The type checks come before the values are read.
      bool matches = payload.size() == (seek ? 9u : 4u) && entity != nullptr && entity->is_number_unsigned() &&
                     entity->get<std::uint64_t>() == entity_value_ && is_text(member("url"), inputs_.url) &&
                     is_number(member("duration"), inputs_.duration) &&
                     is_text(member("object_key"), inputs_.object_key);
      if (matches && seek) {
        matches = is_number(member("barStartX"), bar_start_.x) && is_number(member("barStartY"), bar_start_.y) &&
                  is_number(member("barDirX"), bar_direction_.x) && is_number(member("barDirY"), bar_direction_.y) &&
                  is_number(member("barLen"), bar_length_);
      }
      if (matches) return;
    }
  }
  json payload = json::object();
  payload["entity"] = entity_value_;
  payload["url"] = inputs_.url;
  payload["duration"] = core::f32_to_json(inputs_.duration);
  payload["object_key"] = inputs_.object_key;
  // Moving, turning or stretching the card changes these values, so the seek action is then
  // replaced while the play action can stay.
  if (seek) {
    payload["barStartX"] = core::f32_to_json(bar_start_.x);
    payload["barStartY"] = core::f32_to_json(bar_start_.y);
    payload["barDirX"] = core::f32_to_json(bar_direction_.x);
    payload["barDirY"] = core::f32_to_json(bar_direction_.y);
    payload["barLen"] = core::f32_to_json(bar_length_);
  }
  (void)world.insert_component(area, core::ClickAction{std::string(name), std::move(payload)});
}

// Position and z are updated on their own, so moving a text within the card does not replace its
// content.
void AudioCardUpkeep::keep_text(core::WorldContext& world, Entity card, std::uint8_t role, Vec2 origin,
                                const std::string& text, float font_size, const std::array<float, 4>& colour,
                                float text_width, std::int32_t z, std::uint8_t layer) {
  const Entity entity = owned_entity(world, card, role, true);
  write_if_changed(world, entity, core::Transform{origin, {1.0f, 1.0f}, 0.0f, 0.0f});
  write_z_if_changed(world, entity, core::ZIndex{z + text_z_step, layer});
  {
    const auto stored = world.get<TextContent>(entity);
    // Written as a negated "greater than" so that a NaN difference counts as unchanged and does
    // not force a new layout on each pass. A stored size of 16 is kept for 16.04 and replaced for
    // 16.1.
    if (stored && stored->text == text && !(std::fabs(stored->font_size - font_size) > font_size_tolerance)) return;
  }
  TextContent content(text, font_size);
  content.color = colour;
  (void)world.insert_component(entity, std::move(content));
  // The text element draws from the first baseline's start and measures the text for its own box once
  // it has the font; until then this box covers the text column.
  const float half = text_box_half_height * font_size;
  (void)world.insert_component(entity, core::BoundingBox{{0.0f, -half}, {text_width, half}});
}

}  // namespace quillmere::plugins::audio_element
