/*
 * Names the button component for a resize, and answers a move or rotation with an empty list, not
 * nullopt.
 */
#include "button_behavior.hpp"

#include "model/button_factory.hpp"

namespace quillmere::plugins::button {

std::optional<std::vector<std::string>> ButtonBehavior::resized_component_types(bool is_resize) const {
  if (!is_resize) return std::vector<std::string>{};
  return std::vector<std::string>{std::string(ButtonFactory::key)};
}

}  // namespace quillmere::plugins::button
