/*
 * Converts between a button's JSON and its entities: the button itself plus up to two children,
 * one for the icon and one for the label. create reads the JSON into a ButtonRecord, inserts the
 * body's components, spawns the children and stores their ids in ButtonConfig. serialize goes the
 * other way and prefers the label child's live text to the config's copy. remove takes children
 * and components off again, replace is remove followed by create, and after_command clears away
 * children that the config does not name.
 */
#include "model/button_factory.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "model/button_values.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/commands/entity_relations.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/button.hpp"
#include "quillmere/core/components/component_writes.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/svg_icon_source.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/text_content.hpp"

namespace quillmere::plugins::button {
namespace {

using core::Entity;
using nlohmann::json;
namespace fields = core::json_fields;

// What create reads from the JSON, every key defaulted.
struct ButtonRecord {
  float width = default_button_width;
  float height = default_button_height;
  float corner_radius = default_corner_radius;
  float x = 0.0f;
  float y = 0.0f;
  utils::Color color = default_button_color;
  utils::Color hover_color = default_hover_color;
  // Kept optional so that create can tell an absent key from a given one. The icon child needs
  // both icon and iconAtlas.
  std::optional<std::string> icon;
  std::optional<std::string> icon_atlas;
  std::optional<std::string> label;
  float font_size = default_font_size;
  utils::Color text_color = default_text_color;
  std::int32_t z = default_z_index;
};

// A component that is not an object is read as an empty one, so it yields a button made wholly of
// defaults. The empty object is static because the reference below may bind to it.
ButtonRecord read_record(const json& component) {
  static const json empty = json::object();
  const json& object = component.is_object() ? component : empty;
  ButtonRecord record;
  record.width = fields::finite_f32_or(object, "width", default_button_width);
  record.height = fields::finite_f32_or(object, "height", default_button_height);
  record.corner_radius = fields::finite_f32_or(object, "cornerRadius", default_corner_radius);
  record.x = fields::finite_f32_or(object, "x", 0.0f);
  record.y = fields::finite_f32_or(object, "y", 0.0f);
  record.color = hex_color_or(fields::member(object, "color"), default_button_color);
  record.hover_color = hex_color_or(fields::member(object, "hoverColor"), default_hover_color);
  record.icon = fields::optional_string(object, "icon");
  record.icon_atlas = fields::optional_string(object, "iconAtlas");
  record.label = fields::optional_string(object, "label");
  record.font_size = fields::finite_f32_or(object, "fontSize", default_font_size);
  record.text_color = text_color_or(fields::member(object, "textColor"));
  record.z = button_z_index(object);
  return record;
}

// A stored single-precision value widened to double; a value that is not finite is written as null.
json number(float value) { return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr); }

// Only the start colour is taken, so a fill with further colours is reduced to that one when
// saved.
utils::Color first_colour(const core::Fill& fill) { return fill.start; }

utils::Color colour_of(const std::array<float, 4>& rgba) { return utils::Color{rgba[0], rgba[1], rgba[2], rgba[3]}; }

// The children's common part: under the button, out of selection, on its centre line, and drawn over the
// button's body, which has the same stacking value (a child is stacked with its parent).
Entity spawn_child(core::WorldContext& world, Entity button, float x) {
  const Entity child = world.spawn();
  (void)world.insert_component(child, core::Parent{button});
  (void)world.insert_component(child, core::NonSelectable{});
  (void)world.insert_component(child, core::LocalZ{1});
  (void)world.insert_component(child, core::Transform{.position = {x, 0.0f}});
  return child;
}

// At namespace scope because kind_component_types returns a span over it.
constexpr std::string_view component_keys[] = {ButtonFactory::key};

}  // namespace

// Stops at the first failed insert on the button itself and reports which part failed; what was
// inserted before it stays on the entity. Inserts on the children are not checked.
core::ComponentResult ButtonFactory::create(core::WorldContext& world, Entity entity, const json& component) const {
  const ButtonRecord record = read_record(component);

  // A position the entity already has wins over x and y from the JSON. In replace the Transform
  // has just been removed, so there the JSON decides.
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, core::Transform{.position = {record.x, record.y}}); !inserted) {
      return core::insert_failure("transform", inserted.error());
    }
  }
  // The order width, height, corner radius is the one serialize reads back from values.
  const core::Geometry geometry{core::Geometry::rounded_rect, {record.width, record.height, record.corner_radius}};
  if (auto inserted = world.insert_component(entity, geometry); !inserted) {
    return core::insert_failure("geometry", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::Fill::solid_color(record.color)); !inserted) {
    return core::insert_failure("fill", inserted.error());
  }
  const core::Shadow shadow{.color = {0.0f, 0.0f, 0.0f, 0.08f},
                            .offset_x = 0.0f,
                            .offset_y = 1.0f,
                            .blur_radius = 4.0f,
                            .top_width = 0.5f,
                            .bottom_width = 0.8f};
  if (auto inserted = world.insert_component(entity, shadow); !inserted) {
    return core::insert_failure("shadow", inserted.error());
  }
  // Centred on the entity's own origin, as the Transform holds the button's centre: a width of 120
  // spans -60 to 60.
  const core::BoundingBox bounds{{-record.width / 2.0f, -record.height / 2.0f},
                                 {record.width / 2.0f, record.height / 2.0f}};
  if (auto inserted = world.insert_component(entity, bounds); !inserted) {
    return core::insert_failure("bounds", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::ZIndex{record.z, core::ZIndex::normal_layer}); !inserted) {
    return core::insert_failure("z-index", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::ButtonMarker{}); !inserted) {
    return core::insert_failure("button marker", inserted.error());
  }
  if (!world.world.has<core::ElementMarker>(entity)) (void)world.insert_component(entity, core::ElementMarker{});
  // An entity that already has a type keeps it, so button parts can be put on an element of
  // another kind without renaming it.
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(key)});
  }

  // One of the two alone gives no icon child, yet the config below still keeps it, so saving does
  // not lose it.
  const bool has_icon = record.icon.has_value() && record.icon_atlas.has_value();
  const bool has_label = record.label.has_value();
  // Measured before the layout, because where the icon and the label go depends on how wide the
  // text is.
  const float label_w = has_label ? label_width(*record.label, record.font_size) : 0.0f;
  const ContentLayout layout = content_layout(has_icon, has_label, label_w);

  core::ButtonConfig config;
  config.icon = record.icon;
  config.icon_atlas = record.icon_atlas;
  config.label = record.label;
  config.hover_color = record.hover_color;
  // The button's own colour is kept apart from Fill, which may show another colour while the
  // pointer is over it; serialize reads this one first.
  config.base_color = record.color;
  if (has_icon) {
    // icon_x is relative to the button's centre, since the child is parented to the button.
    const Entity icon = spawn_child(world, entity, layout.icon_x);
    core::SvgIconSource source;
    source.icon = *record.icon;
    source.atlas = *record.icon_atlas;
    source.width = icon_size;
    source.height = icon_size;
    source.opacity = 1.0f;
    (void)world.insert_component(icon, std::move(source));
    (void)world.insert_component(icon, core::BoundingBox{{-icon_size / 2.0f, -icon_size / 2.0f},
                                                         {icon_size / 2.0f, icon_size / 2.0f}});
    // Recording the child here is what spares it in after_command.
    config.icon_entity = icon;
  }
  if (has_label) {
    const Entity label = spawn_child(world, entity, layout.label_x);
    core::text::TextContent text(*record.label, record.font_size);
    // The label is drawn opaque; an alpha in the given colour is not used.
    text.color = {record.text_color.r, record.text_color.g, record.text_color.b, 1.0f};
    text.centred = true;
    (void)world.insert_component(label, std::move(text));
    // The box is at least 1 wide, so a label measured as 0 still gets a box from -0.5 to 0.5.
    const float half_w = std::max(label_w, 1.0f) / 2.0f;
    (void)world.insert_component(
        label, core::BoundingBox{{-half_w, -record.font_size / 2.0f}, {half_w, record.font_size / 2.0f}});
    // serialize finds the text, font size and colour through this id.
    config.label_entity = label;
  }
  // Comes last because the config is moved in and must already name both children.
  if (auto inserted = core::insert_button_bundle(world, entity, std::move(config)); !inserted) {
    return core::insert_failure("button config", inserted.error());
  }
  return {};
}

// Undoes create but leaves EntityType in place, so a following create finds the type and keeps it.
// The result is a success even when there was nothing to remove.
core::ComponentResult ButtonFactory::remove(core::WorldContext& world, Entity entity) const {
  core::despawn_children(world, entity);
  // Checks for each component first, so an entity that has only some of them, as after a create
  // that stopped early, can be cleared as well.
  const auto take = [&]<typename T>() {
    if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
  };
  take.operator()<core::ButtonMarker>();
  take.operator()<core::ButtonConfig>();
  take.operator()<core::ElementMarker>();
  take.operator()<core::Geometry>();
  take.operator()<core::Fill>();
  take.operator()<core::Shadow>();
  take.operator()<core::BoundingBox>();
  take.operator()<core::ZIndex>();
  // With the Transform gone, the create inside replace places the button at the JSON's x and y.
  take.operator()<core::Transform>();
  return {};
}

// The children are spawned anew, so ids of the old icon and label must not be kept across this
// call. The result of remove is dropped because it has no failing path.
core::ComponentResult ButtonFactory::replace(core::WorldContext& world, Entity entity, const json& component) const {
  (void)remove(world, entity);
  return create(world, entity, component);
}

// Gives nothing unless the marker, transform, geometry, fill and config are all there, so a partly
// built button is not written out.
std::optional<json> ButtonFactory::serialize(const core::WorldContext& world, Entity entity) const {
  if (!world.world.has<core::ButtonMarker>(entity)) return std::nullopt;
  const auto transform = world.get<core::Transform>(entity);
  const auto geometry = world.get<core::Geometry>(entity);
  const auto fill = world.get<core::Fill>(entity);
  const auto config = world.get<core::ButtonConfig>(entity);
  if (!transform || !geometry || !fill || !config) return std::nullopt;

  float width = default_button_width;
  float height = default_button_height;
  float corner_radius = default_corner_radius;
  // Any other geometry kind orders its values in its own way, so the default size is written for
  // it.
  if (geometry->kind == core::Geometry::rounded_rect) {
    width = geometry->values[0];
    height = geometry->values[1];
    corner_radius = geometry->values[2];
  }
  // A button that owns its hover colour is saved with its own colour, whatever the pointer shows now.
  const utils::Color color = config->base_color.value_or(first_colour(*fill));

  json out = json::object();
  out["type"] = key;
  out["x"] = number(transform->position.x);
  out["y"] = number(transform->position.y);
  out["width"] = number(width);
  out["height"] = number(height);
  out["cornerRadius"] = number(corner_radius);
  out["color"] = utils::format_hex_rgb(color);
  out["hoverColor"] = utils::format_hex_rgb(config->hover_color);

  // Tells whether the label child supplied the text. If the child is gone or has no text, the
  // config's label is written with the default font size and colour; a button without a label gets
  // those two keys as well.
  bool from_label = false;
  if (config->label_entity) {
    if (const auto text = world.get<core::text::TextContent>(*config->label_entity)) {
      out["label"] = text->text;
      out["fontSize"] = number(text->font_size);
      out["textColor"] = utils::format_hex_rgb(colour_of(text->color));
      from_label = true;
    }
  }
  if (!from_label) {
    if (config->label) out["label"] = *config->label;
    out["fontSize"] = number(default_font_size);
    out["textColor"] = utils::format_hex_rgb(default_text_color);
  }
  // The two keys are written independently, so a name given without an atlas comes back as it was.
  if (config->icon) out["icon"] = *config->icon;
  if (config->icon_atlas) out["iconAtlas"] = *config->icon_atlas;
  // Left out when the entity has no ZIndex; reading the JSON then goes through the same default
  // handling as any absent key.
  if (const auto z = world.get<core::ZIndex>(entity)) out["zIndex"] = z->value;
  return out;
}

// A snapshot is the saved form itself, so create can rebuild the button from it.
std::optional<json> ButtonFactory::snapshot(const core::WorldContext& world, Entity entity) const {
  return serialize(world, entity);
}

void ButtonFactory::after_command(core::WorldContext& world, Entity entity) const {
  // Another user's command has been applied: create (or update) has just made this button's children from
  // the command's JSON, and its config names them. Only children it does not name (left over, or sent
  // along by a peer that sends them) are despawned: despawning the named ones too would leave a button
  // made by another user without its icon and label here, and a later save of it without its label's size
  // and colour. The registry also calls every factory's hook on the parent of an entity whose components
  // a command changed, whatever that parent is; entities without a button config are not this hook's.
  std::optional<Entity> icon;
  std::optional<Entity> label;
  {
    // The ids are copied out so that the config is no longer held when children are despawned
    // below.
    const auto config = world.get<core::ButtonConfig>(entity);
    if (!config || !world.world.has<core::ButtonMarker>(entity)) return;
    icon = config->icon_entity;
    label = config->label_entity;
  }
  for (const Entity child : core::children_of(world, entity)) {
    // An empty optional is unequal to every entity. A config that names an icon but no label
    // therefore keeps the icon alone, and one that names neither keeps no child.
    if (child != icon && child != label) (void)world.despawn(child);
  }
}

std::optional<std::span<const std::string_view>> ButtonFactory::kind_component_types() const {
  return std::span<const std::string_view>(component_keys);
}

}  // namespace quillmere::plugins::button
