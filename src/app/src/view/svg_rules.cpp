#include "kavelo/app/view/element_kind_rules.hpp"

// Icons: the icon tool.
namespace kavelo::app {

ElementKindRules svg_rules() {
  ElementKindRules rules;
  rules.kind = "svg";
  rules.tools.push_back({"svg", {}, std::nullopt, {}, {}});
  return rules;
}

}  // namespace kavelo::app
