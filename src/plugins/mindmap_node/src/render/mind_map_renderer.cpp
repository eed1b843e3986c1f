/*
 * Keeps mind map nodes in step with the world on each update, while its prepare step only counts
 * nodes and adds no draw items. update_world either leaves early through quick_exit or runs
 * full_pass, which despawns orphans, hides or reveals nodes, fits their text, and then lays out
 * the maps with their connectors and badges. Three flags carry over between updates: whether
 * titles have settled, whether fonts were loading, and whether orphans were just despawned. Each
 * of them can force another full pass when nothing else has changed.
 */
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"

#include <optional>
#include <vector>

#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/utils/text.hpp"
#include "render/mind_map_derived.hpp"

namespace quillmere::plugins::mindmap_node {

namespace {

namespace ct = core::text;

// A world without a font loader resource counts as not loading, so it never forces a pass.
bool fonts_are_loading(const core::WorldContext& world) {
  const auto* shared = world.resource<text::SharedFontLoader>();
  return shared != nullptr && shared->borrow()->fonts_loading();
}

// Takes a snapshot of the entities, so the pass can add and remove components without doing so
// inside a running query.
std::vector<core::Entity> list_nodes(const core::WorldContext& world) {
  std::vector<core::Entity> nodes;
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    (void)node;
    nodes.push_back(entity);
  }
  return nodes;
}

// A node whose parent no longer exists would never be reached by its map again. True when it despawned any.
bool despawn_orphaned_nodes(core::WorldContext& world) {
  // Orphans are gathered first and despawned afterwards, so that the query is not iterated while
  // entities disappear.
  std::vector<core::Entity> orphans;
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    if (node.parent && !world.world.contains(*node.parent)) orphans.push_back(entity);
  }
  for (const core::Entity orphan : orphans) {
    // An earlier recursive despawn may already have taken this orphan along, hence the second
    // existence check.
    if (world.world.contains(orphan)) (void)core::despawn_recursive(world, orphan);
  }
  return !orphans.empty();
}

// quick_exit relies on this: a node with neither component still needs a full pass.
bool has_outline_or_is_hidden(const core::WorldContext& world, core::Entity node) {
  return world.world.has<core::Geometry>(node) || world.world.has<MindMapHidden>(node);
}

// A hidden node and its text are neither drawn nor hit: they lose their bounds.
bool hide_node(core::WorldContext& world, core::Entity node) {
  // The bounds are dropped on every call, even for a node hidden long ago; only the return value
  // tells a fresh hide from a repeated one.
  if (world.world.has<core::BoundingBox>(node)) (void)world.remove_component<core::BoundingBox>(node);
  bool newly_hidden = false;
  if (!world.world.has<MindMapHidden>(node)) {
    (void)world.insert_component(node, MindMapHidden{});
    newly_hidden = true;
  }
  drop_hidden_text_bounds(world, node);
  return newly_hidden;
}

// A node coming out from under a collapsed ancestor lays its title out again from scratch.
void reveal_node(core::WorldContext& world, core::Entity node) {
  (void)world.remove_component<MindMapHidden>(node);
  if (world.world.has<ct::TextBoxLinks>(node)) {
    if (world.world.has<text::TextLayoutSignature>(node)) (void)world.remove_component<text::TextLayoutSignature>(node);
    if (auto box = ct::text_box_content_mut(world, node)) {
      box->layout_dirty = true;
      world.changes.mark_changed<ct::TextBoxContent>(node);
    }
  }
  sync_node_title_text_box(world, node);
}

// Without a font source the title cannot be measured, so only the height is fitted.
void full_fit(core::WorldContext& world, core::Entity node, text::FontSource* fonts) {
  if (fonts != nullptr) {
    fit_mind_map_node_to_text(world, node, *fonts);
  } else {
    fit_mind_map_node_height(world, node);
  }
}

// Roots follow nothing; every other node moves with its parent.
void follow_parent(core::WorldContext& world, core::Entity node) {
  std::optional<core::Entity> leader;
  {
    // The inner blocks end the lookups of the record and the follower before components are
    // inserted or removed below.
    const auto record = get_mind_map_node(world, node);
    if (!record) return;
    // A node that is its own root gets no leader, even if its record names a parent.
    if (record->parent && record->root != node) leader = record->parent;
  }
  bool had_follower = false;
  {
    const auto current = world.get<core::Follower>(node);
    had_follower = static_cast<bool>(current);
    // Already following the right leader: leaving here avoids inserting an identical component in
    // every pass.
    if (current && leader && current->leader == *leader) return;
  }
  if (!leader && !had_follower) return;
  if (!leader) {
    // Reached when a node that used to follow has no leader any more, for example after becoming a
    // root.
    if (had_follower) (void)world.remove_component<core::Follower>(node);
    return;
  }
  (void)world.insert_component(node, core::Follower{*leader});
}

// A non-empty title still waits for a laid-out text box at least a unit high.
bool title_waits_for_layout(const core::WorldContext& world, core::Entity node) {
  {
    const auto record = get_mind_map_node(world, node);
    // A blank title must not wait, or a map with one untitled node would never settle.
    if (!record || utils::is_blank(record->title)) return false;
  }
  const auto box = world.get<ct::TextBoxContent>(node);
  if (!box || !box->layout) return true;
  // A content height of 0.4 still waits, while 1.0 counts as laid out.
  return box->layout->content_height < 1.0f;
}

}  // namespace

std::span<const core::TypeId> MindMapRenderer::watched_components() const { return mind_map_watched_components(); }

void MindMapRenderer::prepare(core::WorldContext& world, std::span<const core::Entity>, renderer::FrameContext&,
                              std::vector<renderer::DrawItem>&) {
  count_nodes(world);
}

void MindMapRenderer::count_nodes(const core::WorldContext& world) {
  std::uint32_t count = 0;
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    (void)entity;
    (void)node;
    ++count;
  }
  node_count_ = count;
}

// True only if no structural change, despawn, forced pass or unsettled title is outstanding, no
// node changed in the types below, and every node is outlined or hidden.
bool MindMapRenderer::quick_exit(const core::WorldContext& world, bool force) const {
  const core::ChangeTracker& changes = world.changes;
  if (changes.structure_changed || !changes.despawned.empty() || orphans_despawned_) return false;
  if (force || !settled_) return false;
  for (const core::TypeId type : {core::TypeId::of<core::Transform>(), core::TypeId::of<MindMapNode>(),
                                  core::TypeId::of<ct::TextBoxContent>()}) {
    const auto found = changes.changed_by_type.find(type);
    if (found == changes.changed_by_type.end()) continue;
    for (const core::Entity entity : found->second) {
      // The change sets also cover entities that are not nodes; moving some other shape must not
      // cost a full pass.
      if (world.world.has<MindMapNode>(entity)) return false;
    }
  }
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    (void)node;
    if (!has_outline_or_is_hidden(world, entity)) return false;
  }
  return true;
}

void MindMapRenderer::update_world(core::WorldContext& world, std::span<const core::Entity>) {
  const bool loading = fonts_are_loading(world);
  // A font that finished loading since the last update still forces one more full pass.
  const bool force = fonts_were_loading_ || loading;
  // Stored only after force is computed, because force needs the value from the previous update.
  fonts_were_loading_ = loading;
  if (quick_exit(world, force)) return;
  full_pass(world, force);
}

void MindMapRenderer::full_pass(core::WorldContext& world, bool force) {
  ++full_passes_;
  // The orphans' own children become orphans only now; the change sets that record these despawns are cleared
  // before the next update, so the next update must not take the quick exit.
  orphans_despawned_ = despawn_orphaned_nodes(world);
  // Listed after the orphans are gone, so the loop below does not visit despawned nodes.
  const std::vector<core::Entity> nodes = list_nodes(world);
  const core::EntitySet hidden = compute_hidden_mind_map_nodes(world);

  bool hidden_touched = false;
  for (const core::Entity entity : world.changes.changed) {
    if (hidden.contains(entity)) {
      hidden_touched = true;
      break;
    }
  }
  // Read before this pass may raise the same flag itself near its end. When it is set, every
  // visible node is fitted in full and the relayout set stays empty.
  const bool every_node = world.changes.structure_changed;
  const core::EntitySet relayout =
      every_node ? core::EntitySet{} : world.changes.changed_entities_of<MindMapNode, ct::TextBoxContent>();

  // Declared before the borrow taken from it, so this handle is destroyed after that borrow.
  std::optional<text::SharedFontLoader> shared;
  if (const auto* resource = world.resource<text::SharedFontLoader>()) shared = *resource;
  std::optional<core::RefMut<text::FontLoader>> store;
  if (shared) store.emplace(shared->borrow_mut());
  text::FontSource* fonts = store ? &**store : nullptr;

  bool visibility_changed = false;
  bool pending = false;
  for (const core::Entity node : nodes) {
    if (hidden.contains(node)) {
      if (hide_node(world, node)) visibility_changed = true;
      continue;
    }
    if (world.world.has<MindMapHidden>(node)) {
      reveal_node(world, node);
      visibility_changed = true;
      full_fit(world, node, fonts);
    } else {
      sync_node_title_text_box(world, node);
      // Once settled, only affected nodes pay for a full fit. If one title out of 50 visible nodes
      // changes, that node gets full_fit and the other 49 just sync their text box and height.
      if (settled_ && !force) {
        if (fonts == nullptr) {
          fit_mind_map_node_height(world, node);
        } else if (every_node || relayout.contains(node)) {
          full_fit(world, node, fonts);
        } else {
          (void)text::sync_text_box(node, world, *fonts);
          fit_mind_map_node_height(world, node);
        }
      } else {
        full_fit(world, node, fonts);
      }
    }
    style_mind_map_node_outline(world, node);
    follow_parent(world, node);
    // Hidden nodes never get here, so their titles cannot keep the renderer unsettled.
    if (title_waits_for_layout(world, node)) pending = true;
  }
  // Ends the mutable font borrow before the map-wide steps run.
  store.reset();

  // While a title is pending, this stays false and the next update runs a full pass even without
  // changes.
  settled_ = !pending;
  if (hidden_touched || visibility_changed) world.changes.structure_changed = true;

  // Layout comes after the loop because it needs the fitted nodes. Missing connectors are spawned
  // before connectors are refreshed, and badges are updated before they are placed.
  layout_mind_maps(world);
  spawn_missing_connectors(world);
  update_mind_map_badges(world);
  refresh_mind_map_connectors(world, nullptr);
  place_mind_map_badges(world, nullptr);
}

}  // namespace quillmere::plugins::mindmap_node
