#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::utils {

// The value of an environment variable; a value that is not valid UTF-8 counts as unset.
std::optional<std::string> env_var(std::string_view name);

}  // namespace quillmere::utils
