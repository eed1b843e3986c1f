#pragma once

// Lays out a text box: chooses the font size (auto-fit), breaks the display text into lines, places styled
// runs, emoji, highlights and decorations, grows the box to its text, aligns and scrolls it, and resolves
// pending clicks into carets. Positions are in layout coordinates: x from the box's left edge, y from its
// top, before the vertical offset `dy`, which every consumer adds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/fonts/font_source.hpp"
#include "quillmere/plugins/text/layout/emoji_map.hpp"

namespace quillmere::plugins::text {

using core::text::Color;
using core::text::SpanStyle;
using core::text::TextBoxContent;
using core::text::TextHighlight;

// One styled segment of one line.
struct TextRun {
  std::string text;
  std::string font_id;
  std::optional<SpanStyle> style;
  float x = 0.0f;
  float baseline_y = 0.0f;
  float width = 0.0f;
  float font_size = 0.0f;
  Color color;
};

struct TextEmoji {
  std::string glyph_name;
  float center_x = 0.0f;
  float center_y = 0.0f;
  float size = 0.0f;
};

enum class DecorationPattern : std::uint8_t { Solid = 0, Wavy = 3 };

struct TextDecoration {
  DecorationPattern pattern = DecorationPattern::Solid;
  float x0 = 0.0f;
  float y = 0.0f;
  float x1 = 0.0f;
  Color color;
  float thickness = 0.0f;
};

// A layout done sideways for a rotated box: the lines run along the box's height.
struct RotatedFrame {
  float angle = 0.0f;        // radians
  float frame_width = 0.0f;  // the box height, or its width when the height follows the text
  float alignment_offset = 0.0f;
};

// Everything a layout places, for the entities that draw the box.
struct TextLayoutProducts {
  std::vector<TextRun> runs;
  std::vector<TextHighlight> highlights;
  std::vector<TextEmoji> emoji;
  std::vector<TextDecoration> decorations;
  float box_height = 0.0f;  // H: the height the box is drawn with
  float dy = 0.0f;          // alignment offset less scroll, added to every y
  std::optional<RotatedFrame> rotated;
  bool caret_style_changed = false;
};

// Lays out `content` in place; none (after requesting the font) when the box font is not ready, and then
// the content is untouched. `pointer_offset` is what moves a pending point into layout coordinates before
// the box origin is taken off: the minimum corner of the box's BoundingBox (none: points stay as they are).
std::optional<TextLayoutProducts> layout_text_content(TextBoxContent& content, FontSource& fonts,
                                                      const EmojiMap* emoji,
                                                      std::optional<core::Vec2> pointer_offset);

// Lays out a copy of an entity's text box and writes it back into the entity (emoji from the world's
// EmojiAtlasGlyphNames, pointer offset from its BoundingBox). False, with nothing changed, while the box
// font is not ready. `products`, when given, receives what was placed.
bool layout_text(core::Entity entity, core::WorldContext& world, FontSource& fonts, TextBoxContent content,
                 TextLayoutProducts* products = nullptr);

// A point of a rotated frame's layout in the box's own coordinates; `box_height` is H.
core::Vec2 to_box_space(core::Vec2 point, const TextBoxContent& content, const RotatedFrame& frame,
                        float box_height);

// The vertical placement of a laid-out box: the alignment offset of text `text_height` tall in
// `inner_height` of room, and the scroll of an overflow_clip box (following the caret while it is edited
// with a fixed height, else held within its overflow); every drawn y is shifted by alignment - scroll.
float text_alignment_offset(core::text::VerticalAlign align, float inner_height, float text_height);
float text_box_scroll(const TextBoxContent& content, const std::vector<core::text::TextLine>& lines,
                      float inner_height, float text_height);

// While editing, remembers the style at the caret (the typing style for a collapsed selection when set)
// and reports whether it changed; outside editing forgets it.
bool update_caret_style(TextBoxContent& content);

}  // namespace quillmere::plugins::text
