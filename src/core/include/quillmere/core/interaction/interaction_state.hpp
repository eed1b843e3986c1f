#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/borrow.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/ecs/typed_value.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/preview_item.hpp"

namespace quillmere::core {

struct WorldContext;

// One tool's scratch value of any type, kept under a name in the interaction state.
using ToolStateValue = TypedValue;

// Hashes owned and borrowed names alike, so lookups by string_view build no string.
struct ToolStateNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

// What tools, plug-ins, the engine host and the renderers share while the user works on a board, apart from
// the board data: previews, selection, in-place editing, drag overrides, per-tool scratch values and the
// cursor. Whatever changes what the renderers show sets `needs_redraw`, which the frame renderer consumes.
struct InteractionState {
  std::vector<PreviewItem> preview_items;
  // In the order the host set it.
  std::vector<Entity> selection;
  // No repeats; the latest last.
  std::vector<Entity> editing_entities;
  CursorKind cursor;
  // How an entity is shown while a drag or resize is previewed; the stored component stays unchanged.
  std::unordered_map<Entity, Transform> transform_overrides;
  std::unordered_map<std::string, ToolStateValue, ToolStateNameHash, std::equal_to<>> tool_states;
  // Drawn above everything else, with their descendants, while an item is dragged inside a container.
  std::unordered_set<Entity> raised_entities;
  bool needs_redraw = false;
  // Set by the select tool once a drag has moved far enough; cleared when it ends.
  bool dragging = false;

  // Stores the cursor unless it equals the current one. Leaves `needs_redraw` alone.
  void set_cursor(CursorKind new_cursor);

  void push_preview_item(PreviewItem item);
  void clear_preview_items();
  // Drops the items without asking for a redraw.
  void drain_preview_items();

  std::optional<Transform> transform_override(Entity entity) const;
  void set_transform_override(Entity entity, const Transform& transform);
  void clear_transform_overrides();

  // The value under the name when it has type T, else null.
  template <typename T>
  T* tool_state(std::string_view name) {
    const auto found = tool_states.find(name);
    return found == tool_states.end() ? nullptr : found->second.get<T>();
  }
  template <typename T>
  const T* tool_state(std::string_view name) const {
    const auto found = tool_states.find(name);
    return found == tool_states.end() ? nullptr : found->second.get<T>();
  }
  // Stores the value under the name, replacing whatever was there.
  template <typename T>
  void set_tool_state(std::string_view name, T value) {
    auto boxed = ToolStateValue::of(std::move(value));
    const auto found = tool_states.find(name);
    if (found != tool_states.end()) {
      found->second = std::move(boxed);
    } else {
      tool_states.emplace(std::string(name), std::move(boxed));
    }
  }
  // Drops the value under the name, if any; asks for a redraw either way.
  void remove_tool_state(std::string_view name);

  // Appends the entity unless it is already being edited.
  void push_editing_entity(Entity entity);
  // Removes and returns the latest entity being edited.
  std::optional<Entity> pop_editing_entity();

  void raise_entity(Entity entity);

  // The state a tool switch leaves: no overrides, previews, selection, editing, tool states or raised
  // entities, the "default" cursor, a redraw requested and no drag.
  void reset_for_tool_switch();
};

// The transform the entity is shown with: its override when it has one, else its Transform, composed with
// its parents' shown transforms (overrides apply at every level). None when the entity or any parent on the
// chain has neither; unlike resolve_world_transform, a parent without a transform hides the child too. The
// chain is never followed through an entity twice: an entity whose parent is already on it counts as a root.
std::optional<Transform> world_transform(const InteractionState& state, const WorldContext& world, Entity entity);

// The interaction state of one board engine, shared by the tool manager, the host and the renderers on the
// engine's thread. Borrows are checked at run time: any number of readers, or one writer; a conflicting
// borrow is a programming error and stops the program.
class SharedInteractionState {
 public:
  SharedInteractionState() : cell_(std::make_shared<Cell>()) {}

  Ref<InteractionState> borrow() const {
    cell_->flag.acquire_shared(type_name);
    return Ref<InteractionState>(&cell_->state, &cell_->flag);
  }
  RefMut<InteractionState> borrow_mut() const {
    cell_->flag.acquire_exclusive(type_name);
    return RefMut<InteractionState>(&cell_->state, &cell_->flag);
  }
  bool is_borrowed() const { return !cell_->flag.is_free(); }
  long use_count() const { return cell_.use_count(); }

  static constexpr std::string_view type_name = "quillmere_core::interaction::InteractionState";

 private:
  struct Cell {
    InteractionState state;
    BorrowFlag flag;
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace quillmere::core
