/*
 * Parses the textual log filter and answers which level applies to a target. The text is a
 * comma-separated list of levels, targets and target=level pairs, optionally followed by a slash
 * and a message expression. Unusable pairs are dropped without an error, so parsing always yields
 * a filter.
 */
#include "quillmere/utils/log_filter.hpp"

#include <algorithm>

#include "quillmere/utils/text.hpp"

namespace quillmere::utils {
namespace {

// Matches whole path segments: "net" covers "net" and "net::http" but not "network".
bool target_matches(std::string_view entry, std::string_view target) {
  if (!target.starts_with(entry)) return false;
  return target.size() == entry.size() || target.substr(entry.size()).starts_with("::");
}

}  // namespace

std::optional<spdlog::level::level_enum> parse_log_level(std::string_view text) {
  const std::string word = ascii_lower(trim(text, ascii_white_space));
  if (word == "off") return spdlog::level::off;
  if (word == "error") return spdlog::level::err;
  if (word == "warn" || word == "warning") return spdlog::level::warn;
  if (word == "info") return spdlog::level::info;
  if (word == "debug") return spdlog::level::debug;
  if (word == "trace") return spdlog::level::trace;
  return std::nullopt;
}

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
  std::size_t best_length = 0;
  bool found = false;
  spdlog::level::level_enum level = default_level;
  for (const auto& [entry, entry_level] : targets) {
    // The longest matching entry wins, and on equal length the later one does. With
    // "net=info,net::http=trace", the target "net::http::pool" gets trace.
    if (target_matches(entry, target) && (!found || entry.size() >= best_length)) {
      found = true;
      best_length = entry.size();
      level = entry_level;
    }
  }
  return level;
}

LogFilter parse_log_filter(std::string_view text) {
  LogFilter filter;
  // Split at the first slash before looking for commas, so the expression may contain both:
  // "info/a,b" gives the pattern "a,b".
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    filter.message_pattern = std::string(text.substr(slash + 1));
    text = text.substr(0, slash);
  }
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view entry = trim(text.substr(0, comma), ascii_white_space);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (entry.empty()) continue;
    if (const auto equals = entry.find('='); equals != std::string_view::npos) {
      const auto target = trim(entry.substr(0, equals), ascii_white_space);
      if (const auto level = parse_log_level(entry.substr(equals + 1)); level && !target.empty()) {
        filter.targets.emplace_back(std::string(target), *level);
      }
    } else if (const auto level = parse_log_level(entry)) {
      filter.default_level = *level;
    } else {
      // A word that is no level is taken as a target with everything enabled, so "net" means the
      // same as "net=trace".
      filter.targets.emplace_back(std::string(entry), spdlog::level::trace);
    }
  }
  return filter;
}

LogStyle parse_log_style(std::string_view text) {
  if (text == "always") return LogStyle::Always;
  if (text == "never") return LogStyle::Never;
  return LogStyle::Auto;
}

}  // namespace quillmere::utils
