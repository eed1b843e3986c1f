#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"

// Text elements: the text tool, and the text controls their elements (and those tagged as text) take.
namespace kavelo::app {

ElementKindRules text_rules() {
  ElementKindRules rules;
  rules.kind = "text";
  rules.text_kinds = {rules.kind};
  rules.tools.push_back({"text", {}, std::nullopt, {}, {}});
  rules.palette = PaletteEntry{.tool = "text", .tooltip = texts::tools::kText, .icon = tool_icons::kText, .order = 10};
  return rules;
}

}  // namespace kavelo::app
