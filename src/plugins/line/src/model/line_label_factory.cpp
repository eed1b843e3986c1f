/*
 * Reads and writes a connector's label, and keeps three things in step: the LineLabel and the
 * LineGap on the connector, and the Transform of the separate text entity. create validates the
 * text reference, stores the label, then calls give_gap and place_text in that order, because
 * place_text writes the angle into the gap that give_gap provides. remove undoes the connector's
 * part and leaves the text alone. replace is a checked remove followed by create.
 */
#include "model/line_label_factory.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "geometry/label_placement.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {

namespace {

using line_element::LineGap;
using nlohmann::json;

constexpr std::array<std::string_view, 1> label_entity_refs{"textEntity"};

core::ComponentResult label_failure(std::string message) {
  return std::unexpected(core::ComponentError::parse_error(std::move(message)));
}

std::expected<core::Entity, std::string> label_text_entity(const json& component) {
  const json* value = core::json_member(component, "textEntity");
  // A missing member and one that is no non-negative integer both end up as an empty optional, so
  // they share one error message.
  const auto bits = value ? core::json_non_negative_integer(*value) : std::nullopt;
  if (!bits) return std::unexpected(std::string("Missing textEntity"));
  const auto entity = core::Entity::from_bits(*bits);
  if (!entity) return std::unexpected(std::string("Invalid textEntity"));
  return *entity;
}

LineLabel read_label(const json& component, core::Entity text) {
  LineLabel label;
  label.text_entity = text;
  // The position is a fraction of the path, kept within 0 to 1: a stored 1.4 becomes 1.0 and -0.2
  // becomes 0.0, while a missing value gives the middle, 0.5.
  label.position_t = std::clamp(core::json_fields::finite_f32_or(component, "positionT", 0.5f), 0.0f, 1.0f);
  label.offset = core::json_fields::finite_f32_or(component, "offset", 0.0f);
  const json* horizontal = core::json_member(component, "horizontal");
  // Only an explicit false turns this off; a missing member or one of another type, such as the
  // number 0, counts as true.
  label.horizontal = horizontal == nullptr || !horizontal->is_boolean() || horizontal->get<bool>();
  return label;
}

void mark_geometry_changed(core::WorldContext& world, core::Entity connector) {
  // Both geometry types are marked without checking which one the connector has, so callers need
  // not know its form.
  world.changes.mark_changed<core::LineGeometry>(connector);
  world.changes.mark_changed<core::PolylineGeometry>(connector);
}

// The gap follows the label: an existing one keeps its size, a new one starts at 10 by 10.
void give_gap(core::WorldContext& world, core::Entity connector, const LineLabel& label) {
  {
    // The inner block ends the mutable access to the gap before insert_component below changes the
    // connector's components.
    auto gap = world.get_mut<LineGap>(connector);
    if (gap) {
      gap->label = label.text_entity;
      gap->t = label.position_t;
      return;
    }
  }
  LineGap gap;
  gap.label = label.text_entity;
  gap.t = label.position_t;
  // The geometry is marked only once the gap is really on the connector, so that the stroke is
  // drawn again with the opening.
  if (world.insert_component(connector, gap)) mark_geometry_changed(world, connector);
}

void place_text(core::WorldContext& world, core::Entity connector, const LineLabel& label) {
  const auto anchor = label_anchor(world, connector, label.position_t);
  const float angle = label_angle(world, connector, label.position_t, label.horizontal);
  // Without an anchor the text keeps its old position and rotation, yet the gap below still
  // receives the angle.
  if (anchor) {
    bool placed = false;
    {
      auto transform = world.get_mut<core::Transform>(label.text_entity);
      // The text entity may have no Transform; then nothing is placed and no change is marked.
      if (transform) {
        transform->position = *anchor;
        transform->rotation = angle;
        placed = true;
      }
    }
    if (placed) world.changes.mark_changed<core::Transform>(label.text_entity);
  }
  // The gap gets the same angle as the text, so the opening in the stroke is turned with the
  // label. A gap just made by give_gap has its angle set here.
  if (auto gap = world.get_mut<LineGap>(connector)) gap->angle = angle;
}

}  // namespace

core::ComponentResult LineLabelFactory::create(core::WorldContext& world, core::Entity connector,
                                               const json& component) const {
  const auto text = label_text_entity(component);
  if (!text) return label_failure(text.error());
  const LineLabel label = read_label(component, *text);
  // A failed insert returns before the gap and the text are touched, so no gap is opened for a
  // label that was not stored.
  if (auto inserted = world.insert_component(connector, label); !inserted) {
    return label_failure(fmt::format("Failed to insert line label: {}", inserted.error()));
  }
  give_gap(world, connector, label);
  place_text(world, connector, label);
  return {};
}

core::ComponentResult LineLabelFactory::remove(core::WorldContext& world, core::Entity connector) const {
  if (world.world.has<LineLabel>(connector)) (void)world.remove_component<LineLabel>(connector);
  if (world.world.has<LineGap>(connector)) (void)world.remove_component<LineGap>(connector);
  // Marked even when neither component was present, so a call on an unlabelled connector still
  // reports a geometry change.
  mark_geometry_changed(world, connector);
  return {};
}

core::ComponentResult LineLabelFactory::replace(core::WorldContext& world, core::Entity connector,
                                                const json& component) const {
  // Removing first and then refusing the text entity would strip the connector of label and gap.
  if (const auto text = label_text_entity(component); !text) return label_failure(text.error());
  (void)remove(world, connector);
  // create reads the text reference again, which the check above has already accepted. Since
  // remove took the gap off, give_gap makes a new one here, so a gap's earlier size does not
  // survive a replace.
  return create(world, connector, component);
}

std::optional<json> LineLabelFactory::serialize(const core::WorldContext& world, core::Entity connector) const {
  const auto label = world.get<LineLabel>(connector);
  if (!label) return std::nullopt;
  json object = json::object();
  object["type"] = std::string(registry_key);
  // Written as the integer form of the entity, which label_text_entity turns back with from_bits.
  object["textEntity"] = label->text_entity.to_bits();
  object["positionT"] = core::f32_to_json(label->position_t);
  object["offset"] = core::f32_to_json(label->offset);
  object["horizontal"] = label->horizontal;
  return object;
}

std::optional<json> LineLabelFactory::snapshot(const core::WorldContext& world, core::Entity connector) const {
  return serialize(world, connector);
}

std::vector<core::Entity> LineLabelFactory::dependent_entities(const core::WorldContext& world,
                                                               core::Entity connector) const {
  if (const auto label = world.get<LineLabel>(connector)) return {label->text_entity};
  return {};
}

std::span<const std::string_view> LineLabelFactory::entity_ref_fields() const { return label_entity_refs; }

}  // namespace quillmere::plugins::line
