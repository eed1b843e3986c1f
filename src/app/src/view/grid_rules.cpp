#include "kavelo/app/view/element_kind_rules.hpp"

// The board's background: the grid plug-in draws it in the board's grid type and background colour.
namespace kavelo::app {

ElementKindRules grid_rules() {
  ElementKindRules rules;
  rules.kind = "grid";
  rules.draws_background = true;
  return rules;
}

}  // namespace kavelo::app
