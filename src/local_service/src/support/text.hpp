#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <quillmere/utils/text.hpp>

namespace kavelo::local_service {

using quillmere::utils::ascii_lower;
using quillmere::utils::percent_decode;
using quillmere::utils::percent_encode;

// "a=1&b=x%20y" as decoded (name, value) pairs in order; a malformed piece is dropped.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

// "2024-03-01T10:00:00Z": the UTC time of a Unix time in milliseconds, to the second.
std::string utc_timestamp(std::uint64_t unix_ms);

// Parses outside JSON: nothing when it is not JSON or nests too deeply.
std::optional<nlohmann::json> parse_outside_json(std::string_view text);

// Nesting allowed in bodies and realtime messages: board commands nest a few levels, never hundreds.
inline constexpr std::size_t max_json_depth = 128;

}  // namespace kavelo::local_service
