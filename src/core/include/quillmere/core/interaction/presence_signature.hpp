#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillmere::core {

// A short text summarising one other user's presence entry: key, mode ("cursor" unless "mode" is a string) and
// whether "transforms", "handle_edit" and "overlays" are present, e.g. "u7:cursor:tfalse:hfalse:otrue".
std::string presence_signature(std::string_view key, const nlohmann::json& presence);

// The signature of the entry the iterator stands on, advancing it; none once the entries are exhausted.
// Works over any map from user key to presence object.
template <typename Iterator>
std::optional<std::string> next_remote_presence_state(Iterator& it, const Iterator& end) {
  if (it == end) return std::nullopt;
  const auto& [key, presence] = *it;
  ++it;
  return presence_signature(key, presence);
}

// All signatures sorted in byte order and joined with "|": the text the application compares from one frame
// to the next to see that presence changed.
std::string joined_presence_signatures(std::vector<std::string> signatures);

}  // namespace quillmere::core
