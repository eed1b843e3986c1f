/*
 * Builds a sticky note's components from JSON, writes them back as JSON and takes them off again.
 * The JSON is first read into a plain record, with defaults for unusable values, and the record is
 * then inserted component by component. Creating and replacing share this path, so it must also
 * work on an entity that already carries a note: some components are kept, and the text box
 * inherits its font sizes from the old one. Serialising reads the live components, not the record.
 * After a command that leaves the text layout out of date, the reaction buttons and the layout are
 * dropped and marked changed to be made anew.
 */
#include "model/sticker_factory.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/sticker_colors.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/icon_atlas_requests.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "system/reaction_world.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::sticker {

namespace {

using core::Entity;
using core::json_member;
using core::text::TextAlign;
using core::text::TextBoxContent;
using core::text::VerticalAlign;
using nlohmann::json;

// kind_component_types hands out a span over this array, so it must have static storage.
constexpr std::array<std::string_view, 2> sticker_kind_components{StickerFactory::registry_key, "layout-item"};

// The same figures that note_text_inset documents for a note's text area; a change here has to be
// made there too, or the two areas drift apart.
constexpr float min_padding = 8.0f;
constexpr float padding_share = 0.07f;
constexpr float min_given_padding = 0.1f;  // a given padding counts only above this
constexpr float min_fit_size = 1.0f;
constexpr float max_fit_size = 4000.0f;
constexpr float blank_text_size_share = 0.7f;  // of the inner height, where a blank note starts fitting
constexpr utils::Color shadow_color{0.0f, 0.0f, 0.0f, 0.15f};

// A size or a font size: also a negative one takes the default, so that the note's box keeps min <= max.
float sticker_extent(const json& component, std::string_view key, float fallback) {
  const float value = core::json_fields::finite_f32_or(component, key, fallback);
  // Zero passes and is kept; sticker_text_box still gives such a note a text area of at least 1
  // unit.
  return value >= 0.0f ? value : fallback;
}

// Without a usable given value the padding follows the smaller side: a 300 × 200 note gets 0.07 ×
// 200 = 14, a 200 × 100 note would get 7 and is raised to 8.
float resolve_padding(const json& component, float width, float height) {
  const float fallback = std::max(padding_share * std::min(width, height), min_padding);
  const json* given = json_member(component, "padding");
  if (given == nullptr) return fallback;
  const auto value = core::finite_f32_from_json(*given);
  // The minimum of 8 binds only the computed padding: a given 5 is used as it is, while 0 or a
  // negative number falls back to the computed one. There is no upper limit here; sticker_text_box
  // copes with a padding wider than the note.
  return value && *value > min_given_padding ? *value : fallback;
}

// A missing, non-text or unknown name means centred.
TextAlign read_alignment(const json& component) {
  const std::string* name = core::json_fields::string_member(component, "alignment");
  if (name != nullptr && *name == "left") return TextAlign::Left;
  if (name != nullptr && *name == "right") return TextAlign::Right;
  return TextAlign::Center;
}

// "middle", the name serialize writes for a centred text, is not tested for: it reaches Center
// through the last line, like an unknown name.
VerticalAlign read_vertical_align(const json& component) {
  const std::string* name = core::json_fields::string_member(component, "verticalAlign");
  if (name != nullptr && *name == "top") return VerticalAlign::Top;
  if (name != nullptr && *name == "bottom") return VerticalAlign::Bottom;
  return VerticalAlign::Center;
}

// Must stay the inverse of read_alignment, or a saved note comes back with another alignment.
std::string_view alignment_name(TextAlign alignment) {
  switch (alignment) {
    case TextAlign::Left: return "left";
    case TextAlign::Right: return "right";
    case TextAlign::Center: break;
  }
  return "center";
}

std::string_view vertical_align_name(VerticalAlign alignment) {
  switch (alignment) {
    case VerticalAlign::Top: return "top";
    case VerticalAlign::Bottom: return "bottom";
    case VerticalAlign::Center: break;
  }
  return "middle";
}

// An array in "blocks" wins over "text", even when it is empty; plain "text" counts only when
// there is no such array. With neither, the blocks come from an empty string.
core::text::Blocks read_blocks(const json& component) {
  if (const json* blocks = json_member(component, "blocks"); blocks != nullptr && blocks->is_array()) {
    return core::text::blocks_from_json(*blocks);
  }
  return core::text::blocks_from_plain_text(core::json_fields::string_or(component, "text", ""));
}

// Linear and radial gradients run from "color" to "fillColorEnd"; every other "fillType" (none, a number,
// or a kind this client does not draw, such as a newer client's "conic") is a solid fill of "color", so
// that the note is never lost.
core::Fill read_fill(const json& component, utils::Color color) {
  const std::string* kind = core::json_fields::string_member(component, "fillType");
  std::uint8_t gradient = core::Fill::solid;
  if (kind != nullptr && *kind == "linear") gradient = core::Fill::linear_gradient;
  if (kind != nullptr && *kind == "radial") gradient = core::Fill::radial_gradient;
  if (gradient == core::Fill::solid) return core::Fill::solid_color(color);
  // A gradient without a readable "fillColorEnd" runs to the note yellow. For a solid fill neither
  // the end colour nor the angle is read.
  return core::Fill{color, parse_sticker_color(json_member(component, "fillColorEnd")),
                    core::json_fields::finite_f32_or(component, "fillAngle", 0.0f), gradient};
}

// Each number falls back on its own, so data may give just the blur and keep the default offsets
// and widths. The colour is fixed and cannot be set from the data.
core::Shadow read_shadow(const json& component) {
  return core::Shadow{shadow_color,
                      core::json_fields::finite_f32_or(component, "shadowOffsetX", -4.0f),
                      core::json_fields::finite_f32_or(component, "shadowOffsetY", 2.0f),
                      core::json_fields::finite_f32_or(component, "shadowBlur", 24.0f),
                      core::json_fields::finite_f32_or(component, "shadowTopWidth", 0.8f),
                      core::json_fields::finite_f32_or(component, "shadowBottomWidth", 1.3f)};
}

// Keeps the order of the array and any repeated entries. Anything but an array gives an empty
// list.
std::vector<StickerReaction> read_reactions(const json* reactions) {
  std::vector<StickerReaction> list;
  if (reactions == nullptr || !reactions->is_array()) return list;
  for (const json& entry : *reactions) {
    std::string emoji = core::json_fields::string_or(entry, "emoji", "");
    // An entry without an emoji has nothing to show and is skipped; the rest of the list is still
    // read.
    if (emoji.empty()) continue;
    std::string user_id = core::json_fields::string_or(entry, "userId", "");
    // The user id stands in for a missing display name, so this has to be read before the id is
    // moved into the list below.
    std::string display_name = core::json_fields::string_or(entry, "displayName", user_id);
    list.push_back(StickerReaction{std::move(emoji), std::move(user_id), std::move(display_name)});
  }
  return list;
}

// Turns a world error into the component error that the factory methods return, naming the part
// that could not be inserted.
core::ComponentResult sticker_insert_failed(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

// For components whose current value must survive a replace, such as links to entities spawned for
// the note. The result of the insert is dropped, so a failure here does not stop the note from
// being built.
template <typename T>
void insert_when_absent(core::WorldContext& world, Entity entity, T value) {
  if (!world.world.has<T>(entity)) (void)world.insert_component(entity, std::move(value));
}

// Despawns the add button, if there is one, and every badge with their children. The link itself
// is left as it was, so a caller that keeps the component must clear it. Callers pass a copy, so
// that the badge list being walked is not stored in the world that the despawning changes.
void despawn_reaction_buttons(core::WorldContext& world, const StickerReactionLink& link) {
  if (link.add_button) despawn_with_children(world, *link.add_button);
  for (const ReactionBadge& badge : link.badges) despawn_with_children(world, badge.entity);
}

std::string hex_color(const utils::Color& color) { return core::text::color_to_hex(color); }

}  // namespace

// Gives a layer position for any input: 1 when there is no usable number, otherwise the number
// brought into the 32-bit range.
std::int32_t read_sticker_z_index(const json& component) {
  const json* value = json_member(component, "zIndex");
  // "z" is only looked at when "zIndex" is absent; a "zIndex" of another type, such as text, gives
  // 1 without trying "z".
  if (value == nullptr) value = json_member(component, "z");
  if (value == nullptr || !value->is_number()) return 1;
  // Unsigned must be tested first, because the library's is_number_integer is also true for
  // unsigned numbers, and a value above the signed 64-bit range would turn negative when read as
  // signed. 5000000000 becomes 2147483647.
  if (value->is_number_unsigned()) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), std::numeric_limits<std::int32_t>::max()));
  }
  if (value->is_number_integer()) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value->get<std::int64_t>(), std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  }
  // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. The limits are compared as
  // doubles before the cast, since casting a double that does not fit the integer type is
  // undefined.
  const double truncated = std::trunc(value->get<double>());
  if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(truncated);
}

// Reads everything without touching the world and reports no error, so that inserting starts from
// a complete record. Width and height come first because the padding is derived from them.
StickerRecord read_sticker_record(const json& component) {
  StickerRecord record;
  record.width = sticker_extent(component, "width", StickerRecord::default_width);
  record.height = sticker_extent(component, "height", StickerRecord::default_height);
  record.position = {core::json_fields::finite_f32_or(component, "x", 0.0f),
                     core::json_fields::finite_f32_or(component, "y", 0.0f)};
  const utils::Color color = parse_sticker_color(json_member(component, "color"));
  record.blocks = read_blocks(component);
  record.font_size = sticker_extent(component, "fontSize", StickerRecord::default_font_size);
  record.padding = resolve_padding(component, record.width, record.height);
  record.text_color = sticker_text_color(json_member(component, "textColor"));
  record.alignment = read_alignment(component);
  record.vertical_align = read_vertical_align(component);
  record.author_user_id = core::json_fields::string_or(component, "authorUserId", "");
  // Trimmed, so a name of white space alone becomes empty and serialize leaves it out. The user id
  // is not trimmed.
  record.author_display_name =
      std::string(utils::trim_unicode_white_space(core::json_fields::string_or(component, "authorDisplayName", "")));
  record.fill = read_fill(component, color);
  record.shadow = read_shadow(component);
  record.z_index = read_sticker_z_index(component);
  const json* reactions = json_member(component, "reactions");
  record.reactions = read_reactions(reactions);
  // Judged by the raw array, not by the list just read: an array whose entries were all skipped
  // for lack of an emoji still counts as asking for the emoji atlas.
  record.asks_for_emoji = reactions != nullptr && reactions->is_array() && !reactions->empty();
  return record;
}

// Builds the whole box from the record, except for the values that a box already on the entity
// passes on. The result is always marked for layout.
TextBoxContent sticker_text_box(const StickerRecord& record, const TextBoxContent* previous) {
  // The padding comes off both sides: width 200 with padding 14 leaves 172. Width 10 with padding
  // 8 would leave -6, so the floor of 1 keeps the area positive.
  const float inner_width = std::max(record.width - 2.0f * record.padding, 1.0f);
  const float inner_height = std::max(record.height - 2.0f * record.padding, 1.0f);
  TextBoxContent box(inner_width);
  box.height = inner_height;
  box.padding = 0.0f;  // the note's padding is already taken off the box
  box.font_size = record.font_size;
  box.effective_font_size = record.font_size;
  box.font_id = core::text::default_font_id;
  // Only red, green and blue are taken over; the text is drawn opaque whatever alpha the record
  // holds.
  box.color = utils::Color{record.text_color.r, record.text_color.g, record.text_color.b, 1.0f};
  box.auto_fit = core::text::AutoFit::ShrinkToFit;
  box.min_font_size = min_fit_size;
  box.max_font_size = max_fit_size;
  box.centered = true;
  box.alignment = record.alignment;
  box.vertical_align = record.vertical_align;
  box.sticky_fit = true;
  box.layout_dirty = true;
  box.blocks = record.blocks;
  // On a replace the old box's font sizes win over the "fontSize" in the data, so the text does
  // not jump back to its starting size. The reserved space at the bottom is carried over as well,
  // since the record has no value for it.
  if (previous != nullptr) {
    box.font_size = previous->font_size;
    box.effective_font_size = previous->effective_font_size;
    box.reserved_bottom = previous->reserved_bottom;
  } else if (utils::trim_unicode_white_space(core::text::blocks_to_plain_text(box.blocks)).empty()) {
    // A new note without visible text starts from the height of its area instead of "fontSize": an
    // inner height of 172 gives 0.7 × 172 = 120.4, held within 1 to 4000. Only the effective size
    // changes; font_size, which serialize writes, stays as given.
    box.effective_font_size = std::min(max_fit_size, std::max(min_fit_size, blank_text_size_share * inner_height));
  }
  return box;
}

// Lists the components that insert_sticker_from_json puts on a note, so keep the two in step. The
// owner is left out because only notes with an author id get one.
void StickerFactory::reserve_storage(core::WorldContext& world, std::size_t count) const {
  world.reserve_components<core::Transform>(count);
  world.reserve_components<core::Connectable>(count);
  world.reserve_components<core::Geometry>(count);
  world.reserve_components<core::Fill>(count);
  world.reserve_components<core::Shadow>(count);
  world.reserve_components<core::BoundingBox>(count);
  world.reserve_components<core::NoRotation>(count);
  world.reserve_components<core::ZIndex>(count);
  world.reserve_components<StickerMarker>(count);
  world.reserve_components<core::SkipTextScaleBake>(count);
  world.reserve_components<core::ElementMarker>(count);
  world.reserve_components<core::EntityType>(count);
  world.reserve_components<TextBoxContent>(count);
  world.reserve_components<core::text::TextBoxLinks>(count);
  world.reserve_components<StickerAuthor>(count);
  world.reserve_components<StickerAuthorLink>(count);
  world.reserve_components<StickerReactionLink>(count);
  world.reserve_components<StickerReactions>(count);
}

// Shared by create and replace, so each step must cope with a component that is already there. The
// first checked insert that fails ends the call with an error, and what was inserted before it
// stays on the entity.
core::ComponentResult insert_sticker_from_json(core::WorldContext& world, Entity entity, const json& component) {
  const StickerRecord record = read_sticker_record(component);
  const float half_width = record.width / 2.0f;
  const float half_height = record.height / 2.0f;

  // An existing transform is kept, so "x" and "y" in the data place a note only when it has no
  // transform yet.
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, core::Transform{.position = record.position}); !inserted) {
      return sticker_insert_failed("transform", inserted.error());
    }
  }
  (void)world.insert_component(entity, core::Connectable{});
  // Holds the full width and height, from which serialize takes the size; the bounding box below
  // describes the same rectangle by its corners, so the two must change together.
  const core::Geometry geometry{core::Geometry::rect, {record.width, record.height, 0.0f}};
  if (auto inserted = world.insert_component(entity, geometry); !inserted) return sticker_insert_failed("geometry", inserted.error());
  if (auto inserted = world.insert_component(entity, record.fill); !inserted) return sticker_insert_failed("fill", inserted.error());
  if (auto inserted = world.insert_component(entity, record.shadow); !inserted) {
    return sticker_insert_failed("shadow", inserted.error());
  }
  // The bounds are centred on the origin, which makes the transform's position the centre of the
  // note: 200 × 100 gives (-100, -50) to (100, 50). Sizes that are not negative keep min <= max.
  const core::BoundingBox bounds{{-half_width, -half_height}, {half_width, half_height}};
  if (auto inserted = world.insert_component(entity, bounds); !inserted) return sticker_insert_failed("bounds", inserted.error());
  if (auto inserted = world.insert_component(entity, core::NoRotation{}); !inserted) {
    return sticker_insert_failed("NoRotation", inserted.error());
  }
  const core::ZIndex z{record.z_index, core::ZIndex::normal_layer};
  if (auto inserted = world.insert_component(entity, z); !inserted) return sticker_insert_failed("z-index", inserted.error());
  if (auto inserted = world.insert_component(entity, StickerMarker{}); !inserted) {
    return sticker_insert_failed("sticker marker", inserted.error());
  }
  (void)world.insert_component(entity, core::SkipTextScaleBake{});
  insert_when_absent(world, entity, core::ElementMarker{});
  (void)world.insert_component(entity, core::EntityType{std::string(StickerFactory::kind_name)});

  std::optional<TextBoxContent> previous;
  // Copied out, because the insert below replaces the very component that this is read from.
  if (const auto box = world.get<TextBoxContent>(entity)) previous = *box;
  TextBoxContent box = sticker_text_box(record, previous ? &*previous : nullptr);
  if (auto inserted = world.insert_component(entity, std::move(box)); !inserted) {
    return sticker_insert_failed("text content", inserted.error());
  }
  // Links already there are kept, as a replace gives the entity a new box but not new linked
  // entities.
  if (!world.world.has<core::text::TextBoxLinks>(entity)) {
    if (auto inserted = world.insert_component(entity, core::text::TextBoxLinks{}); !inserted) {
      return sticker_insert_failed("textbox links", inserted.error());
    }
  }

  (void)world.insert_component(entity, StickerAuthor{record.author_user_id, record.author_display_name});
  // An empty author id inserts no owner, and an owner already on the entity is then left as it is.
  if (!record.author_user_id.empty()) (void)world.insert_component(entity, core::EntityOwner{record.author_user_id});
  insert_when_absent(world, entity, StickerAuthorLink{});
  // Must not be overwritten on a replace: remove and after_command find the spawned buttons and
  // badges through this link, and a fresh one would leave them behind with nothing pointing at
  // them.
  insert_when_absent(world, entity, StickerReactionLink{});
  (void)world.insert_component(entity, StickerReactions{record.reactions});

  // The icon atlas is asked for in both cases, the emoji atlas only when the data came with
  // reactions, so that a note without any does not cause it to be loaded.
  if (record.asks_for_emoji) {
    constexpr std::array<std::string_view, 2> urls{icons_atlas_url, emoji_atlas_url};
    core::request_icon_atlases(world, urls);
  } else {
    constexpr std::array<std::string_view, 1> urls{icons_atlas_url};
    core::request_icon_atlases(world, urls);
  }
  return {};
}

core::ComponentResult StickerFactory::create(core::WorldContext& world, Entity entity, const json& component) const {
  return insert_sticker_from_json(world, entity, component);
}

// Takes the note's parts off the entity but does not despawn the entity itself. Results of the
// single removals are ignored, so a component that is already gone does not make the call fail.
core::ComponentResult StickerFactory::remove(core::WorldContext& world, Entity entity) const {
  std::optional<StickerReactionLink> link;
  // The link has to be read before it is removed below, as it holds the handles of the buttons to
  // despawn.
  if (const auto current = world.get<StickerReactionLink>(entity)) link = *current;
  if (link) despawn_reaction_buttons(world, *link);

  (void)world.remove_component<StickerReactionLink>(entity);
  (void)world.remove_component<StickerMarker>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  (void)world.remove_component<core::Geometry>(entity);
  (void)world.remove_component<core::Fill>(entity);
  (void)world.remove_component<core::Shadow>(entity);
  (void)world.remove_component<StickerReactions>(entity);
  (void)world.remove_component<TextBoxContent>(entity);
  (void)world.remove_component<core::text::TextBoxLinks>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::NoRotation>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  (void)world.remove_component<core::Transform>(entity);
  return {};
}

// Overwrites the note in place instead of removing it first. The transform, the element marker,
// the text box links, the author and reaction links and the font sizes survive; fill, shadow,
// size, text and reactions come from the new data.
core::ComponentResult StickerFactory::replace(core::WorldContext& world, Entity entity, const json& component) const {
  return insert_sticker_from_json(world, entity, component);
}

// Gives nothing for an entity that is not a note or lacks one of the four components read below,
// rather than a partly filled object. Z-index, author and reactions are optional and are just left
// out.
std::optional<json> StickerFactory::serialize(const core::WorldContext& world, Entity entity) const {
  if (!world.world.has<StickerMarker>(entity)) return std::nullopt;
  const auto transform = world.get<core::Transform>(entity);
  const auto geometry = world.get<core::Geometry>(entity);
  const auto fill = world.get<core::Fill>(entity);
  const auto box = world.get<TextBoxContent>(entity);
  if (!transform || !geometry || !fill || !box) return std::nullopt;

  const bool rectangle = geometry->kind == core::Geometry::rect;
  json out = json::object();
  out["type"] = registry_key;
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  // Only a rectangle keeps width and height in its first two values, so any other kind of geometry
  // is written with the default size.
  out["width"] = core::f32_to_json(rectangle ? geometry->values[0] : StickerRecord::default_width);
  out["height"] = core::f32_to_json(rectangle ? geometry->values[1] : StickerRecord::default_height);
  // The start colour serves for both fills: it is the whole colour of a solid note and the first
  // colour of a gradient.
  out["color"] = hex_color(fill->start);
  // The nominal size is written, not the effective one that fitting works with.
  out["fontSize"] = core::f32_to_json(box->font_size);
  // Boxes made by sticker_text_box hold 0 here, which resolve_padding does not accept as a given
  // padding, so reading the note back derives the padding from its size.
  out["padding"] = core::f32_to_json(box->padding);
  out["textColor"] = hex_color(box->color);
  out["alignment"] = alignment_name(box->alignment);
  out["verticalAlign"] = vertical_align_name(box->vertical_align);
  // Text goes out as blocks and not as "text"; read_blocks turns the absence of both into empty
  // text.
  if (!box->blocks.empty()) out["blocks"] = core::text::blocks_to_json(box->blocks);
  if (const auto z = world.get<core::ZIndex>(entity)) out["zIndex"] = z->value;
  if (const auto author = world.get<StickerAuthor>(entity)) {
    if (!author->author_user_id.empty()) out["authorUserId"] = author->author_user_id;
    if (!author->author_display_name.empty()) out["authorDisplayName"] = author->author_display_name;
  }
  if (const auto reactions = world.get<StickerReactions>(entity); reactions && !reactions->reactions.empty()) {
    json list = json::array();
    for (const StickerReaction& reaction : reactions->reactions) {
      list.push_back(json{{"displayName", reaction.display_name}, {"emoji", reaction.emoji}, {"userId", reaction.user_id}});
    }
    out["reactions"] = std::move(list);
  }
  // A solid fill writes none of these three keys, and read_fill takes a missing "fillType" as
  // solid.
  if (fill->is_gradient()) {
    out["fillType"] = fill->gradient_kind == core::Fill::radial_gradient ? "radial" : "linear";
    out["fillColorEnd"] = hex_color(fill->end);
    out["fillAngle"] = core::f32_to_json(fill->angle);
  }
  return out;
}

std::optional<json> StickerFactory::snapshot(const core::WorldContext& world, Entity entity) const {
  return serialize(world, entity);
}

// Clears what depends on an outdated text layout and marks it changed, so that it is built again
// from the note's current state. Nothing is laid out here.
void StickerFactory::after_command(core::WorldContext& world, Entity entity) const {
  // The command may have removed the entity.
  if (!world.world.contains(entity)) return;
  // While the layout is still current the call ends here, so the buttons and the finished layout
  // are kept.
  if (text::text_layout_is_current(world, entity)) return;
  std::optional<StickerReactionLink> link;
  if (const auto current = world.get<StickerReactionLink>(entity)) link = *current;
  if (link) {
    despawn_reaction_buttons(world, *link);
    // Fetched again after the despawning, because the link above is only a copy. The stored
    // handles must be cleared, or a later remove would try to despawn entities that are already
    // gone.
    if (auto current = world.get_mut<StickerReactionLink>(entity)) {
      current->add_button.reset();
      current->badges.clear();
      // Forgotten, so the next synchronisation lays the badges out again even where nothing else moved.
      current->layout_zoom = 0.0f;
    }
    world.changes.mark_changed<StickerReactionLink>(entity);
  }
  // The flag asks for a new layout and the reset drops the old one, so the outdated lines cannot
  // be used in the meantime.
  if (auto box = world.get_mut<TextBoxContent>(entity)) {
    box->layout_dirty = true;
    box->layout.reset();
  }
  world.changes.mark_changed<TextBoxContent>(entity);
  world.changes.mark_changed<StickerMarker>(entity);
}

// This is the name stored in the note's EntityType; the "type" in its JSON is registry_key
// instead.
std::optional<std::string_view> StickerFactory::element_kind() const { return kind_name; }

std::optional<std::span<const std::string_view>> StickerFactory::kind_component_types() const {
  return std::span<const std::string_view>(sticker_kind_components);
}

}  // namespace quillmere::plugins::sticker
