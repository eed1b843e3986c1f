#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"

// The JSON forms of the core components, both ways, without a world. Readers take the whole component
// object (its "type" is not looked at); writers produce the whole object, "type" included.
namespace quillmere::core {

// "position" [x, y] (default (0, 0)), "rotation" (default 0), "scale" [sx, sy] (default (1, 1)). A member
// that is not a pair of numbers, or whose numbers do not fit a finite float, counts as absent.
Transform transform_from_json(const nlohmann::json& component);
// The same from the component's text; none when the text is no JSON object (the tree decides then).
std::optional<Transform> transform_from_text(std::string_view component);
nlohmann::json transform_to_json(const Transform& transform);
// transform_from_json(transform_to_json(transform)), without the JSON: non-finite members at their
// defaults, `extra` 0.
Transform transform_read_back(const Transform& transform);
// `transform` (as transform_from_json read it from a JSON holding all three members) as that reader reads
// the JSON with member `field` set to `member`: other names change nothing; false for "type".
bool set_transform_field(Transform& transform, std::string_view field, const nlohmann::json& member);
// What an element kind's own JSON writes of its placement only when it is not the default: "rotation"
// when not 0, "scale" [sx, sy] when not (1, 1), "zIndex" when not 0.
void write_turn_scale_and_stacking(nlohmann::json& out, const Transform& transform, std::int32_t z_index);
// The placement such a kind reads from its own JSON: "position" [x, y] when it is an array, else "x" and
// "y"; "rotation"; "scale" [sx, sy] when it is an array. A missing entry, or a number that does not fit a
// finite float, takes its default (0 for position and rotation, 1 for scale).
Transform element_placement_from_json(const nlohmann::json& component);
// "zIndex" as an integer in the signed 64-bit range cut to its low 32 bits; a fraction, an exponent or a
// value beyond that range counts as absent (0).
std::int32_t element_z_index_from_json(const nlohmann::json& component);

// "min" and "max" when both are present (an unreadable one is (0, 0)); else the box of "size" [w, h]
// centred on the origin; else all zero.
BoundingBox bounding_box_from_json(const nlohmann::json& component);
nlohmann::json bounding_box_to_json(const BoundingBox& bounds);
// bounding_box_from_json(bounding_box_to_json(bounds)), without the JSON.
BoundingBox bounding_box_read_back(const BoundingBox& bounds);
// `bounds` (as bounding_box_from_json read it from a JSON holding "min" and "max", which bounding_box_to_json
// always writes) as that reader reads the JSON with member `field` set to `member`: "size" and other names
// change nothing; false for "type".
bool set_bounding_box_field(BoundingBox& bounds, std::string_view field, const nlohmann::json& member);

// "entity_type" must be a string: else "Missing entity_type".
std::expected<EntityType, std::string> entity_type_from_json(const nlohmann::json& component);
// The same from the component's text; none for a text the tree refuses or that is no JSON object.
std::optional<EntityType> entity_type_from_text(std::string_view component);
nlohmann::json entity_type_to_json(const EntityType& entity_type);

// "entity" must be a JSON entity id: else "Missing 'entity' field".
std::expected<Parent, std::string> parent_from_json(const nlohmann::json& component);
nlohmann::json parent_to_json(const Parent& parent);

// "group" must be a JSON entity id: else "Missing 'group' field".
std::expected<GroupMember, std::string> group_member_from_json(const nlohmann::json& component);
nlohmann::json group_member_to_json(const GroupMember& member);

// "members" must be an array (else "Missing 'members' field"); its usable entity ids become the members.
std::expected<GroupMembers, std::string> group_members_from_json(const nlohmann::json& component);
nlohmann::json group_members_to_json(const GroupMembers& members);

// {"type": key}: the JSON of a marker component.
nlohmann::json marker_to_json(std::string_view key);

class ComponentTextOut;

// The writers above as text, character for character their values dumped.
void transform_to_text(const Transform& transform, ComponentTextOut& out);
void bounding_box_to_text(const BoundingBox& bounds, ComponentTextOut& out);
void entity_type_to_text(const EntityType& entity_type, ComponentTextOut& out);
void parent_to_text(const Parent& parent, ComponentTextOut& out);
void group_member_to_text(const GroupMember& member, ComponentTextOut& out);
void group_members_to_text(const GroupMembers& members, ComponentTextOut& out);
void marker_to_text(std::string_view key, ComponentTextOut& out);

}  // namespace quillmere::core
