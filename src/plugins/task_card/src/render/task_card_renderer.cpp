#include "render/task_card_renderer.hpp"

#include <optional>
#include <vector>

#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "model/task_card_model.hpp"
#include "render/card_children.hpp"
#include "render/card_frame.hpp"

namespace quillmere::plugins::task_card {

namespace {

// A titled card waits while its title has no layout, or one less than a unit high.
bool waits_for_title_layout(const core::WorldContext& world, core::Entity card) {
  const TitleBoxState title = read_title_box_state(world, card);
  if (!title.present) return true;
  if (const auto box = world.get<core::text::TextBoxContent>(card); !box->layout) return true;
  return title.text_height < 1.0f;
}

bool is_card_or_part(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<TaskCard>(entity) || world.world.has<TaskCardOwned>(entity);
}

// The parts whose card is gone, or is no card any more: nothing would update or remove them again. The
// scroll buttons have no Parent, so the card's own despawn does not take them.
std::vector<core::Entity> orphaned_parts(const core::WorldContext& world) {
  std::vector<core::Entity> orphans;
  for (auto [entity, owned] : world.query<const TaskCardOwned>()) {
    if (!world.world.has<TaskCard>(owned.card)) orphans.push_back(entity);
  }
  return orphans;
}

}  // namespace

std::span<const core::TypeId> TaskCardElementRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(), core::TypeId::of<TaskCard>(),
                                         core::TypeId::of<core::text::TextBoxContent>(),
                                         core::TypeId::of<core::ZIndex>(), core::TypeId::of<core::ZOrder>()};
  return watched;
}

void TaskCardElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity>, renderer::FrameContext&,
                                      std::vector<renderer::DrawItem>&) {
  std::uint32_t count = 0;
  for (auto [entity, card] : world.query<const TaskCard>()) {
    (void)entity;
    (void)card;
    ++count;
  }
  card_count_ = count;
}

bool TaskCardElementRenderer::fonts_loading(const core::WorldContext& world) const {
  const auto* shared = world.resource<text::SharedFontLoader>();
  if (shared == nullptr) return false;
  return shared->borrow()->fonts_loading();
}

bool TaskCardElementRenderer::relevant_change(const core::WorldContext& world) const {
  const core::ChangeTracker& changes = world.changes;
  // A despawn changes the world's structure too: a deleted card leaves scroll buttons to take away.
  if (changes.structure_changed || !changes.created.empty() || !changes.despawned.empty()) return true;
  // Only changes of cards and their parts count: an edit of any other element leaves the pass alone.
  for (const core::TypeId type : watched_components()) {
    const auto found = changes.changed_by_type.find(type);
    if (found == changes.changed_by_type.end()) continue;
    for (const core::Entity entity : found->second) {
      if (is_card_or_part(world, entity)) return true;
    }
  }
  return false;
}

void TaskCardElementRenderer::follow_view(const core::WorldContext& world) {
  const auto* view = world.resource<renderer::ViewResource>();
  const bool known = view != nullptr;
  const std::array<float, 5> values = view ? view->values() : std::array<float, 5>{};
  if (known == view_known_ && values == view_) return;
  view_known_ = known;
  view_ = values;
  layout_complete_ = false;
}

bool TaskCardElementRenderer::pass_due(const core::WorldContext& world, bool changed) {
  const bool fonts_moving = fonts_loading_ || fonts_were_loading_;
  if (layout_complete_) return fonts_moving || changed;
  const auto* view = world.resource<renderer::ViewResource>();
  bool any_waiting = false;
  for (const core::Entity card : titled_task_cards(world)) {
    if (!waits_for_title_layout(world, card)) continue;
    if (text::text_box_visible(world, card, view)) {
      // A card in view is still unlaid: the pass lays it out, and the scan starts again next frame.
      waiting_ = any_waiting;
      return true;
    }
    any_waiting = true;
  }
  waiting_ = any_waiting;
  layout_complete_ = true;
  return fonts_moving || changed;
}

void TaskCardElementRenderer::update_world(core::WorldContext& world, std::span<const core::Entity>) {
  fonts_were_loading_ = fonts_loading_;
  fonts_loading_ = fonts_loading(world);
  const bool changed = relevant_change(world);
  if (changed) {
    layout_complete_ = false;
    waiting_ = false;
  }
  follow_view(world);
  if (pass_due(world, changed)) run_pass(world);
}

void TaskCardElementRenderer::run_pass(core::WorldContext& world) {
  ++passes_;
  for (const core::Entity orphan : orphaned_parts(world)) {
    if (world.world.contains(orphan)) (void)core::despawn_recursive(world, orphan);
  }
  std::vector<core::Entity> cards;
  for (auto [entity, card] : world.query<const TaskCard>()) {
    (void)card;
    cards.push_back(entity);
  }
  card_count_ = static_cast<std::uint32_t>(cards.size());
  if (cards.empty()) return;
  TaskCardChildren children = TaskCardChildren::from_world(world);

  std::optional<text::SharedFontLoader> shared;
  if (const auto* resource = world.resource<text::SharedFontLoader>()) shared = *resource;
  if (!shared) {
    for (const core::Entity card : cards) update_task_card(world, children, card, nullptr);
    return;
  }
  auto store = shared->borrow_mut();
  for (const core::Entity card : cards) update_task_card(world, children, card, &*store);
}

}  // namespace quillmere::plugins::task_card
