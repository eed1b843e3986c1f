#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

struct WorldContext;
struct ToolCallContext;
struct UiEvent;
class ComponentRegistry;
class ElementBehaviors;
struct KindTraits;

// A plug-in's view of whether the pointer lies on an entity.
enum class PointerOpinion : std::uint8_t { No = 0, Yes = 1, NoOpinion = 2 };

// The handle mode byte of classify_entities that stands for no answer.
inline constexpr std::uint8_t no_handle_mode = 255;

// A plug-in's reading of an element's kind from its components, for an element whose EntityType is not
// written. The answer of the lowest rank wins, registration order breaking ties: a kind's own component
// ranks 0, a part other kinds embed (a text box) 1, bare geometry 2.
struct KindReading {
  std::string_view kind;  // a constant text of the plug-in
  std::uint8_t rank = 0;
  friend constexpr bool operator==(const KindReading&, const KindReading&) = default;
};

// The reading of `kind` at `rank` when the entity carries the component of the registry key (its codec
// writes one for the entity); none otherwise. What most kind_of answers are made of.
std::optional<KindReading> kind_if_carried(const WorldContext& world, const ComponentRegistry& components, Entity entity,
                                           std::string_view key, std::string_view kind, std::uint8_t rank = 0);

// Where elements placed at a point would go: a container and the index among its items.
struct DropTarget {
  Entity container;
  std::size_t index = 0;
  friend constexpr bool operator==(const DropTarget&, const DropTarget&) = default;
};

// One element kind (shape, connector, sticky note, table, ...): names its kind, claims its entities,
// registers the kind's component factories and behaviours, applies property changes from the application's
// panels and answers the questions the host, the select tool and the application put to every plug-in.
// Implementations carry no data; every operation but `kind` has a default that does nothing or declines.
class ElementPlugin {
 public:
  virtual ~ElementPlugin() = default;

  // 1. The kind name the plug-in is registered under: a constant text of the plug-in.
  virtual std::string_view kind() const = 0;
  // 2. Whether the entity is an element of this kind.
  virtual bool owns(const WorldContext& world, Entity entity) const;
  // 3. The element's properties as the property panel shows them.
  virtual std::optional<nlohmann::json> properties(const WorldContext& world, Entity entity) const;
  // 4. Tags that describe the element for the application's toolbars.
  virtual std::vector<std::string> type_tags(const WorldContext& world, Entity entity) const;
  // 5. Registers the kind's component factories.
  virtual void register_components(ComponentRegistry& components) const;
  // 6. Adds the kind's (matcher, behaviour) pairs, at the end or, for kinds that must win, at the front.
  virtual void register_behaviors(ElementBehaviors& behaviors) const;
  // 7. Applies a property change chosen in the application to the listed entities.
  virtual void apply_property(WorldContext& world, std::span<const Entity> entities,
                              const nlohmann::json& property) const;
  // 8. A drag of the listed entities begins.
  virtual void drag_start(ToolCallContext& context, std::span<const Entity> entities) const;
  // 9. A press on the entity; an answer holds the components of an element the press hands out.
  virtual std::optional<std::vector<nlohmann::json>> pointer_action(ToolCallContext& context, Entity entity,
                                                                    std::string_view user_id,
                                                                    std::string_view user_display_name) const;
  // 10. Whether the context's pointer position lies on the entity.
  virtual PointerOpinion contains_pointer(ToolCallContext& context, Entity entity) const;
  // 11. Adds the plug-in's preview items on each step of a drag.
  virtual void drag_preview(ToolCallContext& context) const;
  // 12. A drag ended without moving.
  virtual void drag_cancel(ToolCallContext& context) const;
  // 13. Commits a drag that moved, in place of the select tool's own commit.
  virtual std::optional<UiEvent> drag_commit(ToolCallContext& context) const;
  // 14. Makes an element about to be created (its component list is rewritten in place) an item of the
  // container at the given order.
  virtual void adopt_components(ToolCallContext& context, std::optional<Entity> entity,
                                std::vector<nlohmann::json>& components, Entity container, std::int64_t order) const;
  // 15. The container under a world point that would receive elements placed there.
  virtual std::optional<DropTarget> drop_target_at(ToolCallContext& context, Vec2 point) const;
  // 16. Whether the entity goes along when the listed entities are dragged.
  virtual bool moves_with(ToolCallContext& context, std::span<const Entity> entities, Entity entity) const;
  // 17. Whether one of the listed entities changed so that its selection frame must be rebuilt.
  virtual bool previews_stale(ToolCallContext& context, std::span<const Entity> entities) const;
  // 18. The handle mode of the selection frame of these entities, or no_handle_mode.
  virtual std::uint8_t classify_entities(ToolCallContext& context, std::span<const Entity> entities) const;
  // 19. Whether one of the entities is arranged by this plug-in.
  virtual bool manages_any(const WorldContext& world, std::span<const Entity> entities) const;
  // 20. Whether the host withholds its selection update after applied commands.
  virtual bool suppresses_selection_update(const WorldContext& world, std::span<const Entity> selection) const;
  // 21. Entities the plug-in must revisit after the listed entities are deleted.
  virtual std::vector<Entity> affected_by_delete(const WorldContext& world, std::span<const Entity> entities) const;
  // 22. Called after a command batch with the entities affected_by_delete named.
  virtual void after_delete(WorldContext& world, std::span<const Entity> entities) const;
  // 23. Whether the plug-in takes over a one-step z-order move of this selection itself, so that the
  // default step does not run.
  virtual bool take_z_order_step(WorldContext& world, std::span<const Entity> selection) const;
  // 24. When the entity is a container of this kind whose followers are copied with it: the entities copied
  // right after it when it is selected for a copy, in that order (possibly none). A follower of it selected
  // together with it is pasted through it, not as a selected element of its own. Default: none.
  virtual std::optional<std::vector<Entity>> copied_contents(const WorldContext& world,
                                                             const ComponentRegistry& components, Entity entity) const;
  // 25. Entities that travel with an element of this kind however it came into a copy (selected, a group's
  // member, a container's content): a connector's label text. Default: none.
  virtual std::vector<Entity> copied_along(const WorldContext& world, const ComponentRegistry& components,
                                           Entity entity) const;
  // 26. Entities besides the element whose components a drag of one of the element's own handles may change,
  // captured with it when the drag begins (a table border moves its neighbouring cells). Default: none.
  virtual std::vector<Entity> handle_edit_entities(const WorldContext& world, Entity entity) const;
  // 27. Adds what the engine's shared rules must know of this plug-in's kinds (which keep their transform in
  // their JSON, which are grids of cells); the host gathers every plug-in's answer once. Default: nothing.
  virtual void describe_kinds(KindTraits& traits) const;
  // 28. Whether the kind's property changes apply on a read-only board (a document's page turns, which
  // change nothing of the board for others). Default: no.
  virtual bool editable_when_read_only() const;
  // 29. The kind the entity's components make it, when it carries this plug-in's components; none when it
  // carries none. Asked only of entities without an EntityType. Default: none.
  virtual std::optional<KindReading> kind_of(const WorldContext& world, const ComponentRegistry& components,
                                             Entity entity) const;
  // 30. The application configured this plug-in: `settings` is what it sent under the plug-in's kind, already
  // stored in the world. Rebuilds what the world derives from them (the link index resolves in-board links
  // against the board now open). Default: nothing.
  virtual void settings_changed(WorldContext& world, const nlohmann::json& settings) const;
};

}  // namespace quillmere::core
