/*
 * Keeps the entities that draw each text box in step with the box's content, once per world
 * update. Scroll requests and a switch of the owner filter come first because they mark boxes as
 * changed, and the main pass then reads those marks in the same frame. That pass lays out visible
 * boxes at once and out-of-view boxes as time allows. Two stores carry work between frames:
 * pending_ holds boxes to retry, while waiting_ and its cell map, queue and largest half sizes
 * hold boxes out of view and must change together through wait and take_back.
 */
#include "system/text_renderer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/text_owner_mask.hpp"
#include "quillmere/core/components/text_present.hpp"
#include "quillmere/core/components/text_scroll_request.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::text {

namespace {

namespace ct = core::text;
using core::Entity;
using core::WorldContext;

// The board's fonts for one step: the renderer's own source, or an exclusive borrow of the published store
// that ends with this object.
class FontAccess {
 public:
  FontAccess() = default;
  explicit FontAccess(FontSource* source) : source_(source) {}
  // Members are initialised in declaration order, so store_ is filled before source_ is read
  // through it. Declaring source_ first would read store_ before it exists.
  explicit FontAccess(core::RefMut<FontLoader> store) : store_(std::move(store)), source_(store_->get()) {}

  FontSource* get() const { return source_; }
  explicit operator bool() const { return source_ != nullptr; }

 private:
  std::optional<core::RefMut<FontLoader>> store_;
  FontSource* source_ = nullptr;
};

// The same for readers.
class FontReader {
 public:
  FontReader() = default;
  explicit FontReader(const FontSource* source) : source_(source) {}
  explicit FontReader(core::Ref<FontLoader> store) : store_(std::move(store)), source_(store_->get()) {}

  const FontSource* get() const { return source_; }
  explicit operator bool() const { return source_ != nullptr; }

 private:
  std::optional<core::Ref<FontLoader>> store_;
  const FontSource* source_ = nullptr;
};

// A fixed source wins over a published store. With neither, the result tests false and holds no
// borrow.
FontAccess borrow_fonts(WorldContext& world, FontSource* fixed) {
  if (fixed) return FontAccess(fixed);
  if (const auto* shared = world.resource<SharedFontLoader>()) return FontAccess(shared->borrow_mut());
  return {};
}

FontReader read_fonts(const WorldContext& world, const FontSource* fixed) {
  if (fixed) return FontReader(fixed);
  if (const auto* shared = world.resource<SharedFontLoader>()) return FontReader(shared->borrow());
  return {};
}

// Falls back to the system clock when no WorldClock is published or the published one holds no
// clock.
const utils::Clock& clock_of(const WorldContext& world) {
  const auto* published = world.resource<core::WorldClock>();
  return published && published->clock ? *published->clock : utils::system_clock();
}

double steady_ms(const utils::Clock& clock) {
  return std::chrono::duration<double, std::milli>(clock.steady_now().time_since_epoch()).count();
}

// Gives a fixed order by index, then generation, so the work done in a frame does not depend on
// how queries or sets happen to iterate.
bool entity_before(Entity a, Entity b) {
  return a.index != b.index ? a.index < b.index : a.generation < b.generation;
}

// The ids are copied out before use, so callers can change the world without a query still
// running.
std::vector<Entity> text_boxes(const WorldContext& world) {
  std::vector<Entity> boxes;
  for (auto [entity, content] : world.query<const ct::TextBoxContent>()) {
    (void)content;
    boxes.push_back(entity);
  }
  std::sort(boxes.begin(), boxes.end(), entity_before);
  return boxes;
}

bool any_text_box(const WorldContext& world) {
  for (auto [entity, content] : world.query<const ct::TextBoxContent>()) {
    (void)entity;
    (void)content;
    return true;
  }
  return false;
}

// The change mark matters as much as the flag: main_pass finds its boxes through the change
// records, not by looking for layout_dirty.
void mark_for_layout(WorldContext& world, Entity entity) {
  if (auto content = world.get_mut<ct::TextBoxContent>(entity)) content->layout_dirty = true;
  world.changes.mark_changed<ct::TextBoxContent>(entity);
}

// The owner id that counts for the filter: the entity's own, else its parent's.
std::optional<std::string> owner_of(const WorldContext& world, Entity entity) {
  // An owner on the entity itself ends the search even when its user_id is empty; the parent is
  // not asked then.
  if (const auto owner = world.get<core::EntityOwner>(entity)) return owner->user_id;
  if (const auto parent = world.get<core::Parent>(entity)) {
    if (const auto owner = world.get<core::EntityOwner>(parent->entity)) return owner->user_id;
  }
  return std::nullopt;
}

// Ids are gathered before the first despawn, so the loop that changes the world no longer reads
// the links.
void despawn_links(WorldContext& world, const ct::TextBoxLinks& links) {
  std::vector<Entity> all;
  for (const auto* list : {&links.run_entities, &links.decoration_entities, &links.emoji_entities,
                           &links.selection_entities, &links.highlight_entities}) {
    all.insert(all.end(), list->begin(), list->end());
  }
  if (links.caret_entity) all.push_back(*links.caret_entity);
  if (links.background_entity) all.push_back(*links.background_entity);
  for (const Entity entity : all) (void)world.despawn(entity);
}

// Label for the timing line. A box without a type of its own under a parent of type "note" counts
// as "child_of:note".
std::string type_label(const WorldContext& world, Entity entity) {
  if (const auto type = world.get<core::EntityType>(entity)) return type->name;
  if (const auto parent = world.get<core::Parent>(entity)) {
    if (const auto type = world.get<core::EntityType>(parent->entity)) return "child_of:" + type->name;
  }
  return "unknown";
}

// The entities whose TextBoxContent was written this frame: marked for the type, or created with one.
std::vector<Entity> changed_text_boxes(const WorldContext& world) {
  const auto& changes = world.changes;
  const auto per_type = changes.changed_by_type.find(core::TypeId::of<ct::TextBoxContent>());
  std::vector<Entity> dirty;
  for (const Entity entity : changes.changed_entities_of<ct::TextBoxContent>()) {
    // A marked entity is kept even if its content has since gone; main_pass drops it when it reads
    // the content. An unmarked one needs content now to count.
    const bool marked = per_type != changes.changed_by_type.end() && per_type->second.contains(entity);
    if (marked || world.get<ct::TextBoxContent>(entity)) dirty.push_back(entity);
  }
  std::sort(dirty.begin(), dirty.end(), entity_before);
  return dirty;
}

// Collects only fonts set on spans of paragraphs and the two list kinds. The box's own font_id is
// not part of the blocks, so the caller adds it.
void add_block_fonts(const ct::Blocks& blocks, std::set<std::string>& fonts) {
  const auto add_spans = [&](const std::vector<ct::TextSpan>& spans) {
    for (const auto& span : spans) {
      if (span.style.font_id) fonts.insert(*span.style.font_id);
    }
  };
  for (const auto& block : blocks) {
    if (const auto* paragraph = std::get_if<ct::Paragraph>(&block)) {
      add_spans(paragraph->spans);
    } else if (const auto* bullets = std::get_if<ct::BulletList>(&block)) {
      for (const auto& item : bullets->items) add_spans(item.spans);
    } else if (const auto* numbers = std::get_if<ct::NumberedList>(&block)) {
      for (const auto& item : numbers->items) add_spans(item.spans);
    }
  }
}

}  // namespace

// ---- Renderer operations ----

void TextRenderer::entities_changed(WorldContext& world, std::span<const Entity> entities) {
  const utils::Clock& clock = clock_of(world);
  const double start = steady_ms(clock);
  FontAccess fonts = borrow_fonts(world, fixed_fonts_);
  // Leaving here keeps preloaded_ false, so is_world_ready goes on answering no while a text box
  // exists, until a later call finds fonts.
  if (!fonts) return;
  std::set<std::string> ids;
  for (const Entity entity : entities) {
    const auto content = world.get<ct::TextBoxContent>(entity);
    if (!content) continue;
    std::set<std::string> box_fonts{content->font_id};
    add_block_fonts(content->blocks, box_fonts);
    for (const auto& id : box_fonts) {
      fonts.get()->request_font(id);
      ids.insert(id);
    }
  }
  // The first call with entities fixes the set that is_world_ready and font_progress watch. Later
  // calls still request fonts but do not widen that set, so a ready world does not turn unready
  // through new boxes.
  if (!entities.empty() && !preloaded_) {
    preloaded_fonts_ = ids;
    preloaded_ = true;
  }
  const double elapsed = steady_ms(clock) - start;
  if (elapsed < slow_pass_ms) return;
  auto& log = utils::logger(plugin_log_target);
  if (!log.should_log(spdlog::level::debug)) return;
  log.debug("perf text.preload took {:.2f}ms entities={} fonts={}", elapsed, entities.size(), ids.size());
}

void TextRenderer::init_world(WorldContext& world) {
  if (any_text_box(world)) {
    world.insert_resource(core::TextPresent{});
  } else {
    // With no text box there is nothing to preload: the font set stays empty and is_world_ready
    // answers yes at once.
    preloaded_ = true;
  }
}

// The entity list is ignored, because the pass finds its boxes through the change records and its
// own queues.
void TextRenderer::update_world(WorldContext& world, std::span<const Entity>) { sync_all_textboxes(world); }

bool TextRenderer::is_world_ready(const WorldContext& world) const {
  if (!preloaded_) return !any_text_box(world);
  if (preloaded_fonts_.empty()) return true;
  const FontReader fonts = read_fonts(world, fixed_fonts_);
  if (!fonts) return false;
  return std::all_of(preloaded_fonts_.begin(), preloaded_fonts_.end(),
                     [&](const std::string& id) { return fonts.get()->font_ready(id); });
}

std::pair<std::size_t, std::size_t> TextRenderer::font_progress(const WorldContext& world) const {
  const std::size_t total = preloaded_fonts_.size();
  const FontReader fonts = read_fonts(world, fixed_fonts_);
  if (!fonts) return {0, total};
  const auto ready = std::count_if(preloaded_fonts_.begin(), preloaded_fonts_.end(),
                                   [&](const std::string& id) { return fonts.get()->font_ready(id); });
  return {static_cast<std::size_t>(ready), total};
}

bool TextRenderer::owns(const WorldContext& world, Entity entity) const {
  return static_cast<bool>(world.get<ct::TextBoxContent>(entity));
}

std::span<const core::TypeId> TextRenderer::owned_with() const {
  // Static because the returned span only points at the array.
  static const core::TypeId types[] = {core::TypeId::of<ct::TextBoxContent>()};
  return types;
}

std::span<const core::TypeId> TextRenderer::watched_components() const {
  // Beside what moves or reorders a box, its own content and scroll requests: an edit or a scroll changes
  // nothing else, and the pass must still run for it.
  static const core::TypeId watched[] = {
      core::TypeId::of<core::Transform>(),        core::TypeId::of<ct::TextContent>(),
      core::TypeId::of<core::BoundingBox>(),      core::TypeId::of<core::ZIndex>(),
      core::TypeId::of<core::ZOrder>(),           core::TypeId::of<ct::TextBoxContent>(),
      core::TypeId::of<core::TextScrollRequest>()};
  return watched;
}

// ---- The pass ----

void TextRenderer::sync_all_textboxes(WorldContext& world) {
  // Cleared first, so a pass that stops early for want of fonts reports zeros and not the figures
  // of the frame before.
  last_pass_ = TextSyncPass{};
  apply_scroll_requests(world);
  follow_owner_filter(world);
  const bool have_fonts = fixed_fonts_ || world.resource<SharedFontLoader>();
  if (!have_fonts) {
    // This branch can run frame after frame, so the set keeps a box from being queued twice. A box
    // may end up both here and in waiting_; main_pass takes it back from there once fonts exist.
    std::unordered_set<Entity> queued(pending_.begin(), pending_.end());
    for (const Entity entity : text_boxes(world)) {
      if (queued.insert(entity).second) pending_.push_back(entity);
    }
    return;
  }
  main_pass(world);
  blink_carets(world);
}

void TextRenderer::apply_scroll_requests(WorldContext& world) {
  // Copied out first, because the loop below removes the very component this query walks.
  std::vector<std::pair<Entity, float>> requests;
  for (auto [entity, request] : world.query<const core::TextScrollRequest>()) requests.emplace_back(entity, request.delta);
  std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return entity_before(a.first, b.first); });
  for (const auto& [entity, delta] : requests) {
    bool has_box = false;
    if (auto content = world.get_mut<ct::TextBoxContent>(entity)) {
      // Scrolling stops at the top: 10 with a delta of -25 gives -15, stored as 0. There is no
      // upper limit at this point. std::max returns its first argument when that is NaN, hence the
      // separate test on the next line.
      const float scrolled = std::max(content->scroll_y + delta, 0.0f);
      content->scroll_y = std::isnan(scrolled) ? 0.0f : scrolled;
      content->layout_dirty = true;
      has_box = true;
    }
    // The flag lets the mutable access to the content end before sync_text_box is given the whole
    // world.
    if (has_box) {
      // Laid out at once, in view or not. The result can be dropped because the mark below brings
      // the box into main_pass in the same frame.
      if (FontAccess fonts = borrow_fonts(world, fixed_fonts_)) (void)sync_text_box(entity, world, *fonts.get());
      world.changes.mark_changed<ct::TextBoxContent>(entity);
    }
    (void)world.remove_component<core::TextScrollRequest>(entity);
  }
}

void TextRenderer::follow_owner_filter(WorldContext& world) {
  const auto* filter = world.resource<core::TextOwnerFilter>();
  const bool active = filter && filter->active;
  // Work is done only when the filter is switched on or off; in other frames this returns before
  // any box is queried.
  if (active == owner_filter_applied_) return;
  const std::vector<Entity> boxes = text_boxes(world);
  if (active) {
    const std::string own_id = filter->local_user_id;
    for (const Entity entity : boxes) {
      const auto owner = owner_of(world, entity);
      // Boxes with no owner or an empty owner id are kept; only those with another user's id lose
      // their drawn entities.
      if (!owner || owner->empty() || *owner == own_id) continue;
      // The links are copied so that access to the component ends before its entities are
      // despawned and an empty set replaces it. Old links left in place would name despawned
      // entities.
      std::optional<ct::TextBoxLinks> links;
      if (const auto current = world.get<ct::TextBoxLinks>(entity)) links = *current;
      if (!links) continue;
      despawn_links(world, *links);
      (void)world.insert_component(entity, ct::TextBoxLinks{});
    }
  }
  // Both directions need this: switching off must lay out again the boxes whose entities were
  // removed when it was switched on.
  for (const Entity entity : boxes) mark_for_layout(world, entity);
  owner_filter_applied_ = active;
}

void TextRenderer::main_pass(WorldContext& world) {
  const utils::Clock& clock = clock_of(world);
  const double start = steady_ms(clock);
  std::uint64_t skipped = 0;
  TextSyncPass& pass = last_pass_;
  pass.ran_main_pass = true;

  std::vector<Entity> dirty = changed_text_boxes(world);
  std::map<std::string, std::size_t> types;
  for (const Entity entity : dirty) {
    if (world.get<core::Parent>(entity)) ++pass.parented;
    ++types[type_label(world, entity)];
  }
  // Covers worlds that had no text box when init_world ran and gained one later.
  if (!dirty.empty() && !world.has_resource<core::TextPresent>()) world.insert_resource(core::TextPresent{});
  const auto* view = world.resource<renderer::ViewResource>();
  // Everything looked at below is this frame's: the changed boxes, the retries, and the waiting boxes that
  // changed, moved or went; the other waiting boxes are not touched.
  {
    // Holds what is already in dirty, so a box that is changed, retried and moved in one frame is
    // still handled once.
    std::unordered_set<Entity> listed(dirty.begin(), dirty.end());
    for (const Entity entity : pending_) {
      if (listed.insert(entity).second) dirty.push_back(entity);
    }
    pending_.clear();
    // Whatever is handled now must leave the grid first. If it is put off again below, wait files
    // it under its present position; an entry still there would keep the old one.
    for (const Entity entity : dirty) take_back(entity);
    if (!waiting_.empty()) {
      for (const Entity entity : world.changes.despawned) take_back(entity);
      // A waiting box that moved waits where it went, unless that is in view.
      const auto moved = [&](const core::EntitySet& changed) {
        for (const Entity entity : changed) {
          if (!waiting_.contains(entity)) continue;
          // Taken back and filed anew, because the cell key comes from the old centre. The box
          // keeps its earlier place in the queue as long as its old entry is there. Without a view
          // or an extent it joins this frame's boxes instead.
          take_back(entity);
          const auto extent = text_box_extent(world, entity);
          if (extent && view && !text_box_extent_visible(*extent, *view)) {
            wait(entity, *extent);
          } else if (listed.insert(entity).second) {
            dirty.push_back(entity);
          }
        }
      };
      moved(world.changes.changed_entities_of<core::Transform>());
      moved(world.changes.changed_entities_of<core::BoundingBox>());
    }
  }
  // Counted before view arrivals join, so boxes brought in by a view change are not part of this
  // figure.
  pass.dirty = dirty.size();

  {
    // The block ends this exclusive borrow before the later one in this function begins. The
    // source is not tested here because sync_all_textboxes has already made sure that one exists.
    FontAccess fonts = borrow_fonts(world, fixed_fonts_);
    const std::string default_font(fonts.get()->default_font_id());
    if (!fonts.get()->font_ready(default_font)) {
      fonts.get()->request_font(default_font);
      // Without the default font nothing is laid out, and the whole list is retried, which also
      // keeps frames coming. last_view_ is not yet updated at this point, so a view change in this
      // frame is still noticed by the pass that gets further.
      pending_ = std::move(dirty);
      return;
    }
  }

  // Waiting boxes a view change brought into view join this frame's visible ones.
  bool view_moved = false;
  if (view) {
    const std::array<float, 5> now{view->x, view->y, view->half_width, view->half_height, view->zoom};
    // The first view seen counts as a move. Without a view nothing counts as moved, and spare time
    // may go to waiting boxes.
    view_moved = !last_view_ || *last_view_ != now;
    last_view_ = now;
  }
  if (view && view_moved && !waiting_.empty()) {
    // A separate list, because take_back edits the cell lists that come_into_view walks.
    std::vector<Entity> arrived;
    come_into_view(world, *view, arrived);
    for (const Entity entity : arrived) {
      take_back(entity);
      dirty.push_back(entity);
    }
  }

  std::vector<Entity> urgent;
  std::vector<Entity> visible;
  std::vector<Entity> offscreen;
  for (const Entity entity : dirty) {
    const auto content = world.get<ct::TextBoxContent>(entity);
    if (!content) continue;
    const bool is_urgent = content->is_editing || content->js_editing || content->drag_anchor.has_value();
    // Being edited does not help a box that is out of view: it takes its turn with the other
    // off-screen ones.
    if (!text_box_visible(world, entity, view)) {
      offscreen.push_back(entity);
    } else {
      (is_urgent ? urgent : visible).push_back(entity);
    }
  }
  urgent.insert(urgent.end(), visible.begin(), visible.end());

  FontAccess fonts = borrow_fonts(world, fixed_fonts_);
  // No limit applies to boxes in view, but their time counts: the budget runs from the start of
  // the pass.
  for (const Entity entity : urgent) {
    if (!sync_text_box(entity, world, *fonts.get(), &skipped)) pending_.push_back(entity);
    ++pass.synced;
  }
  // Out-of-view boxes, this frame's first, within the per-frame count and the budget, which is checked
  // before each box.
  std::size_t handled = 0;
  const auto room = [&] {
    // Reaching the count does not set over_time. With 100 changed boxes out of view and time to
    // spare, 64 are laid out and 36 are put off; if the visible boxes alone took 9 ms, all 100 are
    // put off and over_time is set.
    if (handled >= offscreen_per_frame) return false;
    if (steady_ms(clock) - start > frame_budget_ms) {
      pass.over_time = true;
      return false;
    }
    return true;
  };
  std::size_t next = 0;
  for (; next < offscreen.size() && room(); ++next) {
    if (!sync_text_box(offscreen[next], world, *fonts.get(), &skipped)) pending_.push_back(offscreen[next]);
    ++pass.synced;
    ++handled;
  }
  for (std::size_t i = next; i < offscreen.size(); ++i) {
    const auto extent = text_box_extent(world, offscreen[i]);
    if (extent) {
      wait(offscreen[i], *extent);
    } else {
      // Without an extent the box cannot be filed in a cell, so it is retried next frame.
      pending_.push_back(offscreen[i]);
    }
  }
  // Time left in a frame that did not move the view goes to the boxes that wait longest.
  if (!view_moved) {
    // handled carries on from the loop above, so new and old off-screen boxes share one limit of
    // 64 per frame.
    while (!waiting_order_.empty() && !pass.over_time && room()) {
      const Entity entity = waiting_order_.front();
      // Popped before take_back, which may clear or rebuild this queue. A false result means a
      // leftover entry of a box that is no longer waiting.
      waiting_order_.pop_front();
      if (!take_back(entity)) continue;
      if (!world.get<ct::TextBoxContent>(entity)) continue;
      if (!sync_text_box(entity, world, *fonts.get(), &skipped)) pending_.push_back(entity);
      ++pass.synced;
      ++handled;
    }
  }
  pass.deferred = waiting_.size();
  pass.skipped = static_cast<std::size_t>(skipped);
  pass.elapsed_ms = steady_ms(clock) - start;

  if (pass.elapsed_ms < slow_pass_ms) return;
  auto& log = utils::logger(system_log_target);
  if (!log.should_log(spdlog::level::debug)) return;
  std::string labels;
  for (const auto& [label, count] : types) {
    if (!labels.empty()) labels += ',';
    labels += fmt::format("{}={}", label, count);
  }
  // The dirty figure printed here is counted afresh from the change records, so it can differ from
  // pass.dirty, which includes retried and moved boxes.
  log.debug("perf text.sync_all_textboxes took {:.2f}ms dirty={} parented={} deferred={} over_time={} "
            "pending_after={} skipped={} types=[{}]",
            pass.elapsed_ms, changed_text_boxes(world).size(), pass.parented, pass.deferred, pass.over_time,
            pending_.size() + waiting_.size(), pass.skipped, labels);
}

// ---- Boxes waiting out of view ----

namespace {

// Floor, not truncation, keeps cells equally wide across zero: with size 2048, 3000 falls in cell
// 1 and -1 in cell -1. The clamp keeps the cast within 32 bits, and values that are not finite go
// to cell 0.
std::int32_t waiting_cell_of(float value, float size) {
  const float cell = std::floor(value / size);
  if (!std::isfinite(cell)) return 0;
  return static_cast<std::int32_t>(std::clamp(cell, -2.0e9f, 2.0e9f));
}

// x fills the high half and y the low half. Both pass through an unsigned 32-bit type so that a
// negative y does not spread its sign into x: (1, -1) becomes 0x00000001FFFFFFFF.
std::uint64_t waiting_cell_key(std::int32_t x, std::int32_t y) {
  return (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(y);
}

}  // namespace

void TextRenderer::wait(Entity entity, const TextBoxExtent& extent) {
  WaitingBox box;
  box.centre_x = extent.centre.x;
  box.centre_y = extent.centre.y;
  box.half_x = extent.half.x;
  box.half_y = extent.half.y;
  // Filed under the centre's cell only, even if the box covers several; come_into_view widens its
  // search to make up for that.
  box.cell = waiting_cell_key(waiting_cell_of(box.centre_x, waiting_cell_size),
                              waiting_cell_of(box.centre_y, waiting_cell_size));
  // A box already waiting keeps its stored position, so a caller with a new extent must call
  // take_back first. Leaving here also prevents a second cell entry.
  if (!waiting_.emplace(entity, box).second) return;
  waiting_cells_[box.cell].push_back(entity);
  waiting_order_.push_back(entity);
  // An infinite half size would make the search reach infinite, which waiting_cell_of turns into
  // cell 0, so it is left out of the maximum.
  if (std::isfinite(box.half_x)) waiting_half_x_ = std::max(waiting_half_x_, box.half_x);
  if (std::isfinite(box.half_y)) waiting_half_y_ = std::max(waiting_half_y_, box.half_y);
}

bool TextRenderer::take_back(Entity entity) {
  const auto found = waiting_.find(entity);
  if (found == waiting_.end()) return false;
  if (const auto cell = waiting_cells_.find(found->second.cell); cell != waiting_cells_.end()) {
    auto& list = cell->second;
    // The last entry fills the gap, which avoids shifting the list. Order within a cell is free,
    // since come_into_view sorts its result.
    if (const auto at = std::find(list.begin(), list.end(), entity); at != list.end()) {
      *at = list.back();
      list.pop_back();
    }
    if (list.empty()) waiting_cells_.erase(cell);
  }
  waiting_.erase(found);
  // The largest half sizes only grow while boxes wait, so they may be larger than needed, and
  // start again from zero once none is left.
  if (waiting_.empty()) {
    waiting_order_.clear();
    waiting_half_x_ = 0;
    waiting_half_y_ = 0;
  } else if (waiting_order_.size() > 2 * waiting_.size() + 64) {
    // Entries of boxes taken back are skipped when met; drop them once they outnumber the rest.
    std::unordered_set<Entity> kept;
    std::deque<Entity> order;
    for (const Entity queued : waiting_order_) {
      if (waiting_.contains(queued) && kept.insert(queued).second) order.push_back(queued);
    }
    waiting_order_ = std::move(order);
  }
  return true;
}

void TextRenderer::come_into_view(const WorldContext& world, const renderer::ViewResource& view,
                                  std::vector<Entity>& out) {
  // No waiting box is tall enough on screen at this zoom.
  if (!(2.0f * waiting_half_y_ * view.zoom >= min_visible_text_box_pixels)) return;
  const float margin = text_box_view_margin(view);
  // Boxes are filed by centre, so the search reaches further by the largest half size. With the
  // view at 0, half width 1000, margin 100 and largest half 948, the reach is 2048 and the cells
  // run from -1 to 1.
  const float reach_x = view.half_width + margin + waiting_half_x_;
  const float reach_y = view.half_height + margin + waiting_half_y_;
  const std::int32_t x0 = waiting_cell_of(view.x - reach_x, waiting_cell_size);
  const std::int32_t x1 = waiting_cell_of(view.x + reach_x, waiting_cell_size);
  const std::int32_t y0 = waiting_cell_of(view.y - reach_y, waiting_cell_size);
  const std::int32_t y1 = waiting_cell_of(view.y + reach_y, waiting_cell_size);
  const auto look = [&](const std::vector<Entity>& boxes) {
    for (const Entity entity : boxes) {
      // Relies on cell lists naming only boxes in waiting_, which wait and take_back keep true; at
      // would throw otherwise.
      const WaitingBox& box = waiting_.at(entity);
      const TextBoxExtent extent{{box.centre_x, box.centre_y}, {box.half_x, box.half_y}};
      if (text_box_extent_visible(extent, view)) out.push_back(entity);
    }
  };
  // Computed in double because the product could overflow integers. The cheaper walk is then
  // chosen: a range of 50 by 40 is 2000 lookups, so with 300 filled cells those 300 are walked
  // instead.
  const double cells = (double(x1) - double(x0) + 1.0) * (double(y1) - double(y0) + 1.0);
  if (cells > static_cast<double>(waiting_cells_.size())) {
    for (const auto& [key, boxes] : waiting_cells_) {
      const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32));
      const auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1) look(boxes);
    }
  } else {
    // The clamp in waiting_cell_of keeps x1 and y1 below the largest 32-bit value, so these
    // counters cannot overflow.
    for (std::int32_t x = x0; x <= x1; ++x) {
      for (std::int32_t y = y0; y <= y1; ++y) {
        if (const auto cell = waiting_cells_.find(waiting_cell_key(x, y)); cell != waiting_cells_.end()) look(cell->second);
      }
    }
  }
  (void)world;
  std::sort(out.begin(), out.end(), entity_before);
}

std::vector<Entity> TextRenderer::pending() const {
  std::vector<Entity> all = pending_;
  std::unordered_set<Entity> listed(all.begin(), all.end());
  // The queue can hold leftover and repeated entries; both are passed over here, and so is a box
  // already listed for retry.
  for (const Entity entity : waiting_order_) {
    if (waiting_.contains(entity) && listed.insert(entity).second) all.push_back(entity);
  }
  return all;
}

void TextRenderer::blink_carets(WorldContext& world) const {
  const double now = core::world_now_ms(world);
  // Gathered first, so the lines are changed only after the query over the links has ended.
  std::vector<std::pair<Entity, float>> carets;
  // Only a box being edited has a caret: the links alone are walked, and the content is read for those few.
  for (auto [entity, links] : world.query<const ct::TextBoxLinks>()) {
    if (!links.caret_entity) continue;
    const auto content = world.get<ct::TextBoxContent>(entity);
    if (!content || !content->is_editing || content->js_editing) continue;
    carets.emplace_back(*links.caret_entity, ct::caret_blink_visible(now, content->caret_clock) ? 1.0f : 0.0f);
  }
  for (const auto& [caret, alpha] : carets) {
    bool changed = false;
    if (auto line = world.get_mut<core::LineGeometry>(caret)) {
      // The line is written and marked only when the caret flips, not on each frame in between.
      if (std::fabs(line->color.a - alpha) > 1.1920929e-7f) {
        line->color.a = alpha;
        changed = true;
      }
    }
    if (changed) world.changes.mark_changed<core::LineGeometry>(caret);
  }
}

}  // namespace quillmere::plugins::text
