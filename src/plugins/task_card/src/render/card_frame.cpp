/*
 * Brings one task card up to date for a frame: its title box, height and clipping, its own paint
 * and panel, its badges, its scroll buttons and lastly its text layouts. The steps hand their
 * results on through the card's components, so their order matters: the paint reads the height the
 * fitting step stored, and the scroll buttons follow the clip flag set just after it. Children are
 * found and recorded in the TaskCardChildren table shared by the whole pass. Without a font source
 * the text layouts are skipped and the other steps still run.
 */
#include "render/card_frame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <nlohmann/json.hpp>

#include "model/task_card_measures.hpp"
#include "model/task_card_model.hpp"
#include "model/write_if_changed.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/utils/text.hpp"
#include "render/card_badges.hpp"
#include "render/card_children.hpp"
#include "render/card_colors.hpp"
#include "render/card_part.hpp"
#include "render/child_spawn.hpp"
#include "render/child_writes.hpp"

namespace quillmere::plugins::task_card {

namespace {

using core::text::TextBoxContent;

constexpr utils::Color panel_white{1.0f, 1.0f, 1.0f, 1.0f};
// Transparent, and used with width 0, so a stroke the card had before is replaced by one that
// shows nothing.
constexpr utils::Color no_stroke_color{0.0f, 0.0f, 0.0f, 0.0f};
constexpr utils::Color card_shadow_color{0.0f, 0.0f, 0.0f, 0.09f};
constexpr utils::Color scroll_button_fill{1.0f, 1.0f, 1.0f, 0.96f};
constexpr utils::Color scroll_button_ring{0.80f, 0.82f, 0.86f, 1.0f};
constexpr utils::Color scroll_icon_fill{0.34f, 0.37f, 0.43f, 1.0f};
// The stored height follows the computed one only past this, so layout jitter does not rewrite the card.
constexpr float card_height_tolerance = 0.5f;

core::BoundingBox box_around(float half_width, float half_height) {
  return core::BoundingBox{{-half_width, -half_height}, {half_width, half_height}};
}

// ---- Step 8: the card model ----

// What the height and clipping steps need of the card, read in one borrow.
struct CardSizes {
  float width = 0.0f;
  float height = 0.0f;
  // Present while the card is pinned to a collapsed height; none lets it take its natural height.
  std::optional<float> collapsed;
  TaskCardMeasures measures;
  bool blank_title = true;
};

// Copies the values out, so no borrow of the card is still open when fit_height writes the new
// height to the same component.
std::optional<CardSizes> read_card_sizes(const core::WorldContext& world, core::Entity entity) {
  const auto card = world.get<TaskCard>(entity);
  if (!card) return std::nullopt;
  return CardSizes{card->width, card->height, card->collapsed_height, task_card_measures(*card),
                   utils::is_blank(card->title)};
}

// The title box as the pass leaves it read: a content replaced from outside is taken as the box's own now.
TitleBoxState take_title_box(core::WorldContext& world, core::Entity card) {
  bool replaced = false;
  // The flag is read through a const borrow first, and the mutable one is taken only when there is
  // something to clear.
  if (const auto box = world.get<TextBoxContent>(card)) replaced = box->rich_content_replaced;
  if (replaced) world.get_mut<TextBoxContent>(card)->rich_content_replaced = false;
  const TitleBoxState title = read_title_box_state(world, card);
  // After this the card's title is the box's text, which fit_height relies on when it asks whether
  // the title is blank.
  if (title.present) pull_task_card_title(world, card);
  return title;
}

// The height the card is fitted to, or none while a non-blank title has no layout yet (or without a width).
struct FittedHeight {
  // What the title and the rows need together. The target differs from it only for a pinned card
  // whose title is not being edited.
  float natural = 0.0f;
  float target = 0.0f;
};

// Works out the height from the laid-out title and stores it on the card. Giving none leaves the
// stored height alone, so a card whose title still awaits its layout does not shrink for a frame.
std::optional<FittedHeight> fit_height(core::WorldContext& world, core::Entity card, const TitleBoxState& title) {
  const auto sizes = read_card_sizes(world, card);
  if (!sizes) return std::nullopt;
  // The title, just pulled from the box, is the box's text: blank or not, as the box shows it.
  if ((title.text_height < 1.0f && !sizes->blank_title) || !(sizes->width > 0.0f)) return std::nullopt;
  const TaskCardMeasures& m = sizes->measures;
  const float natural = task_card_natural_height(m.font_size, title.text_height, title.padding, m.meta_row, m.tag_row);
  float target = natural;
  // While its title is being edited a pinned card opens to its natural height, and it returns to
  // the pinned one afterwards.
  if (sizes->collapsed && !title.editing) {
    // The pinned height cannot go below this minimum: a collapsed height of 40 with a minimum of
    // 60 gives 60.
    const float minimum = task_card_pinned_minimum_height(m, title.padding);
    // A NaN on either side takes the pinned height.
    target = *sizes->collapsed < minimum ? minimum : *sizes->collapsed;
  }
  // The negated comparison also writes when either side is NaN. A stored 120 stays for a target of
  // 120.4, yet the caller still gets 120.4 as the target.
  if (!(std::abs(sizes->height - target) <= card_height_tolerance)) world.get_mut<TaskCard>(card)->height = target;
  return FittedHeight{natural, target};
}

void follow_clipping(core::WorldContext& world, core::Entity card, const TitleBoxState& title,
                     const std::optional<FittedHeight>& fitted) {
  bool pinned = false;
  if (const auto stored = world.get<TaskCard>(card)) pinned = stored->collapsed_height.has_value();
  // Clips when the content is more than 0.5 higher than the pinned card: natural 200 against 80
  // clips, 80.3 against 80 does not. Without a fitted height a pinned card counts as clipped.
  const bool clipped = pinned && !title.editing && (!fitted || fitted->natural - 0.5f > fitted->target);
  bool differs = false;
  if (const auto box = world.get<TextBoxContent>(card)) differs = box->overflow_clip != clipped;
  // A card without a title box leaves here too, so the mutable access below has a box to work on.
  if (!differs) return;
  auto box = world.get_mut<TextBoxContent>(card);
  box->overflow_clip = clipped;
  box->layout_dirty = true;
}

void upkeep_card_model(core::WorldContext& world, core::Entity card, text::FontSource* fonts) {
  bake_task_card_scale(world, card);
  sync_task_card_title_box(world, card);
  // The layout has to come before the title box is read, since the height is fitted to the text
  // height it leaves. Without fonts the step works with whatever layout the box already has.
  if (fonts) (void)text::sync_text_box(card, world, *fonts);
  const TitleBoxState title = take_title_box(world, card);
  const std::optional<FittedHeight> fitted = fit_height(world, card, title);
  follow_clipping(world, card, title, fitted);
}

// ---- Step 9: the card's own paint and its inner panel ----

bool set_shadow_if_changed(core::WorldContext& world, core::Entity entity, const core::Shadow& shadow) {
  {
    // The inner scope ends the read of the stored shadow before insert_component replaces it.
    const auto stored = world.get<core::Shadow>(entity);
    // Member by member, so that a NaN never compares equal.
    if (stored && stored->color.r == shadow.color.r && stored->color.g == shadow.color.g &&
        stored->color.b == shadow.color.b && stored->color.a == shadow.color.a && stored->offset_x == shadow.offset_x &&
        stored->offset_y == shadow.offset_y && stored->blur_radius == shadow.blur_radius &&
        stored->top_width == shadow.top_width && stored->bottom_width == shadow.bottom_width) {
      return false;
    }
  }
  // True only when the insertion went through, not merely because the shadow differed.
  return world.insert_component(entity, shadow).has_value();
}

// A card without a ZIndex counts as lying at 0.
std::int32_t card_z(const core::WorldContext& world, core::Entity card) {
  const auto z_index = world.get<core::ZIndex>(card);
  return z_index ? z_index->value : 0;
}

void paint_card(core::WorldContext& world, TaskCardChildren& children, core::Entity card) {
  float width = 0.0f;
  float height = 0.0f;
  float font_size = 0.0f;
  utils::Color color;
  {
    // The values are copied out in a scope of their own, because the calls below write to the
    // world.
    const auto stored = world.get<TaskCard>(card);
    if (!stored) return;
    width = stored->width;
    height = stored->height;
    font_size = effective_title_font_size(stored->title_font_size, stored->width);
    color = parse_task_card_color(stored->color);
  }
  const CardPaint paint = card_paint(width, height, font_size);
  set_geometry_if_changed(
      world, card, core::Geometry{.kind = core::Geometry::rounded_rect, .values = {width, height, paint.corner_radius}});
  core::set_fill_if_changed(world, card, core::Fill::solid_color(color));
  core::set_stroke_if_changed(world, card, core::Stroke{no_stroke_color, 0.0f});
  set_shadow_if_changed(world, card,
                        core::Shadow{.color = card_shadow_color,
                                     .offset_x = 0.0f,
                                     .offset_y = paint.shadow_offset_y,
                                     .blur_radius = paint.shadow_blur,
                                     .top_width = 0.85f,
                                     .bottom_width = 1.0f});
  // The bounds match the rounded rectangle alone; the shadow reaches beyond them.
  core::set_bounds_if_changed(world, card, box_around(width / 2.0f, height / 2.0f));
  // The panel shares the card's ZIndex and takes LocalZ 1, lower than the 2 and 3 that
  // ensure_card_badge gives its fill and text. Its y is 0 because the frame is equally wide above
  // and below.
  ensure_card_shape_child(world, children, card, part_code(CardPart::inner_panel), paint.panel_x, 0.0f,
                          paint.panel_width, paint.panel_height, paint.panel_radius, panel_white, card_z(world, card),
                          1);
}

// ---- Step 11: scroll buttons ----

struct ScrollButton {
  std::uint8_t button_code = 0;
  std::uint8_t icon_code = 0;
  core::Vec2 position;  // world coordinates: the buttons hang under no parent
  // In radians; both the circle and its icon are given it.
  float rotation = 0.0f;
  float radius = 0.0f;
  float delta = 0.0f;  // how far one click scrolls the title, world units
  // The card's own ZIndex; the button and its icon are placed above it by fixed steps.
  std::int32_t z = 0;
};

// The payload names the card and not the button, since the card is the entity holding the title
// box to scroll.
nlohmann::json scroll_payload(core::Entity card, float delta) {
  return nlohmann::json{{"entity", card.to_bits()}, {"delta", delta}};
}

// A button keeps the delta it was made with unless it is rewritten here: after the card's font size changed,
// a click would otherwise scroll by the old line.
void follow_scroll_delta(core::WorldContext& world, core::Entity button, core::Entity card, float delta) {
  // Stays false for a missing action, another action name, a payload that is no object, or a delta
  // that is absent or not a number; each of these leads to a rewrite.
  bool current = false;
  if (const auto action = world.get<core::ClickAction>(button)) {
    const nlohmann::json* stored = nullptr;
    if (action->action == "textScroll" && action->payload && action->payload->is_object()) {
      const auto found = action->payload->find("delta");
      if (found != action->payload->end()) stored = &*found;
    }
    // A float widens to double without loss, so a delta stored by scroll_payload compares equal
    // exactly. A NaN never does and is written again on each pass.
    current = stored && stored->is_number() && stored->get<double>() == static_cast<double>(delta);
  }
  if (!current) (void)world.insert_component(button, core::ClickAction{"textScroll", scroll_payload(card, delta)});
}

void ensure_scroll_button(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                          const ScrollButton& button) {
  const float r = button.radius;
  const core::Transform placed{.position = button.position, .scale = {1.0f, 1.0f}, .rotation = button.rotation};
  const core::Geometry circle{.kind = core::Geometry::circle, .values = {r, 0.0f, 0.0f}};
  // The ring is 0.12 of the radius but at least 1 unit: radius 9 gives 1.08, radius 6 gives 1
  // instead of 0.72.
  const core::Stroke ring{scroll_button_ring, std::max(0.12f * r, 1.0f)};
  if (const auto existing = existing_card_child(world, children, card, button.button_code)) {
    follow_scroll_delta(world, *existing, card, button.delta);
    set_transform_if_changed(world, *existing, placed);
    set_geometry_if_changed(world, *existing, circle);
    core::set_fill_if_changed(world, *existing, core::Fill::solid_color(scroll_button_fill));
    core::set_stroke_if_changed(world, *existing, ring);
    core::set_bounds_if_changed(world, *existing, box_around(r, r));
    set_z_index_if_changed(world, *existing, button.z + 3);
  } else {
    // The circle is given the ClickAction; the icon spawned below gets none and only draws the
    // triangle.
    spawn_card_part(world, children, card, button.button_code,
                    core::ClickAction{"textScroll", scroll_payload(card, button.delta)}, placed, circle,
                    core::Fill::solid_color(scroll_button_fill), ring, box_around(r, r),
                    core::ZIndex{button.z + 3, core::ZIndex::normal_layer});
  }
  // For a radius of 8 the triangle measures 7.6 by 5.6, and its bounds reach 3.8 and 2.8 from the
  // centre. It takes the ZIndex one above the circle, so it is drawn over it.
  const core::Geometry triangle{.kind = core::Geometry::triangle, .values = {0.95f * r, 0.7f * r, 0.0f}};
  if (const auto existing = existing_card_child(world, children, card, button.icon_code)) {
    set_transform_if_changed(world, *existing, placed);
    set_geometry_if_changed(world, *existing, triangle);
    core::set_fill_if_changed(world, *existing, core::Fill::solid_color(scroll_icon_fill));
    core::set_bounds_if_changed(world, *existing, box_around(0.475f * r, 0.35f * r));
    set_z_index_if_changed(world, *existing, button.z + 4);
  } else {
    spawn_card_part(world, children, card, button.icon_code, placed, triangle,
                    core::Fill::solid_color(scroll_icon_fill), box_around(0.475f * r, 0.35f * r),
                    core::ZIndex{button.z + 4, core::ZIndex::normal_layer});
  }
}

void remove_scroll_buttons(core::WorldContext& world, TaskCardChildren& children, core::Entity card) {
  for (const CardPart part : {CardPart::scroll_up_icon, CardPart::scroll_down_icon, CardPart::scroll_up_button,
                              CardPart::scroll_down_button}) {
    // Parts that were never made are passed over, so this can run on every pass for a card that
    // shows no buttons.
    remove_card_child(world, children, card, part_code(part));
  }
}

// Where the card is in the world: its own Transform, composed with its parents' when it hangs under one.
core::Transform card_placement(const core::WorldContext& world, core::Entity card) {
  if (world.world.has<core::Parent>(card)) {
    // When the chain of parents cannot be resolved, the card's own Transform below is used
    // instead.
    if (const auto placed = core::resolve_world_transform(world, card)) return *placed;
  }
  const auto transform = world.get<core::Transform>(card);
  return transform ? *transform : core::Transform{};
}

void update_scroll_buttons(core::WorldContext& world, TaskCardChildren& children, core::Entity card) {
  std::optional<float> line_height;
  // The line height is kept only for a box that clips, so an empty value afterwards means that no
  // buttons are wanted. It is a multiple of the font size: 1.2 at size 20 makes one click scroll
  // by 24.
  if (const auto box = world.get<TextBoxContent>(card); box && box->overflow_clip) line_height = box->line_height;
  float width = 0.0f;
  float height = 0.0f;
  float font_size = 0.0f;
  {
    const auto stored = world.get<TaskCard>(card);
    if (stored) {
      width = stored->width;
      height = stored->height;
      font_size = effective_title_font_size(stored->title_font_size, stored->width);
    }
    if (!stored || !line_height) {
      // Also reached once clipping has ended, for example while a pinned card's title is being
      // edited, so buttons from earlier passes disappear.
      remove_scroll_buttons(world, children, card);
      return;
    }
  }
  const float line = *line_height * font_size;
  const std::int32_t z = card_z(world, card);
  const core::Transform placement = card_placement(world, card);
  const float r = scroll_button_radius(font_size);
  // In the card's own frame, 0.3·fs in from the right edge and from the edge at -height/2. A card
  // of 300 by 120 at font size 20 has r = 7.2, which puts this centre at (136.8, -46.8) and the
  // other at (136.8, -28.8); the circles are then 0.5·r = 3.6 apart.
  const core::Vec2 up{width / 2.0f - 0.3f * font_size - r, -height / 2.0f + 0.3f * font_size + r};
  const core::Vec2 down{up.x, up.y + 2.5f * r};
  const float turn = placement.rotation;
  // The buttons have no parent to carry them, so the offset is turned with the card and moved to
  // its world position here. The negative delta makes this button scroll back by one line.
  ensure_scroll_button(world, children, card,
                       ScrollButton{part_code(CardPart::scroll_up_button), part_code(CardPart::scroll_up_icon),
                                    rotate_about(up, turn, placement.position), turn, r, -line, z});
  // Half a turn more makes the same triangle point the other way.
  ensure_scroll_button(world, children, card,
                       ScrollButton{part_code(CardPart::scroll_down_button), part_code(CardPart::scroll_down_icon),
                                    rotate_about(down, turn, placement.position), turn + std::numbers::pi_v<float>, r,
                                    line, z});
}

// ---- Step 12: the texts, laid out in this frame ----

void layout_card_texts(core::WorldContext& world, const TaskCardChildren& children, core::Entity card,
                       text::FontSource& fonts) {
  (void)text::sync_text_box(card, world, fonts);
  // Looks the child up again for each code, so badges and chips the card does not show are simply
  // skipped.
  const auto lay_out = [&](std::uint8_t code) {
    if (const auto child = existing_card_child(world, children, card, code)) {
      (void)text::sync_text_box(*child, world, fonts);
    }
  };
  lay_out(part_code(CardPart::status_text));
  lay_out(part_code(CardPart::date_text));
  lay_out(part_code(CardPart::assignee_initials));
  // Every chip slot is tried, as the number of tags is not known here.
  for (int chip = 0; chip < max_tag_chips; ++chip) lay_out(tag_chip_text(chip));
}

}  // namespace

// Derives all measures from the shorter side m and the font size. With 300 by 120 and font size
// 20, m is 120, the corner radius 9.6, the inset 1.44, the shadow offset 1 and its blur 5.6.
CardPaint card_paint(float width, float height, float font_size) {
  const float m = std::min(width, height);
  // The floor of 1 applies to the shadow only; the strip below uses the font size as given.
  const float b = std::max(font_size, 1.0f);
  CardPaint paint;
  paint.corner_radius = 0.08f * m;
  paint.inset = std::clamp(0.012f * m, 1.0f, 4.0f);
  // A strip of the card colour 0.2·fs wide stays at the left edge, a frame `inset` wide on the other sides.
  paint.panel_x = (0.2f * font_size - paint.inset) / 2.0f;
  // In the same example the panel is 294.56 wide and centred at 1.28, so it runs from -146 to
  // 148.56: 4 units of strip on the left, 1.44 of frame on the right. The floors keep the size
  // positive on very small cards.
  paint.panel_width = std::max(width - 0.2f * font_size - paint.inset, 1.0f);
  paint.panel_height = std::max(height - 2.0f * paint.inset, 1.0f);
  // Taking the inset off the radius lets the panel's corners follow the card's: 9.6 becomes 8.16.
  paint.panel_radius = std::max(paint.corner_radius - paint.inset, 2.0f);
  paint.shadow_offset_y = 0.05f * b;
  paint.shadow_blur = 0.28f * b;
  return paint;
}

// Keeps the radius between 6 and 9: size 10 gives 6, size 20 gives 7.2, size 30 gives 9. A NaN
// font size gives 6, because std::max keeps its first argument when the comparison fails.
float scroll_button_radius(float font_size) { return std::min(9.0f, std::max(6.0f, 0.36f * font_size)); }

void update_task_card(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                      text::FontSource* fonts) {
  upkeep_card_model(world, card, fonts);
  paint_card(world, children, card);
  // Run a second time because the first run, inside upkeep_card_model, came before the title was
  // pulled and the height fitted.
  sync_task_card_title_box(world, card);
  update_card_badges(world, children, card);
  update_scroll_buttons(world, children, card);
  // Comes last so that the texts changed by the badge step are laid out in the same frame.
  if (fonts) layout_card_texts(world, children, card, *fonts);
}

}  // namespace quillmere::plugins::task_card
