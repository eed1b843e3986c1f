#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/text/text_block.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::sticker {

// Everything a "sticker-stack" JSON object says about the pad itself. A key that is missing or of another
// JSON type takes its default; so does a number no finite 32-bit float holds, which would otherwise put an
// infinite card into the bounds and be written back as null.
struct StickerStackRecord {
  static constexpr float default_side = 176.0f;

  float x = 0.0f;
  float y = 0.0f;
  float width = default_side;
  float height = default_side;
  std::string color = "#FFF7AE";
};

StickerStackRecord read_sticker_stack_record(const nlohmann::json& component);

// The title's font size when the JSON gives none and there is no title to keep it from:
// 0.17 × the smaller side, held between 16 and 30.
float default_stack_title_font_size(float width, float height);

// A fresh title text box for a card of this size: one auto-fitted line (12 to 72) in "roboto", dark grey,
// left and vertically centred, no padding, clipped to its band.
core::text::TextBoxContent stack_title_text_box(float width, float height, core::text::Blocks blocks, float font_size);

// The codec of a stack of sticky notes, registry key and element kind "sticker-stack". A stack is a card
// entity and a title label entity parented to it; the stack system adds the card's other visual parts.
class StickerStackFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view registry_key = "sticker-stack";
  static constexpr std::string_view kind_name = "sticker-stack";

  std::string_view name() const override { return registry_key; }
  // Builds or rebuilds the stack on the entity, reusing its title label. Fails only when an insertion fails
  // ("Failed to insert transform: " and the store's error, and so on); what was inserted before stays.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Despawns the visual entities (title first among them, in slot order) with their children and takes the
  // stack's components off; EntityType stays. Never fails.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None unless the entity has a StickerStackMarker, a Transform and a StickerStack.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
  // A property change of the title label is an edit of the stack, whose JSON carries the title.
  bool records_contents_edits() const override { return true; }
};

}  // namespace quillmere::plugins::sticker
