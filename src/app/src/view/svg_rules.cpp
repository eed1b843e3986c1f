#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"

// Icons: the icon tool, whose palette entry opens the icon picker.
namespace kavelo::app {

ElementKindRules svg_rules() {
  ElementKindRules rules;
  rules.kind = "svg";
  rules.tools.push_back({"svg", {}, std::nullopt, {}, {}});
  rules.palette = PaletteEntry{.tool = "svg",
                               .tooltip = texts::tools::kIcons,
                               .icon = tool_icons::kSmile,
                               .flyout = ToolFlyout::Only,
                               .icon_picker = true,
                               .order = 70};
  return rules;
}

}  // namespace kavelo::app
