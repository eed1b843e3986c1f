#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {
struct InteractionState;
}

namespace quillmere::plugins::sticker {

// Default sizes of what the tool places by a click; a drag keeps their proportions.
inline constexpr core::Vec2 default_note_size{160.0f, 180.0f};
inline constexpr core::Vec2 default_stack_size{176.0f, 176.0f};

// The rectangle a drag from `press` to `current` places: the default size scaled by the larger of the two
// relative extents, spanned from the press point towards the quadrant the pointer moved into (a zero extent
// counts as positive).
core::Rect sticker_placement_rect(core::Vec2 press, core::Vec2 current, core::Vec2 default_size);

// The preview colour a "color" text shows: its RGB as a placed note reads the text, with alpha 1. None for
// text the checked reader refuses (no digits, a non-digit, more than 32 bits, more than one leading '#').
std::optional<utils::Color> sticker_preview_color(std::string_view text);

// Places one sticky note or one stack per click or drag, then hands over to the select tool. Registered
// twice: "sticker" places notes unless configured with "mode": "stack"; "sticker-stack" always places
// stacks. A new tool holds the note yellow, no author, no press and is not in stack mode.
class StickerTool final : public core::Tool {
 public:
  static constexpr std::string_view note_tool_id = "sticker";
  static constexpr std::string_view stack_tool_id = "sticker-stack";
  static constexpr std::string_view icon_name = "sticker";
  // A drag counts as one only past this many world units on both axes; anything less is a click.
  static constexpr float click_extent = 20.0f;

  StickerTool() = default;
  // The stacks' instance: id "sticker-stack", stack mode on.
  static StickerTool stack_tool();

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return icon_name; }
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return std::nullopt; }
  // "color" (with its preview colour), "mode", "authorUserId" and "authorDisplayName" (trimmed); every call
  // rewrites both author fields and the mode.
  void configure(const nlohmann::json& settings) override;

  // The element a placement centred there with that size creates: "sticker" or "sticker-stack" JSON with
  // the tool's colour and author.
  nlohmann::json element_json(core::Vec2 center, core::Vec2 size) const;
  core::Vec2 default_size() const { return stack_mode ? default_stack_size : default_note_size; }

  std::string color = "#FFF7AE";
  std::string author_user_id;
  std::string author_display_name;
  std::string tool_id{note_tool_id};
  core::Vec2 press_point;
  core::Vec2 current_point;
  // The yellow's stored constants, not 247/255 and 174/255, so that the outline matches the default note.
  utils::Color preview_color{1.0f, 0.969f, 0.682f, 1.0f};
  float preview_width = 2.0f;
  bool pressing = false;
  bool stack_mode = false;

 private:
  void show_preview(core::InteractionState& interaction) const;
  core::ToolResponse place(core::Vec2 release_point, core::InteractionState& interaction);
};

}  // namespace quillmere::plugins::sticker
