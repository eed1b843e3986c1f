#include "kavelo/app/view/element_kind_rules.hpp"

// Text elements: the text tool, and the text controls their elements (and those tagged as text) take.
namespace kavelo::app {

ElementKindRules text_rules() {
  ElementKindRules rules;
  rules.kind = "text";
  rules.text_kinds = {rules.kind};
  rules.tools.push_back({"text", {}, std::nullopt, {}, {}});
  return rules;
}

}  // namespace kavelo::app
