/*
 * Formats a command error as text by wrapping the inner error's own text in World(...) or
 * Component(...).
 */
#include "quillmere/core/commands/command_error.hpp"

namespace quillmere::core {

std::string to_string(const CommandError& error) {
  if (const auto* world = error.as_world()) return fmt::format("World({})", to_string(*world));
  return fmt::format("Component({})", to_string(*error.as_component()));
}

}  // namespace quillmere::core
