#include <nlohmann/json.hpp>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"

// Text elements: the text tool, and the text controls their elements (and those tagged as text) take.
namespace kavelo::app {

// The text controls read the text section of the properties: a text element's own, and the one every kind
// that embeds a text box gives in the text box's form.
TextProps read_text_props(Selection items) {
  namespace json_fields = quillmere::core::json_fields;
  const nlohmann::json& props = first_props(items, "text");
  TextProps out;
  out.font_id = json_fields::string_or(props, "fontId", out.font_id);
  out.font_size = whole_number_or(props, "fontSize", out.font_size);
  out.alignment = json_fields::string_or(props, "alignment", out.alignment);
  out.vertical_align = json_fields::string_or(props, "verticalAlign", out.vertical_align);
  if (const auto rotation = json_fields::optional_number(props, "textRotation")) out.text_rotation = static_cast<float>(*rotation);
  if (const auto height = json_fields::optional_number(props, "lineHeight")) out.line_height = static_cast<float>(*height);
  out.color = json_fields::string_or(props, "color", out.color);
  out.bg_color = json_fields::string_or(props, "bgColor", out.bg_color);
  out.fill_color = json_fields::string_or(props, "fillColor", out.fill_color);
  out.bold = json_fields::optional_bool(props, "bold");
  out.italic = json_fields::optional_bool(props, "italic");
  out.underline = json_fields::optional_bool(props, "underline");
  out.strikethrough = json_fields::optional_bool(props, "strikethrough");
  out.error = json_fields::optional_bool(props, "error");
  return out;
}

ElementKindRules text_rules() {
  ElementKindRules rules;
  rules.kind = "text";
  rules.text_kinds = {rules.kind};
  rules.tools.push_back({"text", {}, std::nullopt, {}, {}});
  rules.palette = PaletteEntry{.tool = "text", .tooltip = texts::tools::kText, .icon = tool_icons::kText, .order = 10};
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kText), std::string(tool_icons::kText)}};
  rules.single_gets_text_fill = true;
  return rules;
}

}  // namespace kavelo::app
