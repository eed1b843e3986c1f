/*
 * Renders a component error as a variant name with the quoted text in parentheses; every kind but
 * UnknownType shows as ParseError.
 */
#include "quillmere/core/components/component_error.hpp"

#include "quillmere/core/components/json_decode.hpp"

namespace quillmere::core {

std::string to_string(const ComponentError& error) {
  const std::string_view variant = error.kind == ComponentError::Kind::UnknownType ? "UnknownType" : "ParseError";
  return fmt::format("{}({})", variant, json_decode::quoted(error.text));
}

}  // namespace quillmere::core
