#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quillmere::core {

// The failure of a component operation: no factory under a registry key, or a factory's (or the
// registry's) message, such as "Missing 'group' field" or "Failed to insert group: EntityNotFound(...)".
struct ComponentError {
  enum class Kind { UnknownType, ParseError };

  Kind kind = Kind::ParseError;
  std::string text;  // the registry key (UnknownType) or the message (ParseError)

  static ComponentError unknown_type(std::string_view key) { return {Kind::UnknownType, std::string(key)}; }
  static ComponentError parse_error(std::string message) { return {Kind::ParseError, std::move(message)}; }

  friend bool operator==(const ComponentError&, const ComponentError&) = default;
};

// The debug form that reaches log lines: UnknownType("shape"), ParseError("Missing 'type' field").
std::string to_string(const ComponentError& error);

}  // namespace quillmere::core

template <>
struct fmt::formatter<quillmere::core::ComponentError> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const quillmere::core::ComponentError& error, Context& context) const {
    return fmt::formatter<std::string_view>::format(quillmere::core::to_string(error), context);
  }
};
