#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_error.hpp"
#include "quillmere/core/components/component_text.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

class ComponentFieldRun;
struct WorldContext;

using ComponentResult = std::expected<void, ComponentError>;

// Where a component goes when the components of one entity are created together, lower ranks first, and
// where its entity goes among the entities of a board snapshot. Most components read nothing of their
// entity's other components when they are created and take the plain ranks.
struct LoadRank {
  static constexpr int plain = 10;
  // In a spawn of a board snapshot, whose components of equal rank keep the order they were written in.
  int snapshot = plain;
  // In a spawn gathered from received CRDT operations, which arrive in no order of their own: components of
  // equal rank go by registry key. The two paths keep the ranks they were proven with: a snapshot is
  // written by serialize_entity in its kind's order, which the received path has no list to follow.
  int received = plain;
  // The entity's place among the snapshot's spawns, the highest of its components' answers: 0 for a
  // free-standing element, 1 for one that binds others (a connector after the elements it binds), 2 for a
  // child (after every entity without a parent).
  int entity = 0;
};

// The codec and the hooks of one component type, registered with the ComponentRegistry under its registry
// key. Everywhere outside the world (commands, CRDT operations, snapshots, the clipboard) a component travels
// as a JSON object whose "type" is that key; the factory turns it into the typed component on an entity and
// back. A factory holds no state: one object per component type, owned by the registry, used on the board
// engine's thread only.
//
// A plug-in implements at least name, create, remove and replace; everything else has a working default.
// Most plug-in factories derive from TypedComponentFactory (typed_component_factory.hpp), which builds
// create, remove, replace, serialize and snapshot from a parse and a write function of one component type,
// and keeps the existing component when a replacement cannot be built.
class ComponentFactory {
 public:
  virtual ~ComponentFactory() = default;

  // 1. The registry key ("transform", "group.members"); a constant text owned by the factory.
  virtual std::string_view name() const = 0;

  // 2. Builds the typed component from the JSON object and inserts it on the entity, overwriting a
  // component of the type that is there. A failure leaves the world as it was.
  virtual ComponentResult create(WorldContext& world, Entity entity, const nlohmann::json& component) const = 0;

  // 3. Removes the component from the entity.
  virtual ComponentResult remove(WorldContext& world, Entity entity) const = 0;

  // 4. The "set_component" path: the component becomes the one the JSON describes. When the new value cannot
  // be built, the existing component stays exactly as it was and the error is returned.
  virtual ComponentResult replace(WorldContext& world, Entity entity, const nlohmann::json& component) const = 0;

  // 5. The component's JSON object, or none when the entity lacks it or the type is not written for it.
  virtual std::optional<nlohmann::json> serialize(const WorldContext& world, Entity entity) const;

  // 6. The JSON used when whole entities or changed components are captured. Default: none.
  virtual std::optional<nlohmann::json> snapshot(const WorldContext& world, Entity entity) const;

  // 7. Moves a component JSON by a paste offset. Default: numeric "x" += dx, "y" += dy, and the first two
  // numeric elements of a "position" array of two or more, each sum taken in 32-bit floats.
  virtual void offset_position(nlohmann::json& component, float dx, float dy) const;

  // 8. Whether offset_position applies to this component when its element (all of whose component JSONs are
  // given) is placed at an offset. Default: yes.
  virtual bool accepts_offset(const nlohmann::json& component, std::span<const nlohmann::json> element_components) const;

  // 9. Runs after a world command touched a component of this type on the entity. Default: nothing.
  virtual void after_command(WorldContext& world, Entity entity) const;

  // 10. Runs on a container when one of its child entities changed. Default: nothing.
  virtual void child_changed(WorldContext& world, Entity container, Entity child) const;

  // 11. The container entity that owns the entity. Default: none.
  virtual std::optional<Entity> container_of(const WorldContext& world, Entity entity) const;

  // 12. The container's component JSON that replaces a pending change of the child. Default: none.
  virtual std::optional<nlohmann::json> redirect_child_change(const WorldContext& world, Entity container,
                                                              Entity child) const;

  // 13. Entities that depend on the entity through this component type (despawned with it). Default: none.
  virtual std::vector<Entity> dependent_entities(const WorldContext& world, Entity entity) const;

  // 14. The element kind (an EntityType name) this factory declares. Default: none.
  virtual std::optional<std::string_view> element_kind() const;

  // 15. The registry keys of all components an element of the declared kind carries, in serialisation
  // order; constant texts owned by the factory. Default: none.
  virtual std::optional<std::span<const std::string_view>> kind_component_types() const;

  // 16. Whether the board host keeps the entity when it collects entities of this factory's kind.
  // Default: yes.
  virtual bool include_entity(const WorldContext& world, Entity entity) const;

  // 17. Dotted member paths of this component's JSON whose values are entity identifiers ("entity",
  // "start.target"); constant texts owned by the factory. Default: none.
  virtual std::span<const std::string_view> entity_ref_fields() const;

  // 18. Writes the text `serialize` would give, dumped, without building the JSON value: for copies of many
  // elements. Default: not supported (the caller dumps `serialize`).
  virtual ComponentTextResult write_text(const WorldContext& world, Entity entity, ComponentTextOut& out) const;

  // 19. Whether the whole component is left out of pasted or newly created elements when one of its
  // entity_ref_fields names an entity that is not among them (a label whose text element stayed behind),
  // instead of that reference alone being dropped. Default: no.
  virtual bool drops_with_unresolved_reference() const;

  // 20. Whether a property change of an entity that this component's holder contains (a stack's note, a
  // frame's title) is recorded as an edit of the holder, so that its history step captures the holder's
  // components. Default: no.
  virtual bool records_contents_edits() const;

  // 21. Whether CRDT operations carry this component's JSON whole, as one SetOpaque, instead of field by
  // field: content that is only meaningful as a unit (rich text, geometry, strokes). Default: no.
  virtual bool synced_whole() const;

  // 22. Makes room in the world for `count` components of this type about to be created (a board's initial
  // content), so that the storages they go into are sized once instead of relocating their values as they
  // grow. Default: nothing.
  virtual void reserve_storage(WorldContext& world, std::size_t count) const;

  // 23. A run of received field writes on the entity's component held as its typed value
  // (component_field_run.hpp), starting from the value replace would read from the component's snapshot;
  // none when the component is not there, its snapshot would be none, or the factory reads fields only
  // through the JSON. Default: none.
  virtual std::unique_ptr<ComponentFieldRun> begin_field_run(const WorldContext& world, Entity entity) const;

  // 24. Creates the component from its JSON text (a board's initial content read from its text) without
  // building its tree, for the texts this factory reads directly; none leaves the text to `create` through
  // its tree. A factory answers only with what `create` of the text's tree gives, and leaves every other
  // text (refused ones included, so that the messages stay create's) to the tree. Default: none.
  virtual std::optional<ComponentResult> create_from_text(WorldContext& world, Entity entity,
                                                          std::string_view component) const;

  // 25. The registry keys of the components whose values this component's JSON carries whole (a connector's
  // object carries its geometry and polyline), so that a snapshot of an element whose kind this factory
  // is named after takes this one in their place; constant texts owned by the factory. Default: none.
  virtual std::span<const std::string_view> carried_components() const;

  // 26. Whether spawning an entity that carries this component is kept out of the undo history: the entity
  // is the engine's own (the board's background, added again on every load), which no user's undo may take
  // away. Default: no.
  virtual bool spawn_outside_history() const;

  // 27. Where this component goes in a spawn (LoadRank), asked once per component type of a load, not per
  // component. Default: the plain ranks.
  virtual LoadRank load_rank() const;

  // 28. The registry keys of components of the same entity that a board snapshot leaves out of the spawn when
  // this one is there, since the world derives them from this one (a connector rebuilds its own geometry)
  // and creating them would only be overwritten; constant texts owned by the factory. Default: none.
  virtual std::span<const std::string_view> superseded_on_load() const;

  // 29. Whether the component describes its element's place and structure (its transform, its parent, a
  // layout's settings) rather than its content, so that a paste never stamps its stacking value on it.
  // Default: no.
  virtual bool describes_structure() const;

  // 30. The components of the entity every board shows behind its elements (the background grid), this one
  // among them, which the engine puts in front of a board's content when no spawn of it carries this
  // component. Default: none: the component is no board background.
  virtual std::vector<nlohmann::json> board_background() const;
};

}  // namespace quillmere::core
