#pragma once

#include <string>
#include <string_view>

#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::sticker {

// The sticky-note creation tool's state: the colour and author a new note gets, the drag that places it and
// the outline drawn while dragging. A new tool holds the sticky-note yellow, no author, no drag and is not
// in stack mode.
struct StickerTool {
  static constexpr std::string_view tool_id = "sticker";
  static constexpr std::string_view icon_name = "sticker";

  std::string color = "#FFF7AE";
  std::string author_user_id;
  std::string author_display_name;
  float drag_start_x = 0.0f;
  float drag_start_y = 0.0f;
  float drag_current_x = 0.0f;
  float drag_current_y = 0.0f;
  // The parsed `color` of the preview outline. The yellow's stored constants, not 247/255 and 174/255, so
  // the outline matches the notes the codec makes.
  utils::Color color_rgba{1.0f, 0.969f, 0.682f, 1.0f};
  float preview_width = 2.0f;  // line width of the preview outline
  bool dragging = false;
  bool stack_mode = false;

  std::string_view id() const { return tool_id; }
  std::string_view icon() const { return icon_name; }
};

}  // namespace quillmere::plugins::sticker
