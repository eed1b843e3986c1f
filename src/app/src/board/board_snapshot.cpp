/*
 * Turns the live state of a board's engine into a snapshot that the UI reads through small
 * accessors. A round has two steps: mark_board_elements puts a marker on top-level elements, then
 * publish_board_snapshot lists the marked ones, gathers selection, camera and UI state, and stores
 * the result in slots.board_snapshot. Unchanged lists and texts keep their old shared pointer.
 * BoardInstance carries what the next round compares against: the last list, the walk that made
 * it, the cached texts and the change counters. The change set that narrows both steps counts from
 * the last publication, so marking belongs before publishing.
 */
#include "kavelo/app/board/board_snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/host/selection_info.hpp"
#include "quillmere/utils/text.hpp"

namespace kavelo::app {

namespace core = quillmere::core;
using quillmere::renderer::Host;

// The limits are tested before the cast because converting a NaN or a double outside the int32
// range is undefined. std::round takes halves away from zero, so a zoom of 1.25 gives 125 and
// 0.333 gives 33. A NaN zoom gives 0, and an infinite one ends at the nearer limit.
std::int32_t zoom_percent_of(float zoom) {
  const double percent = std::round(static_cast<double>(zoom) * 100.0);
  if (std::isnan(percent)) return 0;
  if (percent >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (percent <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(percent);
}

namespace {

// Fills just the kind and the wire id; describe_element adds the texts and the link.
ElementSummary summary_of(const core::WorldContext& world, core::Entity entity, std::string kind) {
  ElementSummary summary;
  summary.kind = std::move(kind);
  summary.element_id = world.wire_id(entity);
  return summary;
}

// What the kinds read of an element's components: the plug-ins and the component registry of a board.
struct KindReaders {
  // Both pointers are borrowed from the host, so a KindReaders must not outlive it. Either may be
  // null, and users have to test both before reading a kind.
  const core::ElementPluginMap* plugins = nullptr;
  const core::ComponentRegistry* registry = nullptr;
  explicit KindReaders(const Host& host)
      : plugins(host.plugin_registry ? &host.plugin_registry->plugins : nullptr),
        registry(host.component_registry.get()) {}
};

// The kind of an element without an EntityType, as the kinds' plug-ins read its components; none for an
// entity that is no element.
std::optional<std::string_view> inferred_kind(const core::WorldContext& world, const KindReaders& readers,
                                              core::Entity entity) {
  // Without plug-ins or registry no kind can be inferred, and listed_kind then leaves an untyped
  // entity out.
  if (readers.plugins == nullptr || readers.registry == nullptr) return std::nullopt;
  return readers.plugins->kind_of(world, *readers.registry, entity);
}

// Answers yes or no where inferred_kind has to name a kind. Without plug-ins or registry the table
// test at the end is still made, so a table is recognised even then.
bool is_element(const core::WorldContext& world, const KindReaders& readers, core::Entity entity) {
  // Any plug-in's reading makes it an element, whichever would win: the first answer settles it.
  if (readers.plugins != nullptr && readers.registry != nullptr) {
    for (const core::ElementPlugin& plugin : *readers.plugins) {
      if (plugin.kind_of(world, *readers.registry, entity)) return true;
    }
  }
  // A table carries its own type; its grid record alone also makes it an element.
  return static_cast<bool>(quillmere::plugins::table::borrow_table_meta_column(world.world, entity));
}


// The codecs the element list reads texts through, with the kinds' rules that read them, looked up once
// per scan.
struct TextSources {
  // The factory turns an entity's component into JSON, and the rules beside it read the title and
  // subtitle from that JSON. Both are plain pointers, so the registry has to outlive the scan.
  struct Source {
    const core::ComponentFactory* factory = nullptr;
    const ElementKindRules* rules = nullptr;
  };
  std::vector<Source> sources;
  // A null registry leaves the list empty, and element_texts then yields no texts. Kinds without a
  // list_texts rule or without a factory under their name are skipped here, so the loop per entity
  // need not test for them. The order of kinds() is kept and decides who is asked first.
  explicit TextSources(const core::ComponentRegistry* registry) {
    if (registry == nullptr) return;
    for (const ElementKindRules& rules : builtin_element_rules()->kinds()) {
      if (!rules.list_texts) continue;
      if (const core::ComponentFactory* factory = registry->factory_for_name(rules.kind)) {
        sources.push_back({factory, &rules});
      }
    }
  }
};

// Asks the sources in their order and stops once a title is set; a source that supplies just a
// subtitle lets the search go on. A source whose serialize gives nothing, or something other than
// an object, is passed over.
ElementTexts element_texts(const core::WorldContext& world, const TextSources& sources, core::Entity entity) {
  ElementTexts texts;
  for (const TextSources::Source& source : sources.sources) {
    if (texts.title) break;
    if (const auto json = source.factory->serialize(world, entity); json && json->is_object()) {
      source.rules->list_texts(*json, texts);
    }
  }
  return texts;
}

// Kind and texts come in by value and are moved into the entry, so a caller with cached texts
// passes a copy and keeps its own. The link is read on each call: a non-empty url becomes the
// name, otherwise the name keeps its default.
ElementSummary describe_element(const core::WorldContext& world, core::Entity entity, std::string kind,
                                ElementTexts texts) {
  ElementSummary summary = summary_of(world, entity, std::move(kind));
  summary.title = std::move(texts.title);
  summary.subtitle = std::move(texts.subtitle);
  if (const auto link = world.get<core::EntityLink>(entity); link && !link->url.empty()) summary.name = link->url;
  return summary;
}

// The kind under which the element list shows a marked entity; none for a marked entity it leaves out.
std::optional<std::string> listed_kind(const Host& host, core::Entity entity) {
  const core::WorldContext& world = host.world_state();
  const core::EntityStore& store = world.world;
  // Children and non-selectable entities are ruled out before a kind is looked up. After that an
  // explicit EntityType wins over the plug-ins, which are asked just for untyped entities.
  if (store.has<core::Parent>(entity) || store.has<core::NonSelectable>(entity)) return std::nullopt;
  if (const auto type = world.get<core::EntityType>(entity)) {
    if (type->name == quillmere::plugins::table::cell_kind) return std::nullopt;  // a part of its table
    return std::string(type->name);
  }
  if (const auto kind = inferred_kind(world, KindReaders(host), entity)) return std::string(*kind);
  return std::nullopt;
}

// The top-level elements in the order of the ElementMarker query, each with its kind.
template <typename Visit>
void for_each_listed_element(const Host& host, Visit&& visit) {
  for (auto [entity, marker] : host.world_state().query<const core::ElementMarker>()) {
    (void)marker;
    // The marker alone does not put an entity in the list: one that gained a Parent after it was
    // marked gets no kind here and is skipped.
    if (auto kind = listed_kind(host, entity)) visit(entity, std::move(*kind));
  }
}

// Returns a copy, so the result stays valid after the interaction state read here is let go.
std::vector<core::Entity> selection_of(const Host& host) {
  const auto state = host.read_interaction();
  return state->selection;
}

// Compares by value and hands back the old pointer on equality, so readers can detect a change by
// comparing pointers. A null previous gives a fresh copy, even of an empty value.
template <typename T>
Shared<T> share_if_changed(const Shared<T>& previous, const T& current) {
  if (previous && *previous == current) return previous;
  return std::make_shared<const T>(current);
}

// No current text gives a null pointer, which stays distinct from a shared empty string.
Shared<std::string> share_text_if_changed(const Shared<std::string>& previous, const std::optional<std::string>& current) {
  if (!current) return nullptr;
  if (previous && *previous == *current) return previous;
  return std::make_shared<const std::string>(*current);
}

Shared<std::string> share_text_if_changed(const Shared<std::string>& previous, const std::string& current) {
  if (previous && *previous == current) return previous;
  return std::make_shared<const std::string>(current);
}

// The payload of a selection event for the current selection, as the panels receive it; recomputed only
// when the selection, the world or the view changed since the last one.
Shared<nlohmann::json> selection_payload(BoardInstance& board, const BoardFrameMarks& marks) {
  const Host& host = *board.engine;
  const std::vector<core::Entity> selection = selection_of(host);
  // An empty selection also drops the cached payload and the remembered ids, so selecting the same
  // entities again later builds the payload anew.
  if (selection.empty() || !host.plugin_registry) {
    board.published_selection_payload = nullptr;
    board.published_selection.clear();
    return nullptr;
  }
  const auto& camera = host.camera();
  // Width and height are part of the key beside position and zoom, so a resized viewport alone
  // forces a new payload.
  const std::array<float, 5> view{camera.x, camera.y, camera.zoom, camera.width, camera.height};
  // The ids are compared last and in order, so the same entities selected in another order count
  // as a change. An event without a payload leaves the cached pointer null, which makes the next
  // call compute again.
  bool same = board.published_selection_payload && !marks.world_changed &&
              board.published_selection_counter == host.world_state().change_counter &&
              board.published_selection_view == view &&
              board.published_selection.size() == selection.size();
  for (std::size_t i = 0; same && i < selection.size(); ++i) same = board.published_selection[i] == selection[i].to_bits();
  if (same) return board.published_selection_payload;

  const auto bounds = host.selection_bounds(selection);
  core::UiEvent event =
      quillmere::renderer::selection_info(host.world_state(), *host.plugin_registry, selection, bounds, "snapshot");
  host.selection_event_payload(event);
  board.published_selection_payload =
      event.payload ? std::make_shared<const nlohmann::json>(std::move(*event.payload)) : nullptr;
  // The ids, the counter and the view are the key of the payload stored above. They have to be
  // replaced together with it, or a later call could return the payload of another selection.
  board.published_selection.clear();
  for (const core::Entity entity : selection) board.published_selection.push_back(entity.to_bits());
  board.published_selection_counter = host.world_state().change_counter;
  board.published_selection_view = view;
  return board.published_selection_payload;
}

// What may have changed since the element list was last published: what frames cleared from the change
// tracker since then and what it holds now; none when everything may have.
std::optional<core::EntitySet> changed_since_published(const Host& host) {
  // Two sources are joined because a frame may already have emptied the tracker: an entity changed
  // before that frame is found in cleared_changes, one changed after it in the tracker. When no
  // set can be given, the callers read the whole board.
  const auto& cleared = host.render_runtime().cleared_changes;
  const core::ChangeTracker& pending = host.world_state().changes;
  if (cleared.everything || pending.structure_changed) return std::nullopt;
  core::EntitySet changed = cleared.entities;
  for (const core::Entity entity : pending.changed) changed.insert(entity);
  return changed;
}

}  // namespace

// Uses no cache and leaves none behind: the texts of each listed element are serialized again on
// every call.
std::vector<ElementSummary> summarize_elements(const Host& host) {
  const TextSources sources(host.component_registry.get());
  std::vector<ElementSummary> elements;
  const core::WorldContext& world = host.world_state();
  for_each_listed_element(host, [&](core::Entity entity, std::string kind) {
    elements.push_back(describe_element(world, entity, std::move(kind), element_texts(world, sources, entity)));
  });
  return elements;
}

// Keeps texts between calls under the entity's bits and reads them again for entities that are new
// to the map or in the change set. A null change set means that anything may differ, so the map is
// emptied first. Kind, wire id and link are read on each call either way.
std::vector<ElementSummary> summarize_elements(const Host& host, std::unordered_map<std::uint64_t, ElementTexts>& described,
                                               const core::EntitySet* changed) {
  if (changed == nullptr) described.clear();
  const TextSources sources(host.component_registry.get());
  std::vector<ElementSummary> elements;
  for_each_listed_element(host, [&](core::Entity entity, std::string kind) {
    // try_emplace leaves an existing entry alone and otherwise inserts empty texts, which is why
    // an added entry has to be filled at once.
    auto [cached, added] = described.try_emplace(entity.to_bits());
    if (added || (changed != nullptr && changed->contains(entity))) {
      cached->second = element_texts(host.world_state(), sources, entity);
    }
    elements.push_back(describe_element(host.world_state(), entity, std::move(kind), cached->second));
  });
  return elements;
}

namespace {

// The element list as a full reading gives it, walking the marked entities against the walk that made the
// previous list: an entity at the same place of the walk that nothing changed on since then keeps its
// verdict and its entry (its wire id read again: the id map is no component, the tracker does not see it),
// any other is read in full. The list is copied only from its first entry that differs; none when no entry
// does, so the previous list stands.
std::optional<std::vector<ElementSummary>> refreshed_elements(const Host& host, BoardInstance& board,
                                                              const core::EntitySet* changed) {
  // The earlier walk and list serve just when both a change set and a published list exist.
  // Otherwise walked stays empty, no entity finds a counterpart, and the list is built from
  // nothing.
  const bool comparable = changed != nullptr && board.published_elements;
  if (changed == nullptr) board.described_elements.clear();
  static const std::vector<ElementSummary> none;
  const std::vector<ElementSummary>& previous = comparable ? *board.published_elements : none;
  // The old walk is moved out because the loop writes the new one into the same member; the clear
  // below puts the moved-from vector into a known state.
  const std::vector<ListedWalkEntry> walked = comparable ? std::move(board.published_walk) : std::vector<ListedWalkEntry>{};
  board.published_walk.clear();
  board.published_walk.reserve(walked.size());
  const TextSources sources(host.component_registry.get());
  std::optional<std::vector<ElementSummary>> rebuilt;
  // Starting from an empty list rather than none makes a full reading return a result even for a
  // board without elements.
  if (!comparable) rebuilt.emplace();
  std::uint32_t listed = 0;
  // Takes the next entry of the new list and returns its position. Nothing is copied while the
  // entries equal the previous list. With A, B, C before and a changed B, A matches at 0, B
  // differs at 1, so rebuilt starts as A, receives the new B, and then C is appended.
  const auto emit = [&](const ElementSummary& summary) {
    const std::uint32_t at = listed++;
    if (!rebuilt) {
      // The address test spares a comparison by value for an entry handed over from the previous
      // list itself.
      if (at < previous.size() && (&previous[at] == &summary || previous[at] == summary)) return at;
      rebuilt.emplace(previous.begin(), previous.begin() + std::min<std::size_t>(at, previous.size()));
    }
    rebuilt->push_back(summary);
    return at;
  };
  std::size_t step = 0;
  for (auto [entity, marker] : host.world_state().query<const core::ElementMarker>()) {
    (void)marker;
    const std::uint64_t bits = entity.to_bits();
    // The walks are compared place by place. An entity inserted in front shifts those behind it,
    // so they no longer match and go through the full reading, though their texts can still come
    // from described_elements.
    const ListedWalkEntry* before = step < walked.size() ? &walked[step] : nullptr;
    ++step;
    // A non-null before means a non-empty earlier walk, which is taken over only with a change
    // set, so changed can be dereferenced here.
    if (before && before->entity == bits && !changed->contains(entity)) {
      if (before->position == ListedWalkEntry::not_listed) {
        board.published_walk.push_back({bits, ListedWalkEntry::not_listed});
        continue;
      }
      // The position refers to the list that the earlier walk produced. If the wire id differs,
      // the entity falls through to the full reading, which picks up the new id.
      if (before->position < previous.size() &&
          previous[before->position].element_id == host.world_state().wire_id(entity)) {
        board.published_walk.push_back({bits, emit(previous[before->position])});
        continue;
      }
    }
    auto kind = listed_kind(host, entity);
    if (!kind) {
      board.published_walk.push_back({bits, ListedWalkEntry::not_listed});
      continue;
    }
    auto [cached, added] = board.described_elements.try_emplace(bits);
    if (added || (changed != nullptr && changed->contains(entity))) {
      cached->second = element_texts(host.world_state(), sources, entity);
    }
    board.published_walk.push_back(
        {bits, emit(describe_element(host.world_state(), entity, std::move(*kind), cached->second))});
  }
  // The walk matched to its end, yet the previous list has entries left: with A, B, C before and
  // A, B now, listed is 2 and the result is A, B. Without this step, elements removed from the end
  // would stay listed.
  if (!rebuilt && listed < previous.size()) rebuilt.emplace(previous.begin(), previous.begin() + listed);
  return rebuilt;
}

}  // namespace

namespace {

// An unmarked top-level element that the list should show. Only the entity's own components decide.
bool wants_marker(const core::WorldContext& world, const KindReaders& readers, core::Entity entity) {
  const core::ComponentRegistry* registry = readers.registry;
  const core::EntityStore& store = world.world;
  // An entity that already has its marker is refused too, so a repeated pass writes nothing for
  // it.
  if (store.has<core::ElementMarker>(entity) || store.has<core::Parent>(entity) ||
      store.has<core::NonSelectable>(entity)) {
    return false;
  }
  if (const auto type = world.get<core::EntityType>(entity)) {
    if (type->name == quillmere::plugins::table::cell_kind) return false;  // a part of its table
    if (registry) {
      // Where the registry knows the kind, its factory can veto the entity through include_entity.
      // A type without a key or factory is not refused here, and is_element decides.
      if (const auto key = registry->key_for_kind(type->name)) {
        const core::ComponentFactory* factory = registry->factory_for_name(*key);
        if (factory && !factory->include_entity(world, entity)) return false;
      }
    }
  }
  return is_element(world, readers, entity);
}

}  // namespace

void mark_board_elements(BoardInstance& board) {
  if (!board.engine) return;
  Host& host = *board.engine;
  const core::WorldContext& world = host.world_state();
  // The counter still has the value stored after the last pass, so no verdict can have changed.
  if (board.marked_change_counter == world.change_counter) return;
  const core::EntityStore& store = world.world;
  const core::ComponentRegistry* registry = host.component_registry.get();
  // An entity nothing changed on since the last marking got its verdict then. The entities are examined by
  // ascending index, as the whole walk visits them, so the markers (and the list) come in the same order.
  std::optional<core::EntitySet> changed;
  // The narrowed set needs an earlier pass with the same registry. Another registry may judge
  // unchanged entities differently, so the whole store is examined then.
  if (board.marked_change_counter && board.marked_registry == registry) changed = changed_since_published(host);
  std::vector<core::Entity> examined;
  if (changed) {
    for (const core::Entity entity : *changed) {
      // The change set can name entities that have been removed since; they must not be read or
      // marked.
      if (store.contains(entity)) examined.push_back(entity);
    }
    std::ranges::sort(examined, {}, &core::Entity::index);
  } else {
    examined = store.entities();
  }
  const KindReaders readers(host);
  // The verdicts are complete before the first marker is written, so the writing does not disturb
  // the examination.
  std::erase_if(examined, [&](core::Entity entity) { return !wants_marker(world, readers, entity); });
  for (const core::Entity entity : examined) (void)host.set_local_component(entity, core::ElementMarker{});
  // Read after the markers are set: world refers to the live state, so changes counted for the
  // markers themselves do not cause another pass on the next call.
  board.marked_change_counter = world.change_counter;
  board.marked_registry = registry;
}

// Frames empty the tracker, so the answer holds for the moment of the call.
BoardFrameMarks board_frame_marks(const Host& host) {
  return BoardFrameMarks{!host.world_state().changes.is_clean()};
}

void publish_board_snapshot(UiThreadSlots& slots, SharedBoardState& shared, BoardInstance& board,
                            const BoardFrameMarks& marks, double now_ms, float given_scale) {
  // Without an engine the slot keeps the snapshot it had.
  if (!board.engine) return;
  const Host& host = *board.engine;
  // This copy keeps the old snapshot alive while same_board points at it.
  const Shared<BoardSnapshot> previous = slots.board_snapshot;
  // Members of the previous snapshot may be reused only when it showed this board.
  const BoardSnapshot* same_board =
      previous && previous->board_id && *previous->board_id == board.board_id ? previous.get() : nullptr;

  auto snapshot = std::make_shared<BoardSnapshot>();
  board.shared_board_id = share_text_if_changed(board.shared_board_id, board.board_id);
  board.shared_session_id = share_text_if_changed(board.shared_session_id, board.session_id);
  snapshot->board_id = board.shared_board_id;
  snapshot->session_id = board.shared_session_id;
  // A board nobody else has joined shares one empty list instead of making one every frame.
  static const Shared<std::vector<Participant>> nobody = std::make_shared<const std::vector<Participant>>();
  snapshot->participants = board.participants ? board.participants : nobody;

  // The counter is tested beside the marks because it also reveals edits whose tracker entries a
  // frame had cleared before the marks were taken.
  if (marks.world_changed || !board.published_elements ||
      board.published_change_counter != host.world_state().change_counter) {
    // An unchanged list keeps its old pointer, so that readers comparing pointers see no change.
    const std::optional<core::EntitySet> changed = changed_since_published(host);
    std::optional<std::vector<ElementSummary>> elements = refreshed_elements(host, board, changed ? &*changed : nullptr);
    // Comes after the refresh, which still needed the change set; cleared earlier, the entities to
    // read again would be lost.
    board.engine->clear_published_changes();
    // A full reading returns a list even when it equals the published one, so the contents are
    // compared before the pointer is replaced.
    if (elements && (!board.published_elements || *board.published_elements != *elements)) {
      board.published_elements = std::make_shared<const std::vector<ElementSummary>>(std::move(*elements));
    }
    board.published_change_counter = host.world_state().change_counter;
  }
  snapshot->elements = board.published_elements;

  snapshot->cursor_labels = share_if_changed(same_board ? same_board->cursor_labels : nullptr, slots.cursor_labels);
  snapshot->loading_fonts = share_if_changed(same_board ? same_board->loading_fonts : nullptr, slots.loading_fonts);
  snapshot->follow_target = share_text_if_changed(same_board ? same_board->follow_target : nullptr, slots.follow_target);
  snapshot->presenter = share_text_if_changed(same_board ? same_board->presenter : nullptr, slots.presenter);
  // Compared with the previous snapshot of whichever board, since the message comes from the
  // shared state and not from this board.
  snapshot->flash_message =
      share_text_if_changed(previous ? previous->flash_message : nullptr, shared.current_flash_message(now_ms));
  {
    // The block ends the life of this interaction state before selection_payload reads the state
    // again.
    const auto state = host.read_interaction();
    snapshot->cursor_kind = state->cursor;
    snapshot->text_editing = !state->editing_entities.empty();
    snapshot->has_selection = !state->selection.empty();
  }
  snapshot->selection_payload = selection_payload(board, marks);
  // Without a running upload the field keeps its default, so a percentage left from an earlier
  // upload is not published.
  if (shared.upload_count.load() > 0) snapshot->upload_percent = shared.upload_percent.load();
  snapshot->board_titles = slots.board_titles;

  snapshot->camera_x = host.camera().x;
  snapshot->camera_y = host.camera().y;
  snapshot->zoom = host.camera().zoom;
  // The board's own scale wins when it is positive. Otherwise given_scale is used and has to be
  // positive, because the sizes below are divided by it: 1600 pixels at scale 2 give a width of
  // 800.
  const float scale = board.scale_factor > 0.0f ? board.scale_factor : given_scale;
  snapshot->scale = scale;
  snapshot->viewport_width = static_cast<float>(board.viewport_px[0]) / scale;
  snapshot->viewport_height = static_cast<float>(board.viewport_px[1]) / scale;
  snapshot->follower_count = slots.followers.size();
  snapshot->zoom_percent = zoom_percent_of(host.camera().zoom);
  snapshot->can_merge_cells = selection_can_merge_cells(host);
  snapshot->table_cell_selected = selection_is_table_cell(host);
  snapshot->can_undo = host.history().can_undo();
  snapshot->can_redo = host.history().can_redo();
  snapshot->needs_redraw = host.needs_redraw();
  // Stored as a point in time on the clock of now_ms, not as a duration: at 1000 with 16 ms left
  // it is 1016.
  if (const auto left = host.next_animation_in_ms()) snapshot->animation_due_ms = now_ms + *left;
  snapshot->view_animating = host.view().animation().animation.running();
  snapshot->remote_cursors_visible = host.remote_presence().cursors_visible();
  snapshot->presenting = slots.presenting;
  // The test for empty keeps a missing user id from matching a missing owner id.
  snapshot->is_owner = !slots.local_user_id.empty() && slots.local_user_id == slots.board_owner_id;
  // Stored as the last step, so the slot holds either the previous snapshot or a finished one.
  slots.board_snapshot = std::move(snapshot);
}

// ---- Readers ----

Shared<BoardSnapshot> current_board(const UiThreadSlots& slots) { return slots.board_snapshot; }

// Until a snapshot exists the zoom reads as 100.
std::int32_t board_zoom_percent(const UiThreadSlots& slots) {
  const auto board = current_board(slots);
  return board ? board->zoom_percent : 100;
}

// The size is already divided by the scale. It is zero by zero until a snapshot exists, so a
// caller that divides by it has to check.
std::pair<float, float> board_viewport_size(const UiThreadSlots& slots) {
  const auto board = current_board(slots);
  if (!board) return {0.0f, 0.0f};
  return {board->viewport_width, board->viewport_height};
}

// Returns a copy, which a later publication does not alter.
std::vector<Participant> board_participants(const UiThreadSlots& slots) {
  const auto board = current_board(slots);
  if (!board || !board->participants) return {};
  return *board->participants;
}

BoardPresenceState board_presence_state(const UiThreadSlots& slots) {
  const auto board = current_board(slots);
  if (!board) return {};
  BoardPresenceState state;
  if (board->follow_target) state.follow_target = *board->follow_target;
  if (board->presenter) state.presenter = *board->presenter;
  state.follower_count = board->follower_count;
  state.presenting = board->presenting;
  return state;
}

// Cursors count as visible unless the snapshot holds an explicit false.
bool remote_cursors_visible(const UiThreadSlots& slots) {
  const auto board = current_board(slots);
  return !board || board->remote_cursors_visible.value_or(true);
}

// Matches the family name exactly, including case.
bool is_font_loading(const UiThreadSlots& slots, std::string_view family) {
  const auto board = current_board(slots);
  if (!board || !board->loading_fonts) return false;
  return std::find(board->loading_fonts->begin(), board->loading_fonts->end(), family) != board->loading_fonts->end();
}

// Like the two readers after it, this answers false until a snapshot exists.
bool board_text_editing(const UiThreadSlots& slots) {
  const auto board = current_board(slots);
  return board && board->text_editing;
}

bool board_view_animating(const UiThreadSlots& slots) {
  const auto board = current_board(slots);
  return board && board->view_animating;
}

bool board_table_cell_selected(const UiThreadSlots& slots) {
  const auto board = current_board(slots);
  return board && board->table_cell_selected;
}

}  // namespace kavelo::app
