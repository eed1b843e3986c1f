#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::utils {

// The value of an environment variable; a value that is not valid UTF-8 counts as unset.
std::optional<std::string> env_var(std::string_view name);

// An environment to read settings from: the process's (`env_var`) or one a test hands in.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment through `env_var`.
EnvLookup process_env();

// A variable of a looked-up environment, with the same rule as `env_var`: a value that is not valid UTF-8
// counts as unset, whoever supplied it.
std::optional<std::string> env_text(const EnvLookup& lookup, std::string_view name);

}  // namespace quillmere::utils
