#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {

inline constexpr std::string_view icons_atlas_url = "/assets/svg/icons.atlas";
inline constexpr std::string_view emoji_atlas_url = "/assets/emoji/smiles/emoji.atlas";

// Everything a "sticker" JSON object says, read before the world is touched. No value makes reading fail:
// a key that is missing, of the wrong JSON type, or a number that a finite 32-bit float cannot hold takes
// its default.
struct StickerRecord {
  static constexpr float default_width = 160.0f;
  static constexpr float default_height = 180.0f;
  static constexpr float default_font_size = 16.0f;

  float width = default_width;
  float height = default_height;
  core::Vec2 position;  // the centre; used only for an entity without a Transform
  core::text::Blocks blocks;
  float font_size = default_font_size;
  float padding = 0.0f;  // already resolved: the given value above 0.1, else max(0.07 × min side, 8)
  utils::Color text_color;
  core::text::TextAlign alignment = core::text::TextAlign::Center;
  core::text::VerticalAlign vertical_align = core::text::VerticalAlign::Center;
  std::string author_user_id;
  std::string author_display_name;  // trimmed
  core::Fill fill;
  core::Shadow shadow;
  std::int32_t z_index = 1;
  std::vector<StickerReaction> reactions;  // entries with an empty emoji dropped, duplicates kept
  bool asks_for_emoji = false;  // "reactions" is a non-empty array, whatever its entries
};

StickerRecord read_sticker_record(const nlohmann::json& component);

// The stacking value: "zIndex", else "z" (consulted only when "zIndex" is absent), truncated toward zero
// and saturated to 32 bits; 1 when the key found is not a number or neither is present.
std::int32_t read_sticker_z_index(const nlohmann::json& component);

// The note's text box, built afresh: the record's padding is taken off the box (inner size at least 1 on
// each axis) and the box fits its font between 1 and 4000 in sticky-note form. A previous box hands over
// its font size, fitted size and reserved bottom; without one, a blank text starts its fitting from
// 0.7 × the inner height.
core::text::TextBoxContent sticker_text_box(const StickerRecord& record, const core::text::TextBoxContent* previous);

// The codec of a sticky note under the registry key "sticker", element kind "sticker". A note is a
// rectangle shape (Geometry, Fill, Shadow) with a text box, its author and reactions, and the plug-in's
// marker and link records.
class StickerFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view registry_key = "sticker";
  static constexpr std::string_view kind_name = "sticker";

  std::string_view name() const override { return registry_key; }
  // insert_sticker_from_json.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Despawns the note's reaction buttons with their children and takes off the note's components; the
  // author, owner, author link, EntityType, Connectable and SkipTextScaleBake stay. Never fails.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // The same as create: components create adds only when absent (Transform, links, ElementMarker) are
  // kept, so a note does not move and keeps its fitted text size and its reaction entities.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None unless the entity has a StickerMarker, Transform, Geometry, Fill and TextBoxContent.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  // on_command_applied: unless the note's text layout is current, its reaction buttons go (the reaction
  // system builds them again for the new layout) and its text box is laid out afresh.
  void after_command(core::WorldContext& world, core::Entity entity) const override;
  void reserve_storage(core::WorldContext& world, std::size_t count) const override;
  std::optional<std::string_view> element_kind() const override;
  // "sticker" and "layout-item".
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
};

// Creates or updates a sticky note on the entity from its "sticker" JSON. Fails only when an insertion
// fails (the entity is gone): "Failed to insert transform: " and the world's error, and so on; what was
// inserted before stays.
core::ComponentResult insert_sticker_from_json(core::WorldContext& world, core::Entity entity,
                                               const nlohmann::json& component);

}  // namespace quillmere::plugins::sticker
