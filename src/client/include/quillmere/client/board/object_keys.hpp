#pragma once

#include <map>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quillmere::client {

// Adds every non-empty string whose member name, without "_" and lower-cased (full Unicode), contains
// "objectkey" (object_key, posterObjectKey, OBJECT_KEY, ...), anywhere in the value.
void collect_object_keys(const nlohmann::json& value, std::set<std::string>& keys);

// Next to every string member whose name contains "object_key" and whose value the map knows, stores the
// URL under the name with "object_key" replaced by "url" (object_key -> url, poster_object_key ->
// poster_url), anywhere in the value. Camel-case names get no URL.
void resolve_object_urls(nlohmann::json& value, const std::map<std::string, std::string>& urls);

}  // namespace quillmere::client
