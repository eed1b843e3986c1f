/*
 * Turns query strings, Unix times and JSON from outside into values the service can use, leaving
 * percent-decoding and JSON parsing to the shared libraries.
 */
#include "support/text.hpp"

#include <ctime>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"

namespace kavelo::local_service {

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const auto end = query.find('&');
    const auto piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    auto name = percent_decode(piece.substr(0, equals), true);
    // A piece without '=' is a name with an empty value; only the first '=' separates, so "a=b=c"
    // gives "b=c".
    auto value = percent_decode(equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1), true);
    if (name && value) pairs.emplace_back(std::move(*name), std::move(*value));
  }
  return pairs;
}

std::string utc_timestamp(std::uint64_t unix_ms) {
  // Rounds down to the second: 1,999 ms becomes 1 s.
  const auto seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm parts{};
  // The variant that fills the caller's buffer, so threads share no static result.
  gmtime_r(&seconds, &parts);
  char text[32];
  const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, size);
}

std::optional<nlohmann::json> parse_outside_json(std::string_view text) {
  auto value = quillmere::core::json_decode::parse_outside_json(text, max_json_depth);
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace kavelo::local_service
