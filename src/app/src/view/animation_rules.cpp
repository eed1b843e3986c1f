#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"

// Animations: the animation tool with its bar of built-in animations.
namespace kavelo::app {

ElementKindRules animation_rules() {
  ElementKindRules rules;
  rules.kind = "animation";
  rules.tools.push_back({"animation", {}, ToolOptions::Animation, {}, {}});
  // The palette entry opens the built-in animations; a picked one is placed at once.
  rules.palette = PaletteEntry{.tool = "animation",
                               .tooltip = texts::tools::kAnimation,
                               .icon = tool_icons::kAnimation,
                               .flyout = ToolFlyout::Only,
                               .order = 100};
  return rules;
}

}  // namespace kavelo::app
