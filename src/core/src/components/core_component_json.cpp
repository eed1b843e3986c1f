/*
 * Converts entity components between their in-memory structs and JSON in two forms: an nlohmann
 * tree and plain text. The readers for transforms and bounding boxes never refuse a tree and put a
 * default where a member is unusable, while those for entity type, parent and group data return an
 * error message instead. The text readers take the same component without building a tree and
 * return nothing when they can't, and the text writers append to a ComponentTextOut in the key
 * order the tree would have. The read-back functions give the value that writing and reading again
 * would leave, with no JSON built. No state is kept between calls.
 */
#include "quillmere/core/components/core_component_json.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_relations.hpp"
#include "quillmere/core/components/component_text.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/json/text_members.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;

// A member read as a pair; missing, malformed and non-finite all count as absent.
std::optional<Vec2> pair_member(const json& component, std::string_view key) {
  const json* member = json_member(component, key);
  return member == nullptr ? std::nullopt : f32_pair_from_json(*member);
}

// Built member by member: an initializer list would build each member as a two-element array first, which
// costs as much as the rest of a small component's snapshot.
json typed_object(std::string_view key) {
  json object(json::value_t::object);
  object.get_ref<json::object_t&>().emplace("type", key);
  return object;
}

}  // namespace

// Each member falls back on its own, so a bad scale doesn't disturb a good position. The defaults
// are the identity: position (0, 0), rotation 0, scale (1, 1). `extra` isn't looked up in the JSON
// and comes out as 0.
Transform transform_from_json(const json& component) {
  Transform transform;
  transform.position = pair_member(component, "position").value_or(Vec2{0.0f, 0.0f});
  const json* rotation = json_member(component, "rotation");
  transform.rotation = rotation == nullptr ? 0.0f : finite_f32_from_json(*rotation).value_or(0.0f);
  transform.scale = pair_member(component, "scale").value_or(Vec2{1.0f, 1.0f});
  transform.extra = 0.0f;
  return transform;
}

namespace {

// A pair as written and read again: f32_pair_to_json writes a non-finite number as null, which reads as
// no pair.
Vec2 pair_read_back(Vec2 pair, Vec2 fallback) {
  // One bad coordinate discards both: (5, NaN) with the fallback (0, 0) gives (0, 0), not (5, 0).
  return std::isfinite(pair.x) && std::isfinite(pair.y) ? pair : fallback;
}

// f32_pair_from_json of an array's text: exactly two numbers, each finite once narrowed.
std::optional<Vec2> pair_from_text(const json_text::TextValue& value) {
  if (value.kind != json_text::ValueKind::array) return std::nullopt;
  std::optional<float> items[2];
  std::size_t count = 0;
  const bool read = json_text::for_each_element(value.text, [&](const json_text::TextValue& element) {
    // A third element settles the matter, so the walk stops here; the count is then 3 and the
    // check below refuses the pair.
    if (++count > 2) return false;
    // An element that is no number leaves its slot empty and the walk goes on; the empty slot
    // refuses the pair afterwards.
    if (element.kind != json_text::ValueKind::number) return true;
    const float narrowed = utils::narrow_to_f32(element.number);
    if (std::isfinite(narrowed)) items[count - 1] = narrowed;
    return true;
  });
  if (!read || count != 2 || !items[0] || !items[1]) return std::nullopt;
  return Vec2{*items[0], *items[1]};
}

}  // namespace

// Must stay in step with transform_to_json and transform_from_json: a default changed there has to
// change here too. `extra` isn't written to JSON, so whatever it held is lost and reads back as 0.
Transform transform_read_back(const Transform& transform) {
  Transform read;
  read.position = pair_read_back(transform.position, Vec2{0.0f, 0.0f});
  read.rotation = std::isfinite(transform.rotation) ? transform.rotation : 0.0f;
  read.scale = pair_read_back(transform.scale, Vec2{1.0f, 1.0f});
  read.extra = 0.0f;
  return read;
}

// Applies one member with the same defaults as transform_from_json: a malformed value resets the
// field to its default and doesn't keep the earlier one. False is returned for "type" alone; a
// name not handled here changes nothing and still returns true.
bool set_transform_field(Transform& transform, std::string_view field, const json& member) {
  if (field == "position") {
    transform.position = f32_pair_from_json(member).value_or(Vec2{0.0f, 0.0f});
  } else if (field == "rotation") {
    transform.rotation = finite_f32_from_json(member).value_or(0.0f);
  } else if (field == "scale") {
    transform.scale = f32_pair_from_json(member).value_or(Vec2{1.0f, 1.0f});
  } else if (field == "type") {
    return false;
  }
  return true;
}

// Returns nothing only when the walk over the members fails. A member of the wrong kind isn't a
// failure and takes its default, as in transform_from_json.
std::optional<Transform> transform_from_text(std::string_view component) {
  // A key written twice takes its later value, as in the tree.
  Transform transform;
  // The defaults go in before the walk because only the keys met in the text assign anything; an
  // absent key keeps what is set here.
  transform.position = {0.0f, 0.0f};
  transform.rotation = 0.0f;
  transform.scale = {1.0f, 1.0f};
  transform.extra = 0.0f;
  const bool read = json_text::for_each_member(component, [&](const json_text::TextMember& member) {
    if (member.key == "position") {
      // The default is assigned even when the pair is malformed, so that a later bad value
      // replaces an earlier good one: [1, 2] followed by "x" under the same key ends as (0, 0).
      transform.position = pair_from_text(member.value).value_or(Vec2{0.0f, 0.0f});
    } else if (member.key == "scale") {
      transform.scale = pair_from_text(member.value).value_or(Vec2{1.0f, 1.0f});
    } else if (member.key == "rotation") {
      const float narrowed =
          member.value.kind == json_text::ValueKind::number ? utils::narrow_to_f32(member.value.number) : 0.0f;
      transform.rotation = std::isfinite(narrowed) ? narrowed : 0.0f;
    }
    return true;
  });
  // Members read before the fault were already stored, so the half-filled transform is dropped as
  // a whole.
  if (!read) return std::nullopt;
  return transform;
}

// `extra` is left out. The insertion order here doesn't show in the output, since the JSON object
// sorts its keys; transform_to_text has to write that sorted order by hand.
json transform_to_json(const Transform& transform) {
  json object = typed_object(Transform::registry_key);
  object["position"] = f32_pair_to_json(transform.position);
  object["rotation"] = f32_to_json(transform.rotation);
  object["scale"] = f32_pair_to_json(transform.scale);
  return object;
}

namespace {

// Falls back for a single coordinate, where pair_member gives up the whole pair.
float placement_number_at(const json& array, std::size_t index, float fallback) {
  return index < array.size() ? finite_f32_from_json(array[index]).value_or(fallback) : fallback;
}

}  // namespace

// More lenient than transform_from_json: a position of [5] gives (5, 0) here but (0, 0) there.
// When "position" is found as an array, even an empty one, "x" and "y" are not consulted.
Transform element_placement_from_json(const json& component) {
  Transform placement;
  if (const json* position = json_fields::array_member(component, "position")) {
    placement.position = {placement_number_at(*position, 0, 0.0f), placement_number_at(*position, 1, 0.0f)};
  } else {
    placement.position = {json_fields::finite_f32_or(component, "x", 0.0f),
                          json_fields::finite_f32_or(component, "y", 0.0f)};
  }
  placement.rotation = json_fields::finite_f32_or(component, "rotation", 0.0f);
  // Without a scale array the placement keeps the scale a new Transform starts with.
  if (const json* scale = json_fields::array_member(component, "scale")) {
    placement.scale = {placement_number_at(*scale, 0, 1.0f), placement_number_at(*scale, 1, 1.0f)};
  }
  return placement;
}

// Keeps the low 32 bits of the integer, read as signed: 4294967297 (2^32 + 1) gives 1, 2147483648
// gives -2147483648 and -1 stays -1. An absent value, a floating point number such as 3.0, or an
// integer above the signed 64-bit maximum gives 0.
std::int32_t element_z_index_from_json(const json& component) {
  if (!component.is_object()) return 0;
  const auto value = component.find("zIndex");
  if (value == component.end() || !value->is_number_integer()) return 0;
  std::uint64_t bits = 0;
  // is_number_integer holds for both signed and unsigned storage, so the unsigned case is
  // separated first; read as signed, a value past the 64-bit maximum would turn negative and slip
  // by the range check.
  if (value->is_number_unsigned()) {
    bits = value->get<std::uint64_t>();
    if (bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
  } else {
    bits = static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// Writes only what differs from the defaults, so an untouched element gains no keys. A key already
// in `out` isn't removed when its value is back at the default. A scale is written as a full pair
// even if one axis alone differs from 1.
void write_turn_scale_and_stacking(json& out, const Transform& transform, std::int32_t z_index) {
  if (transform.rotation != 0.0f) out["rotation"] = f32_to_json(transform.rotation);
  if (transform.scale.x != 1.0f || transform.scale.y != 1.0f) out["scale"] = f32_pair_to_json(transform.scale);
  if (z_index != 0) out["zIndex"] = z_index;
}

BoundingBox bounding_box_from_json(const json& component) {
  const bool has_min = json_member(component, "min") != nullptr;
  const bool has_max = json_member(component, "max") != nullptr;
  // Two corners win over "size" as soon as both are present, even if malformed; a malformed corner
  // then becomes a default Vec2. With only one corner present, that corner is ignored and "size"
  // decides.
  if (has_min && has_max) {
    return BoundingBox{pair_member(component, "min").value_or(Vec2{}), pair_member(component, "max").value_or(Vec2{})};
  }
  if (json_member(component, "size") != nullptr) {
    const auto size = pair_member(component, "size");
    if (!size) return BoundingBox{};
    // The size is centred on the origin: [10, 4] gives min (-5, -2) and max (5, 2).
    return BoundingBox{Vec2{-size->x / 2.0f, -size->y / 2.0f}, Vec2{size->x / 2.0f, size->y / 2.0f}};
  }
  return BoundingBox{};
}

BoundingBox bounding_box_read_back(const BoundingBox& bounds) {
  return BoundingBox{pair_read_back(bounds.min, Vec2{}), pair_read_back(bounds.max, Vec2{})};
}

bool set_bounding_box_field(BoundingBox& bounds, std::string_view field, const json& member) {
  if (field == "min") {
    bounds.min = f32_pair_from_json(member).value_or(Vec2{});
  } else if (field == "max") {
    bounds.max = f32_pair_from_json(member).value_or(Vec2{});
  } else if (field == "type") {
    return false;
  }
  return true;
}

// Writes corners and no "size", so a box that was read from a size comes back out as min and max.
json bounding_box_to_json(const BoundingBox& bounds) {
  json object = typed_object(BoundingBox::registry_key);
  object["max"] = f32_pair_to_json(bounds.max);
  object["min"] = f32_pair_to_json(bounds.min);
  return object;
}

std::expected<EntityType, std::string> entity_type_from_json(const json& component) {
  const json* name = json_member(component, "entity_type");
  if (name == nullptr || !name->is_string()) return std::unexpected("Missing entity_type");
  return EntityType{name->get<std::string>()};
}

// Nothing is returned alike for broken text, a missing name and a name that isn't a string;
// entity_type_from_json is the one that gives a message.
std::optional<EntityType> entity_type_from_text(std::string_view component) {
  std::optional<std::string> name;
  // Overwritten at each "entity_type" met, not accumulated: 5 followed by "a" is accepted as "a",
  // while "a" followed by 5 is refused although a name was stored.
  bool refused = false;
  const bool read = json_text::for_each_member(component, [&](const json_text::TextMember& member) {
    if (member.key != "entity_type") return true;
    // The later of two names counts, as in the tree; one that is no text is the tree's refusal.
    refused = member.value.kind != json_text::ValueKind::string;
    if (!refused) name = std::string(member.value.text);
    return true;
  });
  if (!read || refused || !name) return std::nullopt;
  return EntityType{std::move(*name)};
}

json entity_type_to_json(const EntityType& entity_type) {
  json object = typed_object(EntityType::registry_key);
  object["entity_type"] = entity_type.name;
  return object;
}

// An absent entity and one that can't be read give the same message.
std::expected<Parent, std::string> parent_from_json(const json& component) {
  const json* member = json_member(component, "entity");
  const auto entity = member == nullptr ? std::nullopt : entity_from_json(*member);
  if (!entity) return std::unexpected("Missing 'entity' field");
  return Parent{*entity};
}

json parent_to_json(const Parent& parent) {
  json object = typed_object(Parent::registry_key);
  object["entity"] = parent.entity.to_bits();
  return object;
}

std::expected<GroupMember, std::string> group_member_from_json(const json& component) {
  const json* member = json_member(component, "group");
  const auto group = member == nullptr ? std::nullopt : entity_from_json(*member);
  if (!group) return std::unexpected("Missing 'group' field");
  return GroupMember{*group};
}

json group_member_to_json(const GroupMember& member) {
  json object = typed_object(GroupMember::registry_key);
  object["group"] = member.group.to_bits();
  return object;
}

// An empty array is accepted and isn't the same as a missing one, which is an error.
std::expected<GroupMembers, std::string> group_members_from_json(const json& component) {
  const json* members = json_member(component, "members");
  if (members == nullptr || !members->is_array()) return std::unexpected("Missing 'members' field");
  return GroupMembers{member_ids_from_json(*members)};
}

json group_members_to_json(const GroupMembers& members) {
  json::array_t ids;
  ids.reserve(members.members.size());
  for (const Entity member : members.members) ids.emplace_back(member.to_bits());
  json object = typed_object(GroupMembers::registry_key);
  object["members"] = std::move(ids);
  return object;
}

json marker_to_json(std::string_view key) { return typed_object(key); }

// Members in key order, as the JSON object keeps them; "type" comes last in every one of these.
namespace {
// Also closes the object, so the caller must already have written the opening brace and a comma
// after any earlier member, and must write nothing more to the object.
void type_member(std::string_view key, ComponentTextOut& out) {
  out.key("type");
  out.string(key);
  out.raw("}");
}
}  // namespace

// The order is fixed by the sort of the keys: position, rotation, scale, type. A new member has to
// be inserted at its sorted place, or this text and the dumped tree would differ.
void transform_to_text(const Transform& transform, ComponentTextOut& out) {
  out.raw("{");
  out.key("position");
  out.f32_pair(transform.position);
  out.raw(",");
  out.key("rotation");
  out.f32(transform.rotation);
  out.raw(",");
  out.key("scale");
  out.f32_pair(transform.scale);
  out.raw(",");
  type_member(Transform::registry_key, out);
}

// "max" precedes "min" because the keys are sorted, not by the order of the struct.
void bounding_box_to_text(const BoundingBox& bounds, ComponentTextOut& out) {
  out.raw("{");
  out.key("max");
  out.f32_pair(bounds.max);
  out.raw(",");
  out.key("min");
  out.f32_pair(bounds.min);
  out.raw(",");
  type_member(BoundingBox::registry_key, out);
}

void entity_type_to_text(const EntityType& entity_type, ComponentTextOut& out) {
  out.raw("{");
  out.key("entity_type");
  out.string(entity_type.name);
  out.raw(",");
  type_member(EntityType::registry_key, out);
}

void parent_to_text(const Parent& parent, ComponentTextOut& out) {
  out.raw("{");
  out.key("entity");
  out.number(parent.entity.to_bits());
  out.raw(",");
  type_member(Parent::registry_key, out);
}

void group_member_to_text(const GroupMember& member, ComponentTextOut& out) {
  out.raw("{");
  out.key("group");
  out.number(member.group.to_bits());
  out.raw(",");
  type_member(GroupMember::registry_key, out);
}

void group_members_to_text(const GroupMembers& members, ComponentTextOut& out) {
  out.raw("{");
  out.key("members");
  out.raw("[");
  for (std::size_t i = 0; i < members.members.size(); ++i) {
    // The comma goes before all elements but the first, so an empty list gives [] and a list of
    // two gives [a,b] with no trailing comma.
    if (i > 0) out.raw(",");
    out.number(members.members[i].to_bits());
  }
  out.raw("],");
  type_member(GroupMembers::registry_key, out);
}

// No comma is written because "type" is the only member.
void marker_to_text(std::string_view key, ComponentTextOut& out) {
  out.raw("{");
  type_member(key, out);
}

}  // namespace quillmere::core
