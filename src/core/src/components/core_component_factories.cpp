/*
 * Builds the factories for the core components. Each class fits one component type to
 * TypedComponentFactory: parse and parse_text read it, write and write_value_text produce it as
 * JSON or directly as text, and field_base with set_field serve changes to single fields. The JSON
 * and text writers of a factory have to agree on when a component is left out. Markers carry no
 * data and share one template. ComponentRegistry::with_core_factories registers the resulting list
 * in order.
 */
#include "quillmere/core/components/core_component_factories.hpp"

#include <array>

#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/typed_component_factory.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;

// A world error prefixed with the factory's own words ("Failed to insert group: EntityNotFound(...)").
std::string prefixed(std::string_view prefix, const WorldError& error) { return std::string(prefix) + to_string(error); }

// Reads a transform for any entity but writes it only where keeps_transform_in_json holds. write,
// write_value_text and field_base all ask that same question; if one stopped, the forms would
// disagree on whether the component is there.
class TransformFactory final : public TypedComponentFactory<Transform> {
 public:
  std::string_view name() const override { return Transform::registry_key; }
  // The transform exists before the components whose creation reads it.
  LoadRank load_rank() const override { return {.snapshot = 1, .received = 1}; }
  bool describes_structure() const override { return true; }

 protected:
  std::expected<Transform, std::string> parse(const json& component) const override {
    return transform_from_json(component);
  }
  // An empty result carries no reason; parse is the reader that returns an error message.
  std::optional<Transform> parse_text(std::string_view component) const override {
    return transform_from_text(component);
  }
  // Only the kinds that say so keep their transform in their JSON; every other kind derives it from its data.
  std::optional<json> write(const WorldContext& world, Entity entity, const Transform& transform) const override {
    if (!keeps_transform_in_json(world, entity)) return std::nullopt;
    return transform_to_json(transform);
  }
  ComponentTextResult write_value_text(const WorldContext& world, Entity entity, const Transform& transform,
                                       ComponentTextOut& out) const override {
    // absent is the text counterpart of the empty optional that write returns for the same entity.
    if (!keeps_transform_in_json(world, entity)) return ComponentTextResult::absent;
    transform_to_text(transform, out);
    return ComponentTextResult::written;
  }
  std::optional<Transform> field_base(const WorldContext& world, Entity entity, const Transform& stored) const override {
    // A kind that keeps no transform in its JSON offers no base either, so there is nothing for
    // set_field to change.
    if (!keeps_transform_in_json(world, entity)) return std::nullopt;
    return transform_read_back(stored);
  }
  bool set_field(Transform& transform, std::string_view field, const json& member) const override {
    return set_transform_field(transform, field, member);
  }
};

// Unlike a transform, bounds are written for every entity that has them, whatever its kind.
class BoundsFactory final : public TypedComponentFactory<BoundingBox> {
 public:
  std::string_view name() const override { return BoundingBox::registry_key; }
  bool describes_structure() const override { return true; }

 protected:
  std::expected<BoundingBox, std::string> parse(const json& component) const override {
    return bounding_box_from_json(component);
  }
  std::optional<json> write(const WorldContext&, Entity, const BoundingBox& bounds) const override {
    return bounding_box_to_json(bounds);
  }
  ComponentTextResult write_value_text(const WorldContext&, Entity, const BoundingBox& bounds,
                                       ComponentTextOut& out) const override {
    bounding_box_to_text(bounds, out);
    return ComponentTextResult::written;
  }
  // Transform and BoundingBox are the only components here that override field_base and set_field;
  // the others leave single-field changes to the base class.
  std::optional<BoundingBox> field_base(const WorldContext&, Entity, const BoundingBox& stored) const override {
    return bounding_box_read_back(stored);
  }
  bool set_field(BoundingBox& bounds, std::string_view field, const json& member) const override {
    return set_bounding_box_field(bounds, field, member);
  }
};

// The kind of an element is never taken off or swapped: plug-ins, behaviours and kinds are found by it.
class EntityTypeFactory final : public TypedComponentFactory<EntityType> {
 public:
  std::string_view name() const override { return EntityType::registry_key; }
  // The kind comes first: plug-ins, behaviours and the other components' creation are found by it.
  LoadRank load_rank() const override { return {.snapshot = 0, .received = 0}; }
  bool describes_structure() const override { return true; }

  // Refusing here and in replace is what keeps the kind in place:
  // ComponentRegistry::remove_component and replace_component return this error as it is, with the
  // entity untouched.
  ComponentResult remove(WorldContext&, Entity) const override {
    return std::unexpected(ComponentError::parse_error("remove not supported"));
  }
  ComponentResult replace(WorldContext&, Entity, const json&) const override {
    return std::unexpected(ComponentError::parse_error("remove not supported"));
  }

 protected:
  std::expected<EntityType, std::string> parse(const json& component) const override {
    return entity_type_from_json(component);
  }
  // EntityType and Transform are the only components here with a text reader of their own; the
  // others leave parse_text to the base class.
  std::optional<EntityType> parse_text(std::string_view component) const override {
    return entity_type_from_text(component);
  }
  std::optional<json> write(const WorldContext&, Entity, const EntityType& type) const override {
    return entity_type_to_json(type);
  }
  ComponentTextResult write_value_text(const WorldContext&, Entity, const EntityType& type,
                                       ComponentTextOut& out) const override {
    entity_type_to_text(type, out);
    return ComponentTextResult::written;
  }
  std::string insert_failure_message(const WorldError& error) const override {
    return prefixed("Failed to insert entity type: ", error);
  }
};

class ParentFactory final : public TypedComponentFactory<Parent> {
 public:
  std::string_view name() const override { return Parent::registry_key; }
  // A snapshot's child loads after every entity without a parent, its parent last of its components, so
  // that the parent told of it finds the child whole.
  LoadRank load_rank() const override { return {.snapshot = 200, .entity = 2}; }
  bool describes_structure() const override { return true; }
  std::span<const std::string_view> entity_ref_fields() const override { return fields; }

 protected:
  std::expected<Parent, std::string> parse(const json& component) const override { return parent_from_json(component); }
  std::optional<json> write(const WorldContext&, Entity, const Parent& parent) const override {
    return parent_to_json(parent);
  }
  ComponentTextResult write_value_text(const WorldContext&, Entity, const Parent& parent,
                                       ComponentTextOut& out) const override {
    parent_to_text(parent, out);
    return ComponentTextResult::written;
  }
  std::string insert_failure_message(const WorldError& error) const override {
    return prefixed("Failed to insert parent: ", error);
  }

 private:
  // Static, because entity_ref_fields returns a span over this array, and the span has to stay
  // valid after the call. The same holds for the arrays of the two group factories.
  static constexpr std::array<std::string_view, 1> fields = {"entity"};
};

// One direction of the group link, from a member to its group. GroupMembers holds the other
// direction, and neither factory updates the other's component.
class GroupMemberFactory final : public TypedComponentFactory<GroupMember> {
 public:
  std::string_view name() const override { return GroupMember::registry_key; }
  bool describes_structure() const override { return true; }
  std::span<const std::string_view> entity_ref_fields() const override { return fields; }

 protected:
  std::expected<GroupMember, std::string> parse(const json& component) const override {
    return group_member_from_json(component);
  }
  std::optional<json> write(const WorldContext&, Entity, const GroupMember& member) const override {
    return group_member_to_json(member);
  }
  ComponentTextResult write_value_text(const WorldContext&, Entity, const GroupMember& member,
                                       ComponentTextOut& out) const override {
    group_member_to_text(member, out);
    return ComponentTextResult::written;
  }
  std::string insert_failure_message(const WorldError& error) const override {
    return prefixed("Failed to insert group member: ", error);
  }

 private:
  static constexpr std::array<std::string_view, 1> fields = {"group"};
};

// The list is a component of its own, apart from the Group marker, so an entity's JSON carries the
// two as separate entries. members_of_group does not read it: that function scans the GroupMember
// components instead.
class GroupMembersFactory final : public TypedComponentFactory<GroupMembers> {
 public:
  std::string_view name() const override { return GroupMembers::registry_key; }
  bool describes_structure() const override { return true; }
  std::span<const std::string_view> entity_ref_fields() const override { return fields; }

 protected:
  std::expected<GroupMembers, std::string> parse(const json& component) const override {
    return group_members_from_json(component);
  }
  std::optional<json> write(const WorldContext&, Entity, const GroupMembers& members) const override {
    return group_members_to_json(members);
  }
  ComponentTextResult write_value_text(const WorldContext&, Entity, const GroupMembers& members,
                                       ComponentTextOut& out) const override {
    group_members_to_text(members, out);
    return ComponentTextResult::written;
  }
  std::string insert_failure_message(const WorldError& error) const override {
    return prefixed("Failed to insert group members: ", error);
  }

 private:
  static constexpr std::array<std::string_view, 1> fields = {"members"};
};

// What a marker's factory answers beyond its codec: whether it describes structure, and its load rank.
struct MarkerAnswers {
  // Off unless a marker asks for it: Locked, Group and DisableShapeText do, the two layer markers
  // and FixedScreenSize do not.
  bool structure = false;
  // DisableShapeText is the one marker below that sets a rank; the others keep the default.
  LoadRank rank = {};
};

// A marker reads nothing beyond "type". `Written` says whether its JSON is ever produced; `prefix` is put
// before a world error (empty: the error's text alone).
template <typename Marker, bool Written>
class MarkerFactory final : public TypedComponentFactory<Marker> {
 public:
  // Both arguments have defaults, so a marker with no error words and no special answers is made
  // with none.
  explicit MarkerFactory(std::string_view prefix = {}, MarkerAnswers answers = {}) : prefix_(prefix), answers_(answers) {}
  std::string_view name() const override { return Marker::registry_key; }
  bool describes_structure() const override { return answers_.structure; }
  LoadRank load_rank() const override { return answers_.rank; }

 protected:
  // The JSON is not looked at, so this cannot fail, and members besides "type" are dropped without
  // an error.
  std::expected<Marker, std::string> parse(const json&) const override { return Marker{}; }
  std::optional<json> write(const WorldContext&, Entity, const Marker&) const override {
    // Settled at compile time. With Written false this gives an empty optional and
    // write_value_text gives absent, so both forms leave the marker out; changing one branch means
    // changing the other.
    if constexpr (Written) {
      return marker_to_json(Marker::registry_key);
    } else {
      return std::nullopt;
    }
  }
  ComponentTextResult write_value_text(const WorldContext&, Entity, const Marker&, ComponentTextOut& out) const override {
    if constexpr (Written) {
      marker_to_text(Marker::registry_key, out);
      return ComponentTextResult::written;
    } else {
      return ComponentTextResult::absent;
    }
  }
  std::string insert_failure_message(const WorldError& error) const override { return prefixed(prefix_, error); }

 private:
  // A view, not a copy: the text has to outlive the factory. The string literals passed below do.
  std::string_view prefix_;
  MarkerAnswers answers_;
};

}  // namespace

// The order here becomes the registration order, in which the registry visits all factories for a
// parent or for an entity whose kind lists no types. Load order is a separate matter that comes
// from load_rank, which is why EntityType can stand fourth here and still load first. Each key
// should occur once, since a second factory with the same key would replace the first in the
// registry.
std::vector<std::unique_ptr<ComponentFactory>> make_core_component_factories() {
  std::vector<std::unique_ptr<ComponentFactory>> factories;
  factories.push_back(std::make_unique<TransformFactory>());
  factories.push_back(std::make_unique<BoundsFactory>());
  factories.push_back(std::make_unique<MarkerFactory<Locked, true>>("Failed to insert Locked: ", MarkerAnswers{.structure = true}));
  factories.push_back(std::make_unique<EntityTypeFactory>());
  // Layer markers exist only where a plug-in or a local command creates them; they are never written.
  factories.push_back(std::make_unique<MarkerFactory<BackLayer, false>>());
  factories.push_back(std::make_unique<MarkerFactory<OverlayLayer, false>>());
  factories.push_back(std::make_unique<ParentFactory>());
  // Group itself holds no data, so a marker is enough; the links between a group and its members
  // are in the two components registered next.
  factories.push_back(std::make_unique<MarkerFactory<Group, true>>("Failed to insert group: ", MarkerAnswers{.structure = true}));
  factories.push_back(std::make_unique<GroupMembersFactory>());
  factories.push_back(std::make_unique<GroupMemberFactory>());
  // Without a prefix, a failed insert is reported with the world error's text alone.
  factories.push_back(std::make_unique<MarkerFactory<FixedScreenSize, true>>());
  // A received container's spawn creates it where the container's kind lists it: before its layout and shape.
  factories.push_back(std::make_unique<MarkerFactory<DisableShapeText, true>>(
      "Failed to insert DisableShapeText: ", MarkerAnswers{.structure = true, .rank = {.received = 2}}));
  return factories;
}

}  // namespace quillmere::core
