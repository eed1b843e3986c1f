#pragma once

// The card layout as pure functions of a card's width and title: no world. The world update places the
// click areas and texts from it; the shader draws the same proportions from audio_card_metrics.hpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::audio_element {

inline constexpr std::size_t max_title_lines = 6;

// The quantities of a card of width w whose title takes `lines` lines (1 to 6), in local units.
struct AudioCardLayout {
  float width = 0.0f;
  float pad = 0.0f;
  float radius = 0.0f;     // of the play button
  float bar_half = 0.0f;   // half the bar's thickness
  float gap_bar = 0.0f;
  float left = 0.0f;       // where the text column starts, from the card's left edge
  float text_width = 0.0f;
  float title_font_size = 0.0f;  // unclamped; the text gets clamp(8, 60)
  float time_font_size = 0.0f;   // unclamped; the text gets clamp(7, 40)
  std::size_t lines = 1;
  float title_block_height = 0.0f;
  float title_time_gap = 0.0f;
  float text_column_height = 0.0f;
  float content_height = 0.0f;
  float height = 0.0f;     // the card's height H
  float text_top = 0.0f;   // the top of the text column, from the card's top edge

  // The button's centre and the bar's centre line, in the card's local frame (origin at the card's
  // centre, y down).
  core::Vec2 button_centre() const;
  float bar_centre_y() const;
  float bar_start_x() const;
  float bar_length() const;  // max(w − 2 pad, 1)
  core::Vec2 title_origin() const;  // the first line's baseline start
  core::Vec2 time_origin() const;
};

// Characters of the title on one line for a card of that width: at least 1.
std::size_t title_chars_per_line(float width);

AudioCardLayout audio_card_layout(float width, std::size_t lines);

// The title a card shows: the file name unless it is blank, else the url's last path segment cut before
// its first "?".
std::string_view audio_card_title(std::string_view filename, std::string_view url);

// The title wrapped to `per_line` characters (code points) a line. Words are runs of characters without
// Unicode's White_Space property; a byte that starts no well-formed UTF-8 sequence counts as a character.
// Lines of whole words joined by one space, words longer than
// a line cut into lines of their own, at most six lines, then "…". `text` is replaced (its capacity is
// reused); the result is the number of lines kept, 1 to 6 (a title without words gives one empty line).
std::size_t wrap_title(std::string_view title, std::size_t per_line, std::string& text);

// Whole seconds as "MM:SS", minutes zero-padded to at least two digits; negative and NaN give "00:00".
std::string format_duration(float seconds);
// "elapsed / total" into `text`, reusing its capacity.
void format_time_text(float position, float duration, std::string& text);

// A point of a card's local frame (origin at its centre, y down, unscaled units) in the world, through the
// card's own Transform: scaled, then turned, then moved.
core::Vec2 card_world_point(const core::Transform& card, core::Vec2 local);

}  // namespace quillmere::plugins::audio_element
