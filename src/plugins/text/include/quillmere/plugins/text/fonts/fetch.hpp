#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::plugins::text {

using Bytes = std::vector<std::uint8_t>;

// Fetches the bytes of an asset URL (relative ones are resolved against the asset base by the fetcher).
// A failure is the fetcher's own text, which the loaders hand on unchanged.
using FetchBytes = std::function<std::expected<Bytes, std::string>(const std::string& url)>;

// Fetches a text asset: the bytes must be valid UTF-8, else "UTF-8 decode error: " and the fault.
std::expected<std::string, std::string> fetch_text(const FetchBytes& fetch, const std::string& url);

// Describes the first invalid UTF-8 sequence of the bytes, or gives none when they are all valid.
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace quillmere::plugins::text
