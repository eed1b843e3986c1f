#pragma once

// The path walk of entity-reference rewriting (see entity_id_rewrite.hpp), kept out of the public headers so
// that only the files that rewrite references instantiate it; `convert` is any callable uint64 -> uint64.

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_id_rewrite.hpp"
#include "quillmere/core/components/json_values.hpp"

namespace quillmere::core::detail {

template <typename Convert>
void rewrite_entity_refs_at(nlohmann::json& value, std::string_view path, Convert&& convert) {
  nlohmann::json* current = &value;
  for (;;) {
    if (!current->is_object()) return;
    const auto dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    const auto member = current->find(name);
    if (member == current->end()) return;
    if (dot == std::string_view::npos) {
      current = &*member;
      break;
    }
    current = &*member;
    path.remove_prefix(dot + 1);
  }
  const auto rewrite = [&](nlohmann::json& element) {
    if (const auto reference = json_non_negative_integer(element)) element = std::uint64_t{convert(*reference)};
  };
  if (current->is_array()) {
    for (auto& element : *current) rewrite(element);
  } else {
    rewrite(*current);
  }
}

}  // namespace quillmere::core::detail
