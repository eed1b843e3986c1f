/*
 * Runs one frame of sticky-note work over a list of entities that is built first and then walked
 * once. The run method gathers changed or all notes and stacks, adds the hovered stack and those
 * still easing, bakes pending note scales, and hands each entity to update_stack or update_note.
 * Both share an UpdateContext that lives for that single run and carries the flags, the frame
 * step, the hovered stack and the time at which the walk began.
 */
#include "system/sticker_stack_system.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/utils/clock.hpp"
#include "system/stack_parts.hpp"

namespace quillmere::plugins::sticker {

namespace {

using core::Entity;
using core::WorldContext;
using core::text::TextBoxContent;

constexpr float default_frame_step = 1.0f / 60.0f;
// Bounds on the easing step, in seconds. After a long stall the step counts as 1/45 s, so a stack
// does not jump to its target; a zero or negative frame time counts as 1/240 s.
constexpr float min_ease_step = 1.0f / 240.0f;
constexpr float max_ease_step = 1.0f / 45.0f;
// Decay rates per second, negative because they go into exp(step * rate). For a step of 1/60 s the
// raw shares are 1 - e^-0.225 = 0.20 on the way up and 1 - e^-0.125 = 0.12 on the way down.
constexpr float hovered_rate = -13.5f;
constexpr float resting_rate = -7.5f;
// Parts are written again only when progress or size moved by more than this, or the colour text changed.
constexpr float applied_tolerance = 0.001f;
constexpr float animating_low = 0.001f;
constexpr float animating_high = 0.999f;

// Milliseconds on a steady clock, fit only for taking differences. The world's published clock
// goes before the system clock, so it also governs the layout budget.
double steady_now_ms(const WorldContext& world) {
  const auto* published = world.resource<core::WorldClock>();
  const utils::Clock& clock = published && published->clock ? *published->clock : utils::system_clock();
  return std::chrono::duration<double, std::milli>(clock.steady_now().time_since_epoch()).count();
}

bool is_stack(const WorldContext& world, Entity entity) { return world.world.has<StickerStackMarker>(entity); }

bool is_note_or_stack(const WorldContext& world, Entity entity) {
  return world.world.has<StickerMarker>(entity) || is_stack(world, entity);
}

// The work list in the making, with a set for the membership tests.
struct WorkList {
  std::vector<Entity> entities;
  core::EntitySet members;

  void add(Entity entity) {
    // Keeps the first position and ignores repeats, so a stack that is both changed and hovered is
    // eased once per run, not twice.
    if (members.insert(entity).second) entities.push_back(entity);
  }
  bool contains(Entity entity) const { return members.contains(entity); }
};

void add_every_note_and_stack(const WorldContext& world, WorkList& list) {
  for (auto [entity, marker] : world.query<const StickerMarker>()) {
    (void)marker;
    list.add(entity);
  }
  for (auto [entity, marker] : world.query<const StickerStackMarker>()) {
    (void)marker;
    list.add(entity);
  }
}

// The notes and stacks whose data changed since the tracker was last cleared, in entity order so that the
// budget falls on the same notes every run.
void add_changed_notes_and_stacks(const WorldContext& world, WorkList& list) {
  // Outside a full visit a note gets into the list only through a change to one of these types, so
  // a component whose changes must trigger upkeep belongs here.
  static const core::TypeId watched[] = {
      core::TypeId::of<StickerMarker>(),     core::TypeId::of<StickerStackMarker>(),
      core::TypeId::of<StickerStack>(),      core::TypeId::of<StickerStackAnimation>(),
      core::TypeId::of<core::Transform>(),   core::TypeId::of<TextBoxContent>(),
      core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>(),
      core::TypeId::of<StickerAuthor>()};
  const core::EntitySet changed = world.changes.changed_entities(watched);
  std::vector<Entity> ordered;
  for (const Entity entity : changed) {
    if (is_note_or_stack(world, entity)) ordered.push_back(entity);
  }
  std::sort(ordered.begin(), ordered.end(),
            [](Entity a, Entity b) { return a.index != b.index ? a.index < b.index : a.generation < b.generation; });
  for (const Entity entity : ordered) list.add(entity);
}

std::optional<Entity> hovered_stack(const WorldContext& world) {
  const auto* hover = world.resource<renderer::HoverState>();
  if (hover == nullptr) return std::nullopt;
  const auto hovered = hover->hovered_entity();
  if (!hovered || !is_stack(world, *hovered)) return std::nullopt;
  return hovered;
}

// Every stack whose progress is on its way somewhere joins the list; whether any is still away from its target.
bool add_easing_stacks(const WorldContext& world, std::optional<Entity> hovered, WorkList& list) {
  bool away = false;
  std::vector<Entity> easing;
  for (auto [entity, marker, animation] : world.query<const StickerStackMarker, const StickerStackAnimation>()) {
    (void)marker;
    const float progress = animation.progress;
    // With target 0, a progress of 0.0015 is animating but not far: the stack gets another easing
    // step, yet does not by itself make the result true. A progress of 0.3 is both.
    const bool animating = progress > animating_low && progress < animating_high;
    const float target = hovered == entity ? 1.0f : 0.0f;
    const bool far = std::fabs(target - progress) > hover_settle_distance;
    away = away || far;
    if (animating || far) easing.push_back(entity);
  }
  for (const Entity entity : easing) list.add(entity);
  return away;
}

// One update's text layouts: the fonts are borrowed on the first one and kept until the update ends.
class TextLayouts {
 public:
  // A layout hook replaces the font loader altogether, so the loader is not looked up. The hook is
  // held by reference and must outlive this object.
  TextLayouts(WorldContext& world, const StickerTextLayout& hook) : world_(world), hook_(hook) {
    if (hook_) return;
    if (const auto* shared = world.resource<text::SharedFontLoader>()) shared_ = *shared;
  }

  bool available() const { return static_cast<bool>(hook_) || shared_.has_value(); }

  void lay_out(Entity entity) {
    if (hook_) {
      hook_(world_, entity);
      return;
    }
    if (!shared_) return;
    if (!store_) store_ = shared_->borrow_mut();
    (void)text::sync_text_box(entity, world_, **store_);
  }

 private:
  WorldContext& world_;
  const StickerTextLayout& hook_;
  std::optional<text::SharedFontLoader> shared_;
  // Declared after shared_ so that it is destroyed first: the borrow ends while the loader handle
  // is still held.
  std::optional<core::RefMut<text::FontLoader>> store_;
};

// Refers to locals of run and must not outlive that call. The time budget applies only once
// laid_out is true.
struct UpdateContext {
  StickerRendererFlags& flags;
  WorldContext& world;
  TextLayouts& layouts;
  const std::optional<renderer::ViewResource>& view;
  std::optional<Entity> hovered;
  float dt = default_frame_step;
  const core::EntitySet& rescaled;
  double start_ms = 0.0;
  bool laid_out = false;
};

void lay_out_title(UpdateContext& context, Entity stack) {
  std::optional<Entity> title;
  if (const auto link = context.world.get<StickerStackVisualLink>(stack)) title = link->title_label;
  if (!title || !context.world.world.contains(*title) || !context.layouts.available()) return;
  {
    const auto box = context.world.get<TextBoxContent>(*title);
    if (!box || !box->layout_dirty) return;
  }
  context.layouts.lay_out(*title);
}

// Eases the stored progress; whether the parts must be written again for the new progress, size or colour.
bool ease_stack(UpdateContext& context, Entity stack, float width, float height, const std::string& colour) {
  auto animation = context.world.get_mut<StickerStackAnimation>(stack);
  // Without an animation record there is nothing to compare with, so the parts are written on each
  // visit.
  if (!animation) return true;
  const float progress = eased_hover_progress(animation->progress, context.hovered == stack, context.dt);
  bool changed = false;
  if (!(animation->progress == progress)) {
    animation->progress = progress;
    changed = true;
  }
  // Compared with what was last written to the parts, not with the previous frame, so small moves
  // add up: three steps of 0.0004 make 0.0012 and cause a write, though no single step would.
  const bool applied = std::fabs(progress - animation->applied_progress) <= applied_tolerance &&
                       std::fabs(width - animation->applied_width) <= applied_tolerance &&
                       std::fabs(height - animation->applied_height) <= applied_tolerance &&
                       colour == animation->applied_color;
  if (!applied) {
    animation->applied_progress = progress;
    animation->applied_width = width;
    animation->applied_height = height;
    animation->applied_color = colour;
    changed = true;
  }
  animation.reset();
  if (changed) context.world.changes.mark_changed<StickerStackAnimation>(stack);
  return !applied;
}

void update_stack(UpdateContext& context, Entity stack) {
  lay_out_title(context, stack);
  float width = 0.0f;
  float height = 0.0f;
  std::string colour;
  {
    const auto record = context.world.get<StickerStack>(stack);
    if (!record) return;
    // A width of 30 becomes 48 and one of 200 stays; fmax also turns a NaN side into the minimum.
    width = std::fmax(record->width, min_stack_card_side);
    height = std::fmax(record->height, min_stack_card_side);
    colour = record->color;
  }
  if (!ease_stack(context, stack, width, height, colour)) return;
  write_stack_parts(context.world, stack, width, height, parse_stack_colour(colour));
  if (context.world.world.has<core::ClickAction>(stack)) (void)context.world.remove_component<core::ClickAction>(stack);
}

bool needs_layout(const WorldContext& world, Entity note) {
  const auto box = world.get<TextBoxContent>(note);
  return box && box->layout_dirty;
}

void update_note(UpdateContext& context, Entity note) {
  const bool changed = update_sticker_upkeep(context.flags, context.world, note);
  // Notes changed by upkeep or just rescaled are laid out at once, whatever the time spent and
  // whether or not they are in view.
  bool lay_out = changed || context.rescaled.contains(note);
  if (!lay_out) {
    if (!needs_layout(context.world, note)) return;
    // The budget counts only after one note has been laid out in this run, so a visible dirty note
    // gets through even when other work has used up the 6 ms. A note turned away here keeps its
    // layout_dirty flag.
    if (context.laid_out && steady_now_ms(context.world) - context.start_ms > note_layout_budget_ms) return;
    lay_out = text::text_box_visible(context.world, note, context.view ? &*context.view : nullptr);
  }
  if (!lay_out || !context.layouts.available()) return;
  context.laid_out = true;
  context.layouts.lay_out(note);
}

}  // namespace

float eased_hover_progress(float progress, bool hovered, float dt) {
  const float step = std::min(max_ease_step, std::max(min_ease_step, dt));
  const float rate = hovered ? hovered_rate : resting_rate;
  // The cap takes hold while hovered for steps above about 0.0129 s: at 1/60 s the share 0.20 is
  // cut to 0.16, and progress 0.5 becomes 0.5 + 0.5 * 0.16 = 0.58. The resting share peaks at 1 -
  // e^(-7.5/45) = 0.154 and stays below the cap.
  const float share = std::min(1.0f - std::exp(step * rate), max_hover_step);
  const float target = hovered ? 1.0f : 0.0f;
  float eased = progress + (target - progress) * share;
  if (std::fabs(target - eased) < hover_snap_distance) eased = target;
  return eased;
}

void StickerStackSystem::run(StickerRendererFlags& flags, WorldContext& world) const {
  WorkList list;
  if (flags.full_refresh || world.changes.structure_changed) {
    add_every_note_and_stack(world, list);
  } else {
    add_changed_notes_and_stacks(world, list);
  }
  const std::optional<Entity> hovered = hovered_stack(world);
  flags.hovered_stack = hovered;
  if (hovered) list.add(*hovered);
  // Measured before this run's easing step, so the flag is still set in the run in which a stack
  // arrives.
  flags.keep_animating = add_easing_stacks(world, hovered, list);
  if (list.entities.empty()) {
    flags.full_refresh = false;
    return;
  }

  TextLayouts layouts(world, layout_);
  std::optional<renderer::ViewResource> view;
  if (const auto* resource = world.resource<renderer::ViewResource>()) view = *resource;
  float dt = default_frame_step;
  if (const auto* delta = world.resource<core::FrameDelta>()) dt = delta->seconds;

  core::EntitySet rescaled;
  for (const Entity entity : list.entities) {
    // Baked for the whole list before the walk, because upkeep sizes the author label from the
    // text box that baking resizes.
    if (world.world.has<StickerMarker>(entity) && bake_sticker_scale(world, entity)) rescaled.insert(entity);
  }

  UpdateContext context{flags, world, layouts, view, hovered, dt, rescaled, steady_now_ms(world), false};
  for (const Entity entity : list.entities) {
    if (!world.world.contains(entity)) continue;
    if (is_stack(world, entity)) {
      update_stack(context, entity);
    } else {
      update_note(context, entity);
    }
  }
  flags.full_refresh = false;
}

}  // namespace quillmere::plugins::sticker
