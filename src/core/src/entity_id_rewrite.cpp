/*
 * Rewrites entity references inside a JSON value in place; both functions use the same walk and
 * differ in the mapping they give it.
 */
#include "quillmere/core/entity_id_rewrite.hpp"

#include "entity_id_rewrite_walk.hpp"

namespace quillmere::core {

void rewrite_json_entity_ids(nlohmann::json& value, std::string_view path, const EntityIdMapping& mapping) {
  detail::rewrite_entity_refs_at(value, path, mapping);
}

void remap_pasted_entity_ids(nlohmann::json& value, std::string_view path,
                             const std::unordered_map<std::uint64_t, Entity>& pasted) {
  detail::rewrite_entity_refs_at(value, path, [&](std::uint64_t reference) {
    const auto found = pasted.find(reference);
    // A reference that is not in pasted maps to itself and so stays unchanged.
    return found == pasted.end() ? reference : found->second.to_bits();
  });
}

}  // namespace quillmere::core
