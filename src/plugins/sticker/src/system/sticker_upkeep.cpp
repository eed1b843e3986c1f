/*
 * Keeps the derived state of a sticky note in step with its data: the sort metadata, the form of
 * its text box, the author label entity and the room kept for it below the text. For one note,
 * update_sticker_upkeep corrects the text box, copies the few measures needed, then either places
 * the label from them or takes it away. The helpers compare before they write and report whether
 * they changed something. bake_sticker_scale is a separate step that turns a scale into real
 * sizes; it has to come first, because the label is sized from the box it changes.
 */
#include "system/sticker_upkeep.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::sticker {

namespace {

using core::Entity;
using core::WorldContext;
using core::text::TextBoxContent;
using core::text::TextContent;

// metadata_says compares keys and labels as well as values, so after a change to one of these
// strings a note's held metadata is replaced at its next upkeep.
constexpr std::string_view reaction_count_key = "sticker.reaction_count";
constexpr std::string_view reaction_count_label = "Reaction Count";
constexpr std::string_view author_key = "sticker.author";
constexpr std::string_view author_label = "Author";

// The sticky-note form of a text box: auto-fit between these sizes, no inner padding.
constexpr float note_min_font_size = 1.0f;
constexpr float note_max_font_size = 4000.0f;

// The author label: grey text at 0.9 of the note text's alpha, 6.5 % of the note's smaller side (held
// between 8 and 240), with 2.4 of its line heights kept free below the note's text.
constexpr float label_grey = 0.38f;
constexpr float label_alpha_share = 0.9f;
constexpr float label_size_share = 0.065f;
constexpr float label_min_font_size = 8.0f;
constexpr float label_max_font_size = 240.0f;
constexpr float label_reserve_lines = 2.4f;
constexpr float label_bottom_gap = 6.0f;

// Squared distances and differences within which a label's placement counts as unchanged.
constexpr float placement_tolerance = 0.0001f;

bool same_sort_value(const core::SortValue& a, const core::SortValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* number = std::get_if<double>(&a)) return *number == std::get<double>(b);  // NaN != NaN
  return a == b;
}

float squared(float value) { return value * value; }

// min and max where a NaN on either side yields the other value.
float min_of(float a, float b) { return std::fmin(a, b); }
float max_of(float a, float b) { return std::fmax(a, b); }

// Folds the padding into the box's size: the text area stays where it was, the padding becomes 0.
void fold_padding(TextBoxContent& box) {
  // The width loses the padding on both sides: 200 with padding 10 becomes 180. Sizes stop at 1 so
  // that a padding larger than the box cannot leave a zero or negative side; a box without a
  // height keeps none.
  box.width = max_of(box.width - 2.0f * box.padding, 1.0f);
  if (box.height) box.height = max_of(*box.height - 2.0f * box.padding, 1.0f);
  box.padding = 0.0f;
}

// Holds the note's text box in sticky-note form; whether it was marked for a new layout. The change is
// recorded only when a field moved.
bool normalise_text_box(WorldContext& world, Entity note, TextBoxContent& box) {
  struct Fields {
    float min_font_size;
    float max_font_size;
    bool sticky_fit;
    float padding;
    float width;
    std::optional<float> height;
    bool layout_dirty;
  };
  const Fields before{box.min_font_size, box.max_font_size, box.sticky_fit,  box.padding,
                      box.width,         box.height,        box.layout_dirty};
  bool range_changed = false;
  if (std::fabs(box.min_font_size - note_min_font_size) > 0.01f) {
    box.min_font_size = note_min_font_size;
    range_changed = true;
  }
  if (std::fabs(box.max_font_size - note_max_font_size) > 0.01f) {
    box.max_font_size = note_max_font_size;
    range_changed = true;
  }
  // A changed size range, a missing sticky fit and padding above 0.1 each ask for a layout. A box
  // that was already dirty but in form gives false, so update_note can treat it as a layout that
  // may wait.
  bool marks_layout = false;
  if (!box.sticky_fit) {
    box.sticky_fit = true;
    if (box.padding > 0.1f) fold_padding(box);
    marks_layout = true;
  } else if (box.padding > 0.1f) {
    fold_padding(box);
    marks_layout = true;
  } else {
    marks_layout = range_changed;
  }
  if (marks_layout) box.layout_dirty = true;
  if (!(box.min_font_size == before.min_font_size && box.max_font_size == before.max_font_size &&
        box.sticky_fit == before.sticky_fit && box.padding == before.padding && box.width == before.width &&
        box.height == before.height && box.layout_dirty == before.layout_dirty)) {
    world.changes.mark_changed<TextBoxContent>(note);
  }
  return marks_layout;
}

struct LabelOrder {
  core::LocalZ local_z;
  core::ZIndex z_index;
};

// Just above the note among its parent's children (a note at -1 keeps its label at -1 too), one stacking
// value above it in the note's layer.
LabelOrder label_order(const WorldContext& world, Entity note) {
  LabelOrder order;
  if (const auto local = world.get<core::LocalZ>(note)) {
    order.local_z.value = local->value == -1 ? -1 : local->value + 1;
  } else {
    order.local_z.value = 1;
  }
  if (const auto z = world.get<core::ZIndex>(note)) {
    // The largest value is kept as it is, because adding 1 would overflow a signed integer; the
    // label then shares the note's value.
    const std::int32_t above = z->value == std::numeric_limits<std::int32_t>::max() ? z->value : z->value + 1;
    order.z_index = core::ZIndex{above, z->layer};
  } else {
    order.z_index = core::ZIndex{1, core::ZIndex::normal_layer};
  }
  return order;
}

struct LabelPlacement {
  float font_size = 0.0f;
  float line_height = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float alpha = 0.0f;
  float width = 0.0f;
};

// Where the label goes and how large it is, from the normalised text box: its bottom left corner, in the
// note's frame (y downwards).
// The fields of the normalised text box that the label is placed by (the box itself is not copied: its
// blocks and laid-out lines are large).
struct BoxMeasures {
  float width = 0.0f;
  std::optional<float> height;
  std::optional<float> text_height;
  float font_size = 0.0f;
  float line_height = 0.0f;
  float padding = 0.0f;
  float text_alpha = 1.0f;
  std::string font_id;

  static BoxMeasures of(const TextBoxContent& box) {
    return {
        box.width,     box.height,      box.layout ? std::optional<float>(box.layout->content_height) : std::nullopt,
        box.font_size, box.line_height, box.padding,
        box.color.a,   box.font_id};
  }
};

LabelPlacement label_placement(const BoxMeasures& box) {
  // The label follows the bottom of what is visible: a fixed height first, then the height of the
  // laid-out text, and the font size (at least 1) when neither is known.
  float visible_height = 0.0f;
  if (box.height) {
    visible_height = *box.height;
  } else if (box.text_height) {
    visible_height = *box.text_height;
  } else {
    visible_height = max_of(box.font_size, 1.0f);
  }
  LabelPlacement placement;
  // For a box 300 wide and 200 high with line height 1.2, no padding and opaque text: font size
  // 0.065 * 200 = 13, line height 15.6, x = -150, y = 100 - 6 = 94, alpha 0.9. The lower bound of
  // 8 holds for smaller sides up to about 123, the upper bound of 240 from about 3692.
  placement.font_size =
      min_of(label_max_font_size,
             max_of(label_min_font_size, label_size_share * max_of(min_of(box.width, visible_height), 1.0f)));
  placement.line_height = max_of(box.line_height, 1.0f) * placement.font_size;
  placement.x = box.padding - 0.5f * box.width;
  placement.y = 0.5f * visible_height - box.padding - label_bottom_gap;
  placement.alpha = min_of(1.0f, max_of(0.0f, label_alpha_share * box.text_alpha));
  placement.width = max_of(box.width - 2.0f * box.padding, 0.0f);
  return placement;
}

bool same_label_text(const TextContent& held, const TextContent& wanted) {
  if (held.text != wanted.text || held.font_id != wanted.font_id || held.bold != wanted.bold ||
      held.italic != wanted.italic || held.z != wanted.z || held.extra_color != wanted.extra_color ||
      held.pivot != wanted.pivot || held.fixed_screen_size != wanted.fixed_screen_size) {
    return false;
  }
  // Written as !(difference <= limit) so that a NaN counts as different; font sizes 13.000 and
  // 13.005 count as the same.
  if (!(std::fabs(held.font_size - wanted.font_size) <= 0.01f)) return false;
  if (!(std::fabs(held.extra_line_spacing - wanted.extra_line_spacing) <= 0.01f)) return false;
  for (std::size_t channel = 0; channel < held.color.size(); ++channel) {
    if (!(std::fabs(held.color[channel] - wanted.color[channel]) <= 0.001f)) return false;
  }
  return true;
}

Entity spawn_author_label(WorldContext& world, Entity note) {
  const Entity label = world.spawn();
  (void)world.insert_component(label, core::Parent{note});
  (void)world.insert_component(label, core::NonSelectable{});
  (void)world.insert_component(label, StickerAuthorLabel{});
  return label;
}

bool write_label_text(WorldContext& world, Entity label, const BoxMeasures& box, std::string_view name,
                      const LabelPlacement& placement) {
  TextContent wanted = TextContent(std::string(name), placement.font_size).with_font_id(box.font_id);
  wanted.color = {label_grey, label_grey, label_grey, placement.alpha};
  // held lives only as long as this if statement, so its borrow is over when the component is
  // replaced.
  if (const auto held = world.get<TextContent>(label); held && same_label_text(*held, wanted)) return false;
  (void)world.insert_component(label, std::move(wanted));
  return true;
}

bool write_label_transform(WorldContext& world, Entity label, const LabelPlacement& placement) {
  if (const auto held = world.get<core::Transform>(label)) {
    const bool placed =
        squared(held->position.x - placement.x) + squared(held->position.y - placement.y) <= placement_tolerance;
    const bool upright = std::fabs(held->rotation) <= placement_tolerance;
    const bool unscaled = squared(held->scale.x - 1.0f) + squared(held->scale.y - 1.0f) <= placement_tolerance;
    if (placed && upright && unscaled) return false;
  }
  (void)world.insert_component(label, core::Transform{.position = {placement.x, placement.y}});
  return true;
}

bool write_label_bounds(WorldContext& world, Entity label, const LabelPlacement& placement) {
  if (const auto held = world.get<core::BoundingBox>(label)) {
    const bool min_kept = squared(held->min.x) + squared(held->min.y) <= placement_tolerance;
    const bool max_kept =
        squared(held->max.x - placement.width) + squared(held->max.y - placement.line_height) <= placement_tolerance;
    if (min_kept && max_kept) return false;
  }
  (void)world.insert_component(label, core::BoundingBox{{0.0f, 0.0f}, {placement.width, placement.line_height}});
  return true;
}

template <typename T>
bool write_if_different(WorldContext& world, Entity entity, const T& wanted) {
  if (const auto held = world.get<T>(entity); held && *held == wanted) return false;
  (void)world.insert_component(entity, wanted);
  return true;
}

// Shows the author label; whether any of its parts or the note's link was written.
bool show_author_label(WorldContext& world, Entity note, const BoxMeasures& box, std::string_view name,
                       const LabelOrder& order, const LabelPlacement& placement) {
  std::optional<Entity> found = find_author_label(world, note);
  const Entity label = found ? *found : spawn_author_label(world, note);
  bool changed = !found;
  // The call stands left of || so that it runs even when changed is already true; the other order
  // would skip the remaining writes after the first change.
  changed = write_label_text(world, label, box, name, placement) || changed;
  changed = write_label_transform(world, label, placement) || changed;
  changed = write_label_bounds(world, label, placement) || changed;
  changed = write_if_different(world, label, order.local_z) || changed;
  changed = write_if_different(world, label, order.z_index) || changed;
  // Also repairs the link when the label was found through its Parent instead.
  changed = write_if_different(world, note, StickerAuthorLink{label}) || changed;
  return changed;
}

}  // namespace

namespace {

struct SortFacts {
  double reaction_count = 0.0;
  std::string_view author;
};

// What the note's sort entries say, without building them: the author's text stays a view into its record,
// which the caller keeps borrowed.
SortFacts sort_facts(const StickerReactions* reactions, const StickerAuthor* author) {
  SortFacts facts;
  if (reactions) facts.reaction_count = static_cast<double>(reactions->reactions.size());
  if (author) {
    facts.author = utils::trim_unicode_white_space(author->author_display_name);
    // A blank display name falls back to the user id here, while the visible label uses the
    // display name alone.
    if (facts.author.empty()) facts.author = utils::trim_unicode_white_space(author->author_user_id);
  }
  return facts;
}

core::LayoutSortMetadata metadata_of(const SortFacts& facts) {
  core::LayoutSortMetadata metadata;
  metadata.entries.reserve(2);
  // The count comes first and the author second, also for a note without an author, whose text is
  // then empty. metadata_says relies on this order.
  metadata.entries.push_back(
      {std::string(reaction_count_key), std::string(reaction_count_label), facts.reaction_count});
  metadata.entries.push_back({std::string(author_key), std::string(author_label), std::string(facts.author)});
  return metadata;
}

// The held metadata equals the two entries the facts give, compared as same_sort_metadata compares.
bool metadata_says(const core::LayoutSortMetadata& held, const SortFacts& facts) {
  if (held.entries.size() != 2) return false;
  const core::LayoutSortEntry& count = held.entries[0];
  const core::LayoutSortEntry& author = held.entries[1];
  const auto* count_value = std::get_if<double>(&count.value);
  const auto* author_value = std::get_if<std::string>(&author.value);
  return count.key == reaction_count_key && count.label == reaction_count_label && count_value &&
         *count_value == facts.reaction_count && author.key == author_key && author.label == author_label &&
         author_value && *author_value == facts.author;
}

// Replaces the note's sort metadata when it says anything else than the note's data.
void update_sort_metadata(WorldContext& world, Entity note) {
  std::optional<core::LayoutSortMetadata> replacement;
  {
    // These borrows end with the block, before the component is inserted. facts.author points into
    // the author record, so metadata_of copies it into a string while that record is still
    // borrowed.
    const auto reactions = world.get<StickerReactions>(note);
    const auto author = world.get<StickerAuthor>(note);
    const SortFacts facts = sort_facts(reactions ? &*reactions : nullptr, author ? &*author : nullptr);
    const auto held = world.get<core::LayoutSortMetadata>(note);
    if (held && metadata_says(*held, facts)) return;
    replacement = metadata_of(facts);
  }
  (void)world.insert_component(note, std::move(*replacement));
}

}  // namespace

core::LayoutSortMetadata sticker_sort_metadata(const WorldContext& world, Entity note) {
  const auto reactions = world.get<StickerReactions>(note);
  const auto author = world.get<StickerAuthor>(note);
  return metadata_of(sort_facts(reactions ? &*reactions : nullptr, author ? &*author : nullptr));
}

bool same_sort_metadata(const core::LayoutSortMetadata& a, const core::LayoutSortMetadata& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const core::LayoutSortEntry& left = a.entries[i];
    const core::LayoutSortEntry& right = b.entries[i];
    if (left.key != right.key || left.label != right.label || !same_sort_value(left.value, right.value)) return false;
  }
  return true;
}

// Moves a note's scale into its sizes and sets the scale back to 1. A 200 by 100 rect scaled by
// (2, 1.5) becomes 400 by 150, so m = 150 and pad = 2 * 10.5 = 21: the text box is 379 by 129, the
// font grows by 1.75, the shadow sits 1.5 down with blur 22.5, and the bounds run from (-200, -75)
// to (200, 75).
bool bake_sticker_scale(WorldContext& world, Entity note) {
  core::Vec2 scale;
  {
    const auto transform = world.get<core::Transform>(note);
    if (!transform) return false;
    scale = transform->scale;
  }
  // A scale within 0.001 of 1 on both axes is left alone, which also makes a second call after a
  // bake do nothing.
  if (std::fabs(scale.x - 1.0f) < 0.001f && std::fabs(scale.y - 1.0f) < 0.001f) return false;
  // The sign is dropped, so a mirrored note comes out unmirrored: a scale of -1 keeps the size and
  // ends as 1.
  const float sx = std::fabs(scale.x);
  const float sy = std::fabs(scale.y);

  float w = 0.0f;
  float h = 0.0f;
  bool geometry_changed = false;
  if (auto geometry = world.get_mut<core::Geometry>(note); geometry && geometry->kind == core::Geometry::rect) {
    geometry->values[0] *= sx;
    geometry->values[1] *= sy;
    w = geometry->values[0];
    h = geometry->values[1];
    geometry_changed = true;
  }
  const float m = min_of(w, h);
  // The margin on each edge is 7 % of the smaller side but at least 8, which holds for sides up to
  // about 114.
  const float pad = 2.0f * max_of(0.07f * m, 8.0f);
  // One factor for both axes, as the font has a single size; the floor of 0.001 keeps a zero scale
  // from reducing the font size to 0.
  const float s = max_of((sx + sy) * 0.5f, 0.001f);

  bool box_changed = false;
  if (auto box = world.get_mut<TextBoxContent>(note)) {
    box->width = max_of(w - pad, 1.0f);
    box->height = max_of(h - pad, 1.0f);
    box->font_size *= s;
    box->effective_font_size *= s;
    box->layout_dirty = true;
    box_changed = true;
  }
  bool bounds_changed = false;
  if (auto bounds = world.get_mut<core::BoundingBox>(note)) {
    *bounds = core::BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
    bounds_changed = true;
  }
  bool shadow_changed = false;
  if (auto shadow = world.get_mut<core::Shadow>(note)) {
    shadow->offset_x = 0.0f;
    shadow->offset_y = 0.01f * m;
    shadow->blur_radius = 0.15f * m;
    shadow_changed = true;
  }
  // The Transform was found at the top and nothing in between removes it, so it is used without a
  // check. Position and rotation stay.
  world.get_mut<core::Transform>(note)->scale = {1.0f, 1.0f};

  if (geometry_changed) world.changes.mark_changed<core::Geometry>(note);
  if (box_changed) world.changes.mark_changed<TextBoxContent>(note);
  if (bounds_changed) world.changes.mark_changed<core::BoundingBox>(note);
  if (shadow_changed) world.changes.mark_changed<core::Shadow>(note);
  world.changes.mark_changed<core::Transform>(note);
  return true;
}

bool update_sticker_upkeep(const StickerRendererFlags& flags, WorldContext& world, Entity note) {
  // Runs before the early returns below, so the sort data is brought up to date even for a note
  // without a text box or an author.
  update_sort_metadata(world, note);

  std::optional<BoxMeasures> box;
  bool normalised = false;
  // Only the measures leave this scope. The mutable borrow has to end here, since
  // reserve_author_space borrows the same box again.
  if (auto held = world.get_mut<TextBoxContent>(note)) {
    normalised = normalise_text_box(world, note, *held);
    box = BoxMeasures::of(*held);
  }
  if (!box) return remove_author_label(world, note);

  std::string name;
  {
    const auto author = world.get<StickerAuthor>(note);
    if (!author) return remove_author_label(world, note);
    name = std::string(utils::trim_unicode_white_space(author->author_display_name));
  }
  const LabelOrder order = label_order(world, note);

  if (!flags.show_authors || name.empty()) {
    // Both calls run before their results are combined, so the label goes even when giving the
    // space back already reported a change. A change of form made above is not part of this
    // result, but it left the box dirty, which update_note checks for itself.
    const bool released = reserve_author_space(world, note, 0.0f);
    const bool removed = remove_author_label(world, note);
    return released || removed;
  }

  const LabelPlacement placement = label_placement(*box);
  const bool reserved = reserve_author_space(world, note, label_reserve_lines * placement.line_height);
  const bool label_written = show_author_label(world, note, *box, name, order, placement);
  return normalised || reserved || label_written;
}

// The author label and the reactions share the space below the text: the larger of the two
// reserves counts, not their sum. With 30 for reactions and 37.44 for the author the box keeps
// 37.44, and a call with 0 brings it back to 30.
bool reserve_author_space(WorldContext& world, Entity note, float space) {
  float reaction_reserve = 0.0f;
  if (auto link = world.get_mut<StickerReactionLink>(note)) {
    reaction_reserve = link->reaction_reserve;
    if (!(link->author_reserve == space)) {
      link->author_reserve = space;
      world.changes.mark_changed<StickerReactionLink>(note);
    }
  }
  auto box = world.get_mut<TextBoxContent>(note);
  if (!box) return false;
  const float wanted = max_of(space, reaction_reserve);
  // Differences up to 0.1 leave the box alone, so tiny shifts in label size do not cost a new
  // layout.
  if (!(std::fabs(box->reserved_bottom - wanted) > 0.1f)) return false;
  box->reserved_bottom = wanted;
  box->layout_dirty = true;
  world.changes.mark_changed<TextBoxContent>(note);
  return true;
}

std::optional<Entity> find_author_label(const WorldContext& world, Entity note) {
  if (const auto link = world.get<StickerAuthorLink>(note); link && link->label && world.world.contains(*link->label)) {
    return link->label;
  }
  // Reached when the link is missing, empty or names an entity that is gone. The search goes
  // through the author labels until one has this note as its Parent, so a note with no label costs
  // a full pass.
  for (auto [entity, parent, marker] : world.query<const core::Parent, const StickerAuthorLabel>()) {
    (void)marker;
    if (parent.entity == note) return entity;
  }
  return std::nullopt;
}

bool remove_author_label(WorldContext& world, Entity note) {
  const std::optional<Entity> label = find_author_label(world, note);
  if (label) (void)world.despawn(*label);
  {
    const auto link = world.get<StickerAuthorLink>(note);
    // An empty link already in place needs no write; the result is then true only if a label was
    // found by its Parent and despawned.
    if (link && !link->label) return label.has_value();
  }
  (void)world.insert_component(note, StickerAuthorLink{});
  // A note that had no link component gets an empty one and reports true; a further call finds
  // nothing to do and gives false.
  return true;
}

}  // namespace quillmere::plugins::sticker
