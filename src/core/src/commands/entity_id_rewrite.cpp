/*
 * Applies an id mapping, in place, to the entity references at one dotted path of a JSON value.
 */
#include "quillmere/core/commands/entity_id_rewrite.hpp"

#include "commands/entity_id_rewrite_walk.hpp"

namespace quillmere::core {

void rewrite_json_entity_ids(nlohmann::json& value, std::string_view path, const EntityIdMapping& mapping) {
  detail::rewrite_entity_refs_at(value, path, mapping);
}

}  // namespace quillmere::core
