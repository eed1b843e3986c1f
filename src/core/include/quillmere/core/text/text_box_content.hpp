#pragma once

// The shared text box: every piece of editable text on the board (text elements, shapes, sticky notes,
// table cells, task cards, mind-map nodes, frame titles, connector labels, file cards) carries one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/text/span_style.hpp"
#include "quillmere/core/text/text_block.hpp"
#include "quillmere/core/text/text_layout_types.hpp"

namespace quillmere::core::text {

enum class TextAlign { Left, Center, Right };
enum class VerticalAlign { Top, Center, Bottom };
enum class AutoFit { None, ShrinkToFit };
enum class ResizeMode { ScaleFont, FixedFont };

// A caret end. `downstream` decides the line of an offset that both ends one wrapped line and starts the
// next: true shows the caret at the start of the lower line, false at the end of the upper one.
struct TextPosition {
  std::uint64_t offset = 0;  // byte offset into the display text
  bool downstream = true;

  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// A point in the element's own frame, measured from the minimum corner of its bounding box.
struct TextPoint {
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const TextPoint&, const TextPoint&) = default;
};

inline constexpr const char* default_font_id = "roboto";
inline constexpr float default_font_size = 16.0f;
inline constexpr float default_line_height = 1.2f;
inline constexpr float default_min_font_size = 8.0f;
inline constexpr float default_max_font_size = 500.0f;
inline constexpr float default_padding = 8.0f;

// An ordered auto-fit range, safe to clamp between.
struct FontSizeRange {
  float min = default_min_font_size;
  float max = default_max_font_size;
};

// The text plug-in's text box, kept in the core's text library beside the rich text it holds; its record's
// key and codec are the plug-in's ("quillmere/plugins/text/components.hpp").
struct TextBoxContent {
  static constexpr std::string_view type_path = "quillmere_plugin_text::components::TextBoxContent";

  // Sizes and lengths in board units.
  Blocks blocks;
  std::string font_id = default_font_id;
  std::optional<std::string> pending_font_id;  // chosen but not loaded yet
  float font_size = default_font_size;
  float effective_font_size = default_font_size;  // what auto-fit chose, else font_size
  float line_height = default_line_height;        // multiple of the font size
  float min_font_size = default_min_font_size;
  float max_font_size = default_max_font_size;
  AutoFit auto_fit = AutoFit::None;
  bool sticky_fit = false;
  bool single_line_fit = false;
  std::optional<float> auto_fit_wrap_width;
  ResizeMode resize_mode = ResizeMode::ScaleFont;
  float width = 0.0f;
  std::optional<float> height;  // none: the box takes the height of its text
  float padding = default_padding;
  float reserved_bottom = 0.0f;
  TextPoint origin;  // top-left corner, or the centre when `centered`
  bool centered = false;
  float text_rotation = 0.0f;  // radians
  float scroll_y = 0.0f;
  Color color = default_text_color;
  std::optional<Color> fill_color;
  TextAlign alignment = TextAlign::Left;
  VerticalAlign vertical_align = VerticalAlign::Top;
  bool single_line = false;
  bool overflow_clip = false;
  bool fixed_screen_size = false;

  // Editing state.
  bool is_editing = false;
  bool js_editing = false;  // held by the external rich-text editor
  bool rich_content_replaced = false;
  bool editing_just_started = false;
  TextPosition anchor;
  TextPosition focus;
  std::optional<SpanStyle> typing_style;
  std::optional<SpanStyle> last_caret_style;
  bool caret_style_changed = false;
  double caret_clock = 0.0;  // system-clock milliseconds of the last caret move or edit
  std::optional<TextPoint> pending_click;
  std::optional<TextPoint> pending_word_select;
  std::optional<TextPoint> drag_anchor;
  std::optional<TextPoint> pending_drag;
  std::optional<std::int32_t> pending_vertical_move;  // -1 up, +1 down
  bool vertical_move_extends = false;
  bool selection_dirty = false;

  // What the layout pass leaves behind.
  bool layout_dirty = true;
  std::optional<CachedTextLayout> layout;
  std::vector<TextHighlight> highlights;

  TextBoxContent() = default;
  explicit TextBoxContent(float box_width) : width(box_width) {}

  // Builder step used when elements are created.
  TextBoxContent with_font_id(std::string id) && {
    font_id = std::move(id);
    layout_dirty = true;
    return std::move(*this);
  }

  // The auto-fit range made safe to clamp between whatever the fields hold: a bound that is not a finite
  // positive size takes its default, and a minimum above the maximum is lowered to it.
  FontSizeRange auto_fit_range() const;
};

// The caret blinks 530 ms shown, 530 ms hidden, restarting shown at every caret move or edit: visible while
// floor(max(0, now - caret clock) / 530) is even. Both times are system-clock milliseconds.
inline constexpr double caret_blink_interval_ms = 530.0;
bool caret_blink_visible(double now_ms, double caret_clock_ms);

// Inner height of a fixed-height box, never negative; none when the height follows the text.
std::optional<float> text_box_inner_height(const TextBoxContent& content);

// The auxiliary entities drawn for one text box; never stored in JSON.
struct TextBoxLinks {
  static constexpr std::string_view type_path = "quillmere_plugin_text::components::TextBoxLinks";

  std::vector<Entity> run_entities;
  std::vector<Entity> decoration_entities;
  std::vector<Entity> emoji_entities;
  std::vector<Entity> selection_entities;
  std::vector<Entity> highlight_entities;
  std::optional<Entity> caret_entity;
  std::optional<Entity> background_entity;

  friend bool operator==(const TextBoxLinks&, const TextBoxLinks&) = default;
};

}  // namespace quillmere::core::text
