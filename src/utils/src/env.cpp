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

}  // namespace quillmere::utils
