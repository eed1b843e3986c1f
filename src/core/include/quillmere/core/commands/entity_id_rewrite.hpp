#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

// Rewriting the entity references inside a component JSON from one numbering into another (local entities,
// wire ids, the new entities of a paste). A reference is a JSON number holding a non-negative integer in
// integer form; text, negative and fractional numbers (5.0 included), null, booleans and objects are never
// references and never change.
//
// A field path is one or more member names joined by "." ("entity", "start.target"): every name but the
// last must select an object, the last selects the reference member, which holds either one reference or
// an array whose reference elements are rewritten one by one (nested arrays are not entered). A path that
// does not fit the value changes nothing.
namespace quillmere::core {

// Maps one 64-bit reference to its new value.
using EntityIdMapping = std::function<std::uint64_t(std::uint64_t)>;

// Rewrites in place the references at `path` of `value`, each through `mapping`, in element order.
void rewrite_json_entity_ids(nlohmann::json& value, std::string_view path, const EntityIdMapping& mapping);

}  // namespace quillmere::core
