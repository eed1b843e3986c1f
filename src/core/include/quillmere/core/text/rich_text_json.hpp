#pragma once

// The rich-text blocks JSON stored inside "text.content" and every element record that embeds a text box.
// Writers never fail; readers never fail and never reject input (unknown or empty blocks are skipped,
// wrong JSON kinds take the defaults).

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/text/span_style.hpp"
#include "quillmere/core/text/text_block.hpp"

namespace quillmere::core::text {

nlohmann::json blocks_to_json(const Blocks& blocks);
nlohmann::json list_items_to_json(const std::vector<ListItem>& items);
nlohmann::json spans_to_json(const std::vector<TextSpan>& spans);
nlohmann::json list_item_to_json(const ListItem& item);
nlohmann::json span_to_json(const TextSpan& span);

Blocks blocks_from_json(const nlohmann::json& array);
std::vector<ListItem> list_items_from_json(const nlohmann::json& array);
std::vector<TextSpan> spans_from_json(const nlohmann::json& array);
TextSpan span_from_json(const nlohmann::json& object);

// A string is read as a hexadecimal number after its leading "#"s (red in bits 16-23); an array as 0..1
// channels; anything else as the default grey. There are no colour names and no three-digit short form.
Color span_color_from_json(const nlohmann::json& value);

// "#RRGGBB", upper case, each channel trunc(clamp(c * 255, 0, 255)); alpha is not written.
std::string color_to_hex(const Color& color);

// What the external rich-text editor sends back; never empty.
std::vector<TextSpan> spans_from_editor_json(const nlohmann::json& value);
std::optional<Color> editor_color_from_json(const nlohmann::json& value);

// JSON numbers and the single-precision fields they fill. A number beyond the f32 range becomes an infinity
// (never an undefined conversion); a non-finite f32 is written as null.
float json_number_to_f32(double value);
nlohmann::json f32_to_json(float value);

}  // namespace quillmere::core::text
