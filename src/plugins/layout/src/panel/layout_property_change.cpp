/*
 * Turns a panel's JSON into a set of optional values and lays these over what the entities store.
 * Reading needs no world and happens once, while the overlay runs for each entity, so elements
 * with different settings keep whatever the change does not name. The resulting mode then decides
 * whether an entity gets, keeps or loses its container settings. Writes to existing components go
 * in place and are followed by an explicit change mark, which the layout pass looks for.
 */
#include "panel/layout_property_change.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "model/layout_codec.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;
namespace jf = core::json_fields;

constexpr float panel_default_padding = 24.0f;

// Unlike the codec's reading, a side the change leaves out is 24, not the value of its opposite side.
LayoutPadding panel_padding(const json& padding) {
  // The result replaces the stored padding as a whole: a change that names only a top of 8 gives
  // 8, 24, 24, 24, whatever the container had before.
  return LayoutPadding{jf::f32_or(padding, "top", panel_default_padding),
                       jf::f32_or(padding, "right", panel_default_padding),
                       jf::f32_or(padding, "bottom", panel_default_padding),
                       jf::f32_or(padding, "left", panel_default_padding)};
}

// Any value that is not an object asks for auto; an object names its kind and value (0 when missing).
LayoutLength panel_length(const json& value) {
  if (!value.is_object()) return LayoutLength::automatic();
  const std::string_view kind = jf::string_view_or(value, "kind");
  const float amount = jf::f32_or(value, "value", 0.0f);
  if (kind == "px") return LayoutLength::pixels(amount);
  if (kind == "percent") return LayoutLength::percent(amount);
  // Any other kind also ends as auto, and its amount is dropped.
  return LayoutLength::automatic();
}

LayoutSettingsChange read_settings_change(const json& source) {
  LayoutSettingsChange change;
  if (const auto mode = jf::optional_string_view(source, "mode")) change.mode = mode_from_name(*mode);
  if (const auto wrap = jf::optional_string_view(source, "wrap")) change.wrap = *wrap == "wrap";
  // The common gap has to be read before the two single ones, which override it: gap 10 with gapY
  // 4 gives 10 across and 4 down.
  if (const auto gap = jf::optional_f32(source, "gap")) {
    change.gap_x = *gap;
    change.gap_y = *gap;
  }
  if (const auto gap_x = jf::optional_f32(source, "gapX")) change.gap_x = *gap_x;
  if (const auto gap_y = jf::optional_f32(source, "gapY")) change.gap_y = *gap_y;
  if (const json* padding = jf::object_member(source, "padding")) change.padding = panel_padding(*padding);
  if (const auto justify = jf::optional_string_view(source, "justify")) change.justify = justify_from_name(*justify);
  if (const auto align = jf::optional_string_view(source, "align")) change.align = align_from_name(*align);
  if (const auto align_content = jf::optional_string_view(source, "alignContent")) {
    change.align_content = align_content_from_name(*align_content);
  }
  // Zero is a named value here, not an absent one: with both counts at zero the layout pass flows
  // the members instead of placing them in a grid.
  change.grid_columns = jf::optional_u32_low_bits(source, "gridColumns");
  change.grid_rows = jf::optional_u32_low_bits(source, "gridRows");
  if (const json* sort = jf::member(source, "sort")) change.sort = parse_layout_sort(*sort);
  return change;
}

LayoutItemChange read_item_change(const json& source) {
  LayoutItemChange change;
  // A missing width leaves the stored one alone, but a present one of the wrong shape does not: a
  // plain number such as 120 asks for auto.
  if (const json* width = jf::member(source, "width")) change.width = panel_length(*width);
  if (const json* height = jf::member(source, "height")) change.height = panel_length(*height);
  return change;
}

template <typename T>
void take(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

void apply_settings(core::WorldContext& world, core::Entity entity, const LayoutSettingsChange& change) {
  // An entity without settings starts from the defaults, so the mode tested below is the one after
  // the overlay, whether or not the change names it.
  LayoutContainer current;
  if (const auto stored = world.get<LayoutContainer>(entity)) current = *stored;
  const LayoutContainer next = changed_settings(std::move(current), change);
  if (next.mode != LayoutMode::grid) {
    // Only a grid arranges anything: any other mode means the element stops being a container.
    if (world.world.has<LayoutContainer>(entity)) (void)world.remove_component<LayoutContainer>(entity);
    return;
  }
  if (auto stored = world.get_mut<LayoutContainer>(entity)) {
    *stored = next;
    // The write handle is given up before the change is marked.
    stored.reset();
    world.changes.mark_changed<LayoutContainer>(entity);
    return;
  }
  (void)world.insert_component(entity, next);
}

void apply_item(core::WorldContext& world, core::Entity entity, const LayoutItemChange& change) {
  auto item = world.get_mut<LayoutItem>(entity);
  if (!item) return;
  take(item->width, change.width);
  take(item->height, change.height);
  item.reset();
  // The mark is set even when the sizes equal the stored ones; that is enough to make the layout
  // pass look at the container again.
  world.changes.mark_changed<LayoutItem>(entity);
}

}  // namespace

bool LayoutSettingsChange::empty() const {
  // Tests whether a setting is named, not whether it differs from the stored one. A request to
  // clear the sort counts too, because the outer optional is filled.
  return !mode && !wrap && !gap_x && !gap_y && !padding && !justify && !align && !align_content && !grid_columns &&
         !grid_rows && !sort;
}

LayoutPropertyChange read_layout_property_change(const json& change) {
  const json* layout = jf::member(change, "layout");
  const json* item = jf::member(change, "layoutItem");
  // Each part falls back on its own, and the two use different keys, so one flat object such as
  // gap 8 with a width can feed both without either misreading the other's values.
  return LayoutPropertyChange{read_settings_change(layout ? *layout : change), read_item_change(item ? *item : change)};
}

// Works on its own copy and touches no world, so the outcome of a change can be computed without
// applying it.
LayoutContainer changed_settings(LayoutContainer settings, const LayoutSettingsChange& change) {
  take(settings.mode, change.mode);
  take(settings.wrap, change.wrap);
  take(settings.gap_x, change.gap_x);
  take(settings.gap_y, change.gap_y);
  take(settings.padding, change.padding);
  take(settings.justify, change.justify);
  take(settings.align, change.align);
  take(settings.align_content, change.align_content);
  take(settings.grid_columns, change.grid_columns);
  take(settings.grid_rows, change.grid_rows);
  // The outer optional says that a sort was named, the inner one which: an outer value holding
  // none clears the stored sort, and the members go back to their plain order.
  if (change.sort) settings.sort = *change.sort;
  return settings;
}

void apply_layout_property_change(core::WorldContext& world, std::span<const core::Entity> entities,
                                  const LayoutPropertyChange& change) {
  // Without these tests a change of member sizes alone would also rewrite and mark the settings of
  // each container in the list.
  const bool settings_change = !change.container.empty();
  const bool item_change = !change.item.empty();
  for (const core::Entity entity : entities) {
    if (settings_change) apply_settings(world, entity, change.container);
    if (item_change) apply_item(world, entity, change.item);
  }
}

}  // namespace quillmere::plugins::layout
