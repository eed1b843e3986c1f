/*
 * Condenses presence data into short strings, one per key and one for a whole group, so that two
 * states can be compared as text.
 */
#include "quillmere/core/interaction/presence_signature.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quillmere::core {

std::string presence_signature(std::string_view key, const nlohmann::json& presence) {
  std::string_view mode = "cursor";
  const bool is_object = presence.is_object();
  if (is_object) {
    const auto found = presence.find("mode");
    if (found != presence.end() && found->is_string()) mode = found->get_ref<const std::string&>();
  }
  const auto has = [&](const char* member) { return is_object && presence.contains(member); };
  // Members count by being there, even when null: key "a" with only "overlays" gives
  // a:cursor:tfalse:hfalse:otrue.
  return fmt::format("{}:{}:t{}:h{}:o{}", key, mode, has("transforms"), has("handle_edit"), has("overlays"));
}

std::string joined_presence_signatures(std::vector<std::string> signatures) {
  // Sorted, so the order in which signatures arrive does not matter.
  std::sort(signatures.begin(), signatures.end());
  return fmt::format("{}", fmt::join(signatures, "|"));
}

}  // namespace quillmere::core
