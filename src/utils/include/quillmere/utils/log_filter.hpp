#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/common.h>

namespace quillmere::utils {

// The log filter: a default level, per-target levels, and an optional regular expression that every
// message must match. Text form: comma-separated entries, each a level ("warn"), a target
// ("kavelo::board", all levels) or "target=level", optionally followed by "/" and the expression.
struct LogFilter {
  spdlog::level::level_enum default_level = spdlog::level::err;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> targets;
  std::optional<std::string> message_pattern;

  // The level for a logger: the longest target entry that is the logger's name or a "::"-separated
  // prefix of it, else the default.
  spdlog::level::level_enum level_for(std::string_view target) const;
};

// Unknown levels and empty entries are skipped; an empty text gives the default filter (errors only).
LogFilter parse_log_filter(std::string_view text);

std::optional<spdlog::level::level_enum> parse_log_level(std::string_view text);

enum class LogStyle { Auto, Always, Never };

// "auto", "always" and "never"; anything else is Auto.
LogStyle parse_log_style(std::string_view text);

}  // namespace quillmere::utils
