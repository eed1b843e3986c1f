#pragma once

#include <cstdint>
#include <string>

namespace kavelo::app {

// The per-tool settings, one set per application (not per board). Switching tools and back restores them;
// the dispatcher hands the current tool's settings to the board whenever it changes the tool or a field.
struct ToolPresets {
  std::string pen_color = "#1f1f1f";
  std::string highlighter_color = "#ffe14d";
  std::string freedraw_color = "#1f1f1f";  // the brush
  std::string shape_type = "rect";
  std::string line_type = "straight";
  // "box" or "lasso". The select tool reads it under the settings key "selectionMode": the key
  // "selectionModel" is not read, and lasso would never be chosen.
  std::string selection_model = "box";
  std::string sticker_color = "#fff7ae";
  std::string frame_preset = "custom";
  std::int32_t pen_thickness = 3;
  std::int32_t highlighter_thickness = 20;
  std::int32_t highlighter_opacity = 40;  // percent
  std::int32_t freedraw_size = 8;
  std::int32_t freedraw_thinning = 50;   // percent: the brush's pressure effect
  std::int32_t freedraw_smoothing = 50;  // percent
  std::int32_t table_rows = 3;
  std::int32_t table_cols = 3;
  bool line_arrow = false;
  bool sticker_stack_mode = false;  // places "sticker-stack" instead of "sticker"
  friend bool operator==(const ToolPresets&, const ToolPresets&) = default;
};

}  // namespace kavelo::app
