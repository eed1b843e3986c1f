/*
 * Keeps the four children of a file card, the badge shape with its label and the name and size
 * texts, in step with the card's record and size. A run collects the cards whose record, bounds or
 * transform changed, lays each out, updates or spawns its children and stores their references
 * back in the record. The texts written on the way are then laid out in one batch with a single
 * borrow of the fonts. A text whose layout does not succeed stays in waiting_for_fonts_ for the
 * next run, even if its card does not change again.
 */
#include "system/file_card_system.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "geometry/card_geometry.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/file/components.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/utils/text.hpp"
#include "system/card_texts.hpp"

namespace quillmere::plugins::file {

namespace {

namespace ct = core::text;
using core::Entity;

// The badge text must stay above the badge shape in both orders: 3 over 2 here, and 2 over 1 in
// the local order below. All these values exceed the ZIndex of 1 that the factory gives the card.
constexpr std::int32_t badge_shape_z = 2;
constexpr std::int32_t badge_text_z = 3;
constexpr std::int32_t under_card_text_z = 2;
constexpr std::int32_t badge_shape_local_z = 1;
constexpr std::int32_t badge_text_local_z = 2;
// The corner radius as a share of the badge's height: a badge 20 high gets a radius of 4.
constexpr float badge_corner_ratio = 0.2f;

constexpr utils::Color name_color{0.0f, 0.0f, 0.0f, 1.0f};
constexpr utils::Color size_color{0.45f, 0.45f, 0.45f, 1.0f};

// What one text box of the card shows and where.
struct TextSpec {
  std::string text;
  // Gives the child's position, its bounds and the text's own width and height, so the three
  // cannot drift apart.
  CardBox box;
  float font_size = 0.0f;
  utils::Color color;
};

// The layout is computed from the card's size alone, so this centre is relative to the card and
// not a place in the world.
core::Transform child_transform(const CardBox& box) {
  core::Transform transform;
  transform.position = {box.center_x(), box.center_y()};
  return transform;
}

// Measured from the child's own centre, where child_transform puts its origin: a box of 40 by 20
// gives (-20, -10) to (20, 10).
core::BoundingBox centred_bounds(const CardBox& box) {
  return {{-box.width / 2.0f, -box.height / 2.0f}, {box.width / 2.0f, box.height / 2.0f}};
}

core::Geometry badge_geometry(const CardBox& badge) {
  return {core::Geometry::rounded_rect, {badge.width, badge.height, badge_corner_ratio * badge.height}};
}

// The box as every text of the card is set: fixed to its rectangle, no padding, centred both ways, one
// unstyled paragraph, marked for a new layout. Fields the layout leaves behind are kept.
void set_text_box(ct::TextBoxContent& box, const TextSpec& spec) {
  box.width = spec.box.width;
  box.height = spec.box.height;
  box.padding = 0.0f;
  box.font_size = spec.font_size;
  box.effective_font_size = spec.font_size;
  box.font_id = ct::default_font_id;
  box.color = spec.color;
  box.alignment = ct::TextAlign::Center;
  box.vertical_align = ct::VerticalAlign::Center;
  box.centered = true;
  box.is_editing = false;
  // Cleared first because the paragraph is appended: otherwise each update would add another copy
  // of the text.
  box.blocks.clear();
  ct::push_paragraph_block(box.blocks, {ct::TextSpan::plain(spec.text)});
  box.layout_dirty = true;
}

// Goes through set_text_box as updates do, so a new text and an updated one end up with the same
// settings.
ct::TextBoxContent new_text_box(const TextSpec& spec) {
  ct::TextBoxContent box = ct::TextBoxContent(spec.box.width).with_font_id(ct::default_font_id);
  set_text_box(box, spec);
  return box;
}

// A value the entity already has is kept, so this can be run over healthy children to restore only
// what they lost. A failed insert is passed over.
template <typename T>
void insert_if_missing(core::WorldContext& world, Entity entity, T value) {
  if (!world.world.has<T>(entity)) (void)world.insert_component(entity, std::move(value));
}

// Decides between updating a child and making it anew; a missing reference counts as no text box.
bool is_text_box(const core::WorldContext& world, std::optional<Entity> entity) {
  return entity && world.world.has<ct::TextBoxContent>(*entity);
}

void despawn_if_any(core::WorldContext& world, std::optional<Entity> entity) {
  if (entity) (void)world.despawn(*entity);
}

// The parts every child carries, spawned in one step.
Entity spawn_child(core::WorldContext& world, Entity card, const CardBox& box) {
  const Entity child = world.spawn();
  (void)world.insert_component(child, child_transform(box));
  (void)world.insert_component(child, centred_bounds(box));
  (void)world.insert_component(child, core::Parent{card});
  (void)world.insert_component(child, core::NoRotation{});
  (void)world.insert_component(child, core::NonSelectable{});
  // Not yet marked as created: the callers first add what is particular to their kind of child,
  // then mark it, so the mark covers a complete entity.
  return child;
}

// The new shape is known only through the returned entity; the caller has to put it into the
// card's references, or the next visit would make another.
Entity make_badge_shape(core::WorldContext& world, Entity card, const CardBox& badge, const utils::Color& fill) {
  const Entity shape = spawn_child(world, card, badge);
  (void)world.insert_component(shape, badge_geometry(badge));
  (void)world.insert_component(shape, core::Fill::solid_color(fill));
  (void)world.insert_component(shape, core::LocalZ{badge_shape_local_z});
  (void)world.insert_component(shape, core::ZIndex{badge_shape_z, core::ZIndex::normal_layer});
  world.changes.mark_created(shape);
  return shape;
}

Entity make_text_child(core::WorldContext& world, Entity card, const TextSpec& spec, std::int32_t z,
                       std::optional<std::int32_t> local_z) {
  const Entity text = spawn_child(world, card, spec.box);
  (void)world.insert_component(text, new_text_box(spec));
  (void)world.insert_component(text, ct::TextBoxLinks{});
  // Only the badge text passes a local order, as it lies on top of the badge shape; the texts
  // under the card pass none.
  if (local_z) (void)world.insert_component(text, core::LocalZ{*local_z});
  (void)world.insert_component(text, core::ZIndex{z, core::ZIndex::normal_layer});
  world.changes.mark_created(text);
  return text;
}

// Moves, sizes and fills an existing text child; a child that lost a part is skipped for it, the change
// still recorded.
void update_text_child(core::WorldContext& world, Entity child, const TextSpec& spec) {
  // Only the position is written, which leaves the rest of the child's transform as it is.
  if (auto transform = world.get_mut<core::Transform>(child)) {
    transform->position = {spec.box.center_x(), spec.box.center_y()};
  }
  world.changes.mark_changed<core::Transform>(child);
  if (auto bounds = world.get_mut<core::BoundingBox>(child)) *bounds = centred_bounds(spec.box);
  world.changes.mark_changed<core::BoundingBox>(child);
  if (auto box = world.get_mut<ct::TextBoxContent>(child)) set_text_box(*box, spec);
  world.changes.mark_changed<ct::TextBoxContent>(child);
}

void update_badge_shape(core::WorldContext& world, Entity shape, const CardBox& badge, const utils::Color& fill) {
  // A shape despawned by other means stays a reference to nothing until its badge text goes too.
  if (!world.world.contains(shape)) return;
  if (auto transform = world.get_mut<core::Transform>(shape)) {
    transform->position = {badge.center_x(), badge.center_y()};
  }
  world.changes.mark_changed<core::Transform>(shape);
  if (auto bounds = world.get_mut<core::BoundingBox>(shape)) *bounds = centred_bounds(badge);
  world.changes.mark_changed<core::BoundingBox>(shape);
  if (auto geometry = world.get_mut<core::Geometry>(shape)) *geometry = badge_geometry(badge);
  world.changes.mark_changed<core::Geometry>(shape);
  // Recolours the start colour alone; the other parts of the stored fill stay.
  if (auto stored = world.get_mut<core::Fill>(shape)) stored->start = fill;
  world.changes.mark_changed<core::Fill>(shape);
  (void)world.remove_component<core::Stroke>(shape);
}

// A text under the card: kept when its entity still is a text box, else made anew.
Entity text_under_card(core::WorldContext& world, Entity card, std::optional<Entity> current, const TextSpec& spec) {
  if (is_text_box(world, current)) {
    update_text_child(world, *current, spec);
    // These restore parts the child has lost. A part still present keeps its value, so a ZIndex
    // changed elsewhere survives the update.
    insert_if_missing(world, *current, core::Parent{card});
    insert_if_missing(world, *current, core::NoRotation{});
    insert_if_missing(world, *current, core::NonSelectable{});
    insert_if_missing(world, *current, ct::TextBoxLinks{});
    insert_if_missing(world, *current, core::ZIndex{under_card_text_z, core::ZIndex::normal_layer});
    return *current;
  }
  // An entity that is no longer a text box goes before its replacement is made: the reference is
  // about to be overwritten, and nothing in the record would lead to the old child any more.
  despawn_if_any(world, current);
  return make_text_child(world, card, spec, under_card_text_z, std::nullopt);
}

// The card's size: its geometry's full extent, else its bounds'; none with neither.
std::optional<core::Vec2> card_size(const core::WorldContext& world, Entity card) {
  // The geometry comes first because the bounds include the outline: a card made 120 wide has a
  // geometry of 120 but bounds of 122, and the layout is meant for the card itself.
  if (const auto geometry = world.get<core::Geometry>(card)) return core::geometry_extent(*geometry);
  if (const auto bounds = world.get<core::BoundingBox>(card)) {
    return core::Vec2{bounds->max.x - bounds->min.x, bounds->max.y - bounds->min.y};
  }
  return std::nullopt;
}

// The outline is centred on the card's edge, so half of it lies outside: a stroke of 2 adds 1 on
// each side, and a card without a stroke adds nothing.
float outline_half_width(const core::WorldContext& world, Entity card) {
  const auto stroke = world.get<core::Stroke>(card);
  return stroke ? stroke->width / 2.0f : 0.0f;
}

// A working copy of the four references in FileElement. It is changed while the card is laid out
// and written back by store_children; an empty entry means that the child has not been made.
struct CardChildren {
  std::optional<Entity> badge_text;
  std::optional<Entity> badge_shape;
  std::optional<Entity> name_text;
  std::optional<Entity> size_text;
};

// Makes the badge pair as the references and their soundness ask: a missing or unsound badge text takes
// its shape with it.
void ensure_badge(core::WorldContext& world, Entity card, CardChildren& children, const TextSpec& label,
                  const utils::Color& fill) {
  if (!is_text_box(world, children.badge_text)) {
    despawn_if_any(world, children.badge_text);
    despawn_if_any(world, children.badge_shape);
    // The shape is made again together with the text, even if the old one was sound, so both start
    // from the same layout box.
    children.badge_shape = make_badge_shape(world, card, label.box, fill);
    children.badge_text = make_text_child(world, card, label, badge_text_z, badge_text_local_z);
    return;
  }
  // On either path both badge references are set when this function ends; visit_card dereferences
  // them without a check.
  if (!children.badge_shape) children.badge_shape = make_badge_shape(world, card, label.box, fill);
}

// Restores what the badge children need to stay attached, unselectable and in order. For a pair
// made in the same visit this changes nothing, as the new children already carry these parts.
void complete_badge(core::WorldContext& world, Entity card, const CardChildren& children) {
  for (const auto& child : {children.badge_text, children.badge_shape}) {
    if (!child) continue;
    insert_if_missing(world, *child, core::Parent{card});
    insert_if_missing(world, *child, core::NonSelectable{});
  }
  if (children.badge_shape) insert_if_missing(world, *children.badge_shape, core::LocalZ{badge_shape_local_z});
  if (children.badge_text) {
    insert_if_missing(world, *children.badge_text, core::LocalZ{badge_text_local_z});
    insert_if_missing(world, *children.badge_text, ct::TextBoxLinks{});
  }
}

// What the card's record says, copied out so that no borrow is held while children are made.
struct CardFace {
  std::string label;
  std::string file_name;
  std::uint64_t size_bytes = 0;
  utils::Color text_color;
  utils::Color fill_color;
  CardChildren children;
};

std::optional<CardFace> read_face(core::WorldContext& world, Entity card) {
  auto file = world.get_mut<FileElement>(card);
  if (!file) return std::nullopt;
  // Derived in place without a recorded change: only this system reads it back.
  if (utils::is_blank(file->label)) file->label = label_or_doc(file->file_name);
  return CardFace{file->label,
                  file->file_name,
                  file->size_bytes,
                  file->label_text_color,
                  file->label_fill_color,
                  {file->badge_text, file->badge_shape, file->name_text, file->size_text}};
}

// The record is fetched again because children were spawned since read_face looked at it. The
// references are written without a recorded change, so storing them does not by itself put the
// card on the next run's list.
void store_children(core::WorldContext& world, Entity card, const CardChildren& children) {
  if (auto file = world.get_mut<FileElement>(card)) {
    file->badge_text = children.badge_text;
    file->badge_shape = children.badge_shape;
    file->name_text = children.name_text;
    file->size_text = children.size_text;
  }
}

// Lays out one card; the text children it wrote are appended to `texts`.
void visit_card(core::WorldContext& world, Entity card, std::vector<Entity>& texts) {
  const auto size = card_size(world, card);
  // A card without a size or a record is left before any child is made or removed.
  if (!size) return;
  const float outline = outline_half_width(world, card);
  auto face = read_face(world, card);
  if (!face) return;
  const CardLayout layout = card_layout(size->x, size->y);
  // Refers into the local copy: the children made below are not in the card's record until
  // store_children runs.
  CardChildren& children = face->children;

  const TextSpec label{face->label, layout.badge, badge_font_size(layout.badge), face->text_color};
  // The order matters: ensure_badge fills in the references, the two updates then write through
  // them, and complete_badge adds lost parts last. A badge just made is simply given the same
  // values again.
  ensure_badge(world, card, children, label, face->fill_color);
  update_text_child(world, *children.badge_text, label);
  update_badge_shape(world, *children.badge_shape, layout.badge, face->fill_color);
  complete_badge(world, card, children);

  const float name_font = name_font_size(layout.name);
  // A card without a usable file name shows its label under the card as well as in the badge. The
  // view points into `face`, which lives to the end of the visit.
  const std::string_view name = utils::is_blank(face->file_name) ? std::string_view(face->label) : face->file_name;
  // The name is cut for the same width and font size that its box gets. A box 120 wide at size 10
  // holds 21 characters a line, so a name of more than 42 code points keeps 41 and an ellipsis.
  const TextSpec name_spec{shown_file_name(name, layout.name.width, name_font), layout.name, name_font, name_color};
  // A size of 0 bytes gives an empty text, but the child is still made and kept, so the size can
  // appear later in the same entity.
  const TextSpec size_spec{size_text(face->size_bytes), layout.size, size_font_size(layout.size), size_color};
  children.name_text = text_under_card(world, card, children.name_text, name_spec);
  children.size_text = text_under_card(world, card, children.size_text, size_spec);
  // Waits until all four children are settled; without it the next visit would not find the new
  // ones and would spawn them again.
  store_children(world, card, children);

  // Half the card plus the outline's outer half: 120 by 140 with a stroke of 2 gives bounds of ±61
  // and ±71. The factory's serialize subtracts the outline from these bounds to get 120 and 140
  // back.
  const float half_w = size->x / 2.0f + outline;
  const float half_h = size->y / 2.0f + outline;
  (void)world.insert_component(card, core::BoundingBox{{-half_w, -half_h}, {half_w, half_h}});
  // The badge shape is left out, as it has no text to lay out.
  texts.insert(texts.end(), {*children.badge_text, *children.name_text, *children.size_text});
}

std::vector<Entity> changed_cards(const core::WorldContext& world) {
  const core::EntitySet changed =
      world.changes.changed_entities_of<core::BoundingBox, FileElement, core::Transform>();
  std::vector<Entity> cards;
  for (const Entity entity : changed) {
    // Bounds and transforms also change on entities that are not cards, the cards' own children
    // among them; these are dropped here.
    if (world.world.has<FileElement>(entity)) cards.push_back(entity);
  }
  // Sorted so that cards are visited, and their children spawned, in an order that does not depend
  // on how the set yields them.
  std::sort(cards.begin(), cards.end());
  return cards;
}

}  // namespace

void FileCardSystem::run(core::WorldContext& world, core::InteractionState* interaction) {
  (void)interaction;
  // Texts left over from the last run join those of this one. The member starts empty again, so
  // only texts that fail this time are put back.
  std::vector<Entity> texts = std::move(waiting_for_fonts_);
  waiting_for_fonts_.clear();
  // The list is complete before the first visit, so changes the visits record do not alter it
  // while it is walked.
  for (const Entity card : changed_cards(world)) visit_card(world, card, texts);
  if (texts.empty()) return;

  const auto* shared = world.resource<text::SharedFontLoader>();
  if (shared == nullptr) return;  // no text drawing in this engine: nothing to lay out for
  // A copy of the handle, because `shared` points at a resource of the world and sync_text_box
  // below is given that world to change.
  const text::SharedFontLoader fonts = *shared;
  auto store = fonts.borrow_mut();
  // A text can be listed twice, once as waiting and once as just rewritten. Sorting brings equal
  // entries together for unique: 7, 3, 7 becomes 3, 7, 7 and then 3, 7, so each text is laid out
  // once.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  for (const Entity entity : texts) {
    // A waiting text may have lost its content since it was listed; it is then dropped and not
    // queued again.
    if (!world.world.has<ct::TextBoxContent>(entity)) continue;
    if (!text::sync_text_box(entity, world, *store)) waiting_for_fonts_.push_back(entity);
  }
}

}  // namespace quillmere::plugins::file
