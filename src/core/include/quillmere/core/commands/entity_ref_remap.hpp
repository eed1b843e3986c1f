#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Entity references inside component JSON, between their two forms: local entity values inside the world,
// wire ids in commands and CRDT operations exchanged with the service. Which members hold references is
// declared per component type by its factory (ComponentFactory::entity_ref_fields) and found through the
// registry by the component's "type"; the walk of one path is that of entity_id_rewrite.hpp. Nothing here
// fails: input that does not fit is passed over unchanged.
namespace quillmere::core {

class ComponentRegistry;
struct WorldContext;

// Wire to local, in place, at one path: every reference becomes the local entity of its wire id, an
// unmapped one (of any size, also below 2^32) a new placeholder entity mapped both ways, so every reference
// to one wire id ends at the same entity.
void remap_entity_ref_to_local(nlohmann::json& value, std::string_view path, WorldContext& world);

// Local to wire, in place, at one path: a reference below 2^32 stays; any other is read as a local entity
// and becomes its recorded wire id, or stays when it has none. Spawns and maps nothing.
void remap_entity_ref_to_wire(nlohmann::json& value, std::string_view path, const WorldContext& world);

// A copy of the component with its references turned from wire ids into local entities, path after path in
// the order the factory declares them. A component that is not an object with a text "type", or whose type
// has no factory or no paths, comes back as an unchanged copy.
nlohmann::json remap_component_entities(const ComponentRegistry& registry, const nlohmann::json& component,
                                        WorldContext& world);
// The same operation under the name the command-application code uses.
nlohmann::json localize_component_entity_refs(const ComponentRegistry& registry, const nlohmann::json& component,
                                              WorldContext& world);

// The "type" texts of the components, in list order; a component that is not an object with a text "type"
// contributes nothing.
std::vector<std::string> component_type_names(std::span<const nlohmann::json> components);

// Component values built for entities of a CRDT batch, by (wire id, component type name).
using PendingComponents = std::map<std::pair<std::uint64_t, std::string>, nlohmann::json>;

// For each name in order, the value taken out of `pending` under (wire_id, name); names without an entry
// contribute nothing, and entries under other pairs stay.
std::vector<nlohmann::json> take_pending_components(std::vector<std::string> names, PendingComponents& pending,
                                                    std::uint64_t wire_id);

}  // namespace quillmere::core
