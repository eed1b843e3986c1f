#include "kavelo/app/view/element_kind_rules.hpp"

// Animations: the animation tool with its bar of built-in animations.
namespace kavelo::app {

ElementKindRules animation_rules() {
  ElementKindRules rules;
  rules.kind = "animation";
  rules.tools.push_back({"animation", {}, ToolOptions::Animation, {}, {}});
  return rules;
}

}  // namespace kavelo::app
