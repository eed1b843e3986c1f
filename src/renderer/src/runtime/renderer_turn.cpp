// One renderer's turn of a frame: which entities it owns and is asked to prepare, its prepare call, and the
// item cache brought up to date with what it made, entity by entity.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "frame_steps.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::renderer::frame_steps {

namespace {

using core::Entity;
using core::EntitySet;

// What the steps of one turn share: the renderer, the set it owns with its ordered list, and the entities it
// is asked to prepare.
class RendererTurn {
 public:
  RendererTurn(FrameState& frame, RenderRuntime& rt, core::WorldContext& world, ElementRenderer& renderer)
      : frame_(frame),
        rt_(rt),
        world_(world),
        renderer_(renderer),
        flags_(frame.flags),
        name_(renderer.name()),
        start_ms_(now_unix_ms()),
        owned_(rt.owned_by_renderer[std::string(name_)]),
        order_(rt.owned_in_order.find(name_)),
        order_kept_(order_ != rt.owned_in_order.end()) {}

  void run();

 private:
  // Every change of the owned set goes to its list in entity order too, while that list is kept.
  void owned_changed(Entity entity, bool joined) {
    if (!order_kept_ || follow_owned_change(order_->second, entity, joined)) return;
    rt_.owned_in_order.erase(order_);
    order_kept_ = false;
  }
  void own(Entity entity) {
    if (!owned_.insert(entity).second) return;
    owned_changed(entity, true);
    note_outside_index_change(rt_, entity);
  }
  void disown(Entity entity) {
    if (owned_.erase(entity) == 0) return;
    owned_changed(entity, false);
    note_outside_index_change(rt_, entity);
  }
  // Owns the entity and asks for it when the renderer says it owns it.
  void ask_if_owned(Entity entity) {
    if (!renderer_.owns(world_, entity)) return;
    own(entity);
    changed_.push_back(entity);
  }

  void list_owned_on_rebuild();
  void list_touched();
  void add_follow_ups();
  void decide_flags();
  void add_view_change();
  void add_newly_visible();
  void add_moving();
  void add_refresh_set();
  void add_moved_tree();
  bool settle_changed();
  void prepare_and_cache();
  void assign_z_keys(std::vector<DrawItem>& items);
  void update_item_cache(std::vector<DrawItem>& items);
  std::vector<Entity> owned_visible() const;

  FrameState& frame_;
  RenderRuntime& rt_;
  core::WorldContext& world_;
  ElementRenderer& renderer_;
  const FrameFlags& flags_;
  const std::string_view name_;
  const double start_ms_;
  EntitySet& owned_;
  const NameMap<OwnedOrder>::iterator order_;
  bool order_kept_;
  std::span<const core::TypeId> watched_;
  std::vector<Entity> changed_;
  bool filter_ = false;
  bool settings_changed_ = false;
  bool animating_ = false;
  bool camera_redraw_ = false;
  bool interaction_redraw_ = false;
  bool camera_only_ = false;
  bool full_prepare_ = false;
};

void RendererTurn::run() {
  renderer_.begin_frame();
  watched_ = renderer_.watched_components();
  if (flags_.rebuild_all) {
    list_owned_on_rebuild();
  } else {
    list_touched();
  }
  if (!changed_.empty()) renderer_.entities_changed(world_, changed_);
  if (!flags_.rebuild_all) add_follow_ups();
  decide_flags();
  add_view_change();
  add_newly_visible();
  add_moving();
  add_refresh_set();
  add_moved_tree();
  if (!settle_changed()) {
    frame_.stats.bookkeeping_ms += now_unix_ms() - start_ms_;
    return;
  }
  sort_entities(changed_);
  frame_.stats.bookkeeping_ms += now_unix_ms() - start_ms_;
  prepare_and_cache();
}

// On a rebuild every entity the renderer owns is asked for, and the owned set starts from them.
void RendererTurn::list_owned_on_rebuild() {
  const std::vector<Entity>& all_entities = frame_.all_entities;
  if (renderer_.owned_with().empty()) {
    for (const Entity entity : all_entities) {
      if (renderer_.owns(world_, entity)) changed_.push_back(entity);
    }
  } else {
    // Only the entities carrying one of its owner types are asked about, and of those only the ones listed
    // before the first turn, as every entity is for a renderer that names none.
    for (const Entity entity : ownership_candidates(renderer_, world_, all_entities)) {
      const auto listed = std::ranges::lower_bound(all_entities, entity.index, {}, &Entity::index);
      if (listed == all_entities.end() || *listed != entity) continue;
      if (renderer_.owns(world_, entity)) changed_.push_back(entity);
    }
  }
  // The owned set is empty here: sized once for the whole board instead of growing through it.
  owned_.reserve(changed_.size());
  for (const Entity entity : changed_) own(entity);
}

// The entities with a change of a watched component: owned ones are asked for, the others let go of with
// their entries; and the owned children of each, placed through its transform.
void RendererTurn::list_touched() {
  const EntitySet touched = world_.changes.changed_entities(watched_);
  // Asked once: most touched entities are another renderer's, and this one holds nothing for them.
  const auto cached = rt_.cached_by_renderer.find(name_);
  for (const Entity entity : touched) {
    if (renderer_.owns(world_, entity)) {
      own(entity);
      changed_.push_back(entity);
    } else {
      disown(entity);
      if (cached == rt_.cached_by_renderer.end() || !cached->second.contains(entity)) continue;
      remove_cache(rt_, entity, name_);
      rt_.cache_changed.insert(entity);
    }
  }
  // A child is placed through its parent's transform, whoever draws the parent: a mind-map node moved by its
  // map's layout moves the title runs that hang under it.
  if (rt_.children_by_parent.empty()) return;
  for (const Entity entity : touched) {
    const auto* children = rt_.children_by_parent.find(entity);
    if (!children) continue;
    for (const Entity child : *children) ask_if_owned(child);
  }
}

// The despawned entities it owned, the entities asked for again, and on a new view size or zoom the visible
// entities of a fixed screen size.
void RendererTurn::add_follow_ups() {
  if (const auto noted = frame_.despawned_owned.find(name_); noted != frame_.despawned_owned.end()) {
    changed_.insert(changed_.end(), noted->second.begin(), noted->second.end());
  }
  for (const Entity entity : frame_.requests) ask_if_owned(entity);
  if (flags_.view_changed) {
    for (const Entity entity : frame_.visible) {
      if (world_.get<core::FixedScreenSize>(entity) && renderer_.owns(world_, entity)) {
        own(entity);
        changed_.push_back(entity);
      }
    }
  }
  sort_entities(changed_);
}

void RendererTurn::decide_flags() {
  filter_ = !rt_.refresh_set || watched_.empty();
  settings_changed_ = filter_ && rt_.changed_renderers.contains(name_);
  animating_ = filter_ && renderer_.keep_animating();
  const bool redraws_on_camera = renderer_.redraws_on_camera_change();
  camera_redraw_ = filter_ && flags_.camera_changed && redraws_on_camera;
  interaction_redraw_ = filter_ && flags_.needs_redraw && renderer_.redraws_on_interaction();
  // An interaction redraw does not rule this out: a pan by a drag redraws the interaction in the same frames
  // that bring entities into view.
  camera_only_ = flags_.camera_changed && !animating_ && !settings_changed_ && !redraws_on_camera;
}

void RendererTurn::add_view_change() {
  if (!flags_.view_changed || flags_.rebuild_all || !filter_) return;
  for (const Entity entity : renderer_.entities_for_view_change(world_, frame_.visible, frame_.camera)) {
    ask_if_owned(entity);
  }
}

// Newly visible entities without items yet.
void RendererTurn::add_newly_visible() {
  if (!camera_only_ || !renderer_.prepares_newly_visible()) return;
  // The smaller set is walked: a renderer owning little of the board (or nothing) does not visit the whole
  // view. The list is sorted later, so the walk's order does not matter.
  const EntitySet& visible = frame_.visible;
  const EntitySet* filled = filled_entries(rt_, name_);
  const bool walk_owned = owned_.size() < visible.size();
  const EntitySet& walked = walk_owned ? owned_ : visible;
  const EntitySet& other = walk_owned ? visible : owned_;
  for (const Entity entity : walked) {
    if (other.contains(entity) && !(filled && filled->contains(entity))) changed_.push_back(entity);
  }
}

void RendererTurn::add_moving() {
  if (!flags_.needs_redraw || interaction_redraw_) return;
  for (const Entity entity : frame_.moving) {
    if (owned_.contains(entity)) changed_.push_back(entity);
  }
  // The children of the moving entities, found through the children index (current since the frame's
  // children step) rather than by reading the parent of every owned entity; the list is sorted and made
  // distinct later.
  for (const Entity entity : frame_.moving) {
    const auto* children = rt_.children_by_parent.find(entity);
    if (!children) continue;
    for (const Entity child : *children) {
      if (owned_.contains(child)) changed_.push_back(child);
    }
  }
}

void RendererTurn::add_refresh_set() {
  if (!rt_.refresh_set) return;
  for (const Entity entity : *rt_.refresh_set) {
    if (owned_.contains(entity)) changed_.push_back(entity);
  }
}

// An interaction redraw re-prepares only what it moved; a renderer that owns nothing (the editor chrome)
// draws from the interaction state itself and still gets its turn.
void RendererTurn::add_moved_tree() {
  if (!interaction_redraw_) return;
  const EntitySet& moved_tree = frame_.moved_tree;
  const EntitySet& smaller = owned_.size() < moved_tree.size() ? owned_ : moved_tree;
  const EntitySet& larger = owned_.size() < moved_tree.size() ? moved_tree : owned_;
  for (const Entity entity : smaller) {
    if (larger.contains(entity)) changed_.push_back(entity);
  }
}

std::vector<Entity> RendererTurn::owned_visible() const {
  const EntitySet& visible = frame_.visible;
  std::vector<Entity> list;
  const EntitySet& smaller = owned_.size() < visible.size() ? owned_ : visible;
  const EntitySet& larger = owned_.size() < visible.size() ? visible : owned_;
  for (const Entity entity : smaller) {
    if (larger.contains(entity)) list.push_back(entity);
  }
  return list;
}

// False when the renderer has nothing to prepare and nothing asks it to draw again, so its turn ends here.
// A renderer asked to draw again without changed entities prepares every owned visible entity.
bool RendererTurn::settle_changed() {
  full_prepare_ = flags_.rebuild_all;
  if (!changed_.empty()) return true;
  const bool owner_interaction_redraw = interaction_redraw_ && owned_.empty();
  if (!camera_redraw_ && !animating_ && !settings_changed_ && !owner_interaction_redraw) return false;
  changed_ = owned_visible();
  full_prepare_ = true;
  if (changed_.empty() && !flags_.camera_changed) remove_renderer_cache(rt_, name_);
  return true;
}

void RendererTurn::prepare_and_cache() {
  FrameStats& stats = frame_.stats;
  std::vector<DrawItem> items;
  const double prepare_start = now_unix_ms();
  renderer_.prepare(world_, changed_, frame_.context, items);
  const double prepare_ms = now_unix_ms() - prepare_start;
  stats.prepare_ms += prepare_ms;
  stats.renderers.push_back({name_, prepare_ms, static_cast<std::uint32_t>(changed_.size()),
                             static_cast<std::uint32_t>(items.size())});
  if (settings_changed_) rt_.changed_renderers.erase(rt_.changed_renderers.find(name_));

  const double cache_start = now_unix_ms();
  if (changed_.empty() && items.empty() && renderer_.clears_when_empty()) {
    remove_renderer_cache(rt_, name_);
  } else {
    assign_z_keys(items);
    update_item_cache(items);
  }
  stats.cache_update_ms += now_unix_ms() - cache_start;
}

void RendererTurn::assign_z_keys(std::vector<DrawItem>& items) {
  if (!renderer_.assigns_z_keys()) return;
  for (DrawItem& item : items) {
    if (item.layer == 1) apply_draw_key(item, entity_draw_key(world_, item.entity, frame_.raised));
  }
}

// The cache entries of every entity asked for or given items, by entity; after a full prepare, the entries
// it no longer makes are dropped.
void RendererTurn::update_item_cache(std::vector<DrawItem>& items) {
  const core::Rect& view = frame_.view;
  const auto item_order_less = [](const DrawItem& a, const DrawItem& b) {
    return entity_order_key(a.entity) < entity_order_key(b.entity);
  };
  // Renderers mostly answer in the order they were asked, which is entity order already.
  if (!std::is_sorted(items.begin(), items.end(), item_order_less)) {
    std::stable_sort(items.begin(), items.end(), item_order_less);
  }
  std::vector<Entity> affected = changed_;
  for (const DrawItem& item : items) affected.push_back(item.entity);
  sort_entities(affected);
  std::size_t next_item = 0;
  EntitySet produced;
  const RendererEntries entries = renderer_entries(rt_, name_);
  if (flags_.rebuild_all) reserve_renderer_entries(entries, affected.size(), items.size());
  // With no entries to begin with, every entry the renderer holds after this loop is made in it, so the stale
  // ones of a full prepare are known as they are made, without a set of what was produced.
  const bool fresh = entries.cached.empty();
  std::vector<Entity> fresh_stale;
  for (const Entity entity : affected) {
    while (next_item < items.size() && entity_order_key(items[next_item].entity) < entity_order_key(entity)) ++next_item;
    std::vector<DrawItem> own_items = take_entity_run(items, next_item, entity);
    if (!world_.world.contains(entity)) {
      // A despawned entity reaches the renderer so that it can let go of what it holds for it; whatever it
      // makes for it is not kept (a kept entry would be drawn, and held, for good).
      remove_cache(rt_, entity, name_);
      rt_.cache_changed.insert(entity);
      continue;
    }
    bool drawn = false;
    for (const DrawItem& item : own_items) drawn = drawn || bounds_meet(item.bounds, view);
    if (drawn) frame_.newly_drawn.insert(entity);
    if (!own_items.empty()) {
      if (!fresh) produced.insert(entity);
      if (!owned_.contains(entity) || !rt_.spatial_index.rect_of(entity)) rt_.drawn_outside_index.insert(entity);
    } else if (fresh && !owned_.contains(entity)) {
      fresh_stale.push_back(entity);
    }
    // An owned entity prepared without items is prepared again when it comes into view, unless the renderer
    // says nothing it waits for can give it items.
    const bool settled = own_items.empty() && !renderer_.empty_entry_waits(world_, entity) && owned_.contains(entity);
    set_cache(rt_, entries, entity, name_, std::move(own_items), settled);
    // A rebuilt cache rebuilds the whole draw list, which reads no changed set.
    if (!flags_.rebuild_all) rt_.cache_changed.insert(entity);
  }
  // A full prepare restates everything the renderer draws, so items it made earlier for entities it does not
  // own and did not make again are stale (the chrome of a selection that has moved on).
  if (!full_prepare_) return;
  std::vector<Entity> stale = std::move(fresh_stale);
  if (!fresh) {
    for (const Entity entity : entries.cached) {
      if (!owned_.contains(entity) && !produced.contains(entity)) stale.push_back(entity);
    }
  }
  for (const Entity entity : stale) {
    remove_cache(rt_, entity, name_);
    rt_.cache_changed.insert(entity);
  }
}

}  // namespace

void run_renderer_turn(FrameState& frame, RenderRuntime& rt, core::WorldContext& world, ElementRenderer& renderer) {
  RendererTurn(frame, rt, world, renderer).run();
}

}  // namespace quillmere::renderer::frame_steps
