/*
 * Reads environment variables as optional text, directly or through a replaceable lookup function;
 * a value that is not valid UTF-8 counts as unset.
 */
#include "quillmere/utils/env.hpp"

#include <cstdlib>

#include "quillmere/utils/utf8.hpp"

namespace quillmere::utils {

std::optional<std::string> env_var(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

EnvLookup process_env() {
  return [](std::string_view name) { return env_var(name); };
}

std::optional<std::string> env_text(const EnvLookup& lookup, std::string_view name) {
  auto value = lookup(name);
  // Checked again because the lookup may be any function, not just process_env.
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace quillmere::utils
