#pragma once

// The "text.content" component record in both directions, as values: what a record makes of a text box
// and of the element around it, and the record written back from a box. Reading never fails: a missing,
// mistyped or unreadable value takes its default.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::plugins::text {

inline constexpr float default_text_box_width = 200.0f;
inline constexpr std::int32_t default_text_z_index = 2;

struct TextContentRecord {
  core::text::TextBoxContent content;
  float x = 0.0f;  // position of a Transform created or replaced for the element
  float y = 0.0f;
  std::int32_t z_index = default_text_z_index;  // stacking value of a ZIndex created or replaced
  // Size of a BoundingBox created for the element: the record's width and its "height", else the height
  // of the text's lines with the record's padding.
  float box_width = default_text_box_width;
  float box_height = 0.0f;
};

TextContentRecord text_content_from_json(const nlohmann::json& record);

// Re-reading the content of a centred box keeps the box where it is and as big as it is, whatever the
// record says: centring, width, fixed height (or its absence), resize mode, clipping and centre point.
void keep_centred_box_settings(core::text::TextBoxContent& fresh, const core::text::TextBoxContent& existing);

// 2 * padding + line height * font size * the number of display-text lines; the height of a box whose
// height follows its text, before any layout has measured it.
float text_box_auto_height(const core::text::TextBoxContent& content);

// The record of a box at an element position; "zIndex" only when a stacking value other than 0 is given.
nlohmann::json text_content_to_json(const core::text::TextBoxContent& content, float x, float y,
                                    std::optional<std::int32_t> z_index);

// "zIndex" when the key is present, else "z": a number truncated toward zero and saturated to 32 bits
// (NaN gives 0); anything else gives the default stacking value.
std::int32_t text_z_index_from_json(const nlohmann::json& record);

}  // namespace quillmere::plugins::text
