/*
 * Turns double-clicks on connectors into new, empty text labels that open ready for typing.
 * Control runs in two passes over the world: markers are first exchanged for pending labels placed
 * on the path, then each pending label becomes a child text entity plus a label and a gap on its
 * connector. The pending component is the only link between the passes, so one put on a connector
 * by other means is turned into a label as well. The commands that create and undo the label are
 * stored under the text entity rather than committed here.
 */
#include "quillmere/plugins/line/system/label_spawn.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/line_label_factory.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/geometry/path_geometry.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

namespace quillmere::plugins::line {

namespace {

// The creation commands of labels not yet committed, by text entity: the host splices an entry ahead of
// that entity's first committed change.
using LabelCreationCommands = core::PendingHistoryCommands;

// The gap a new label opens before the label system has measured its text.
constexpr float new_gap_half_size = 10.0f;
constexpr std::int32_t label_z_value = 1;

core::text::TextBoxContent new_label_text() {
  core::text::TextBoxContent content(label_box_width);
  content.font_id = std::string(label_font_id);
  content.font_size = label_font_size;
  content.effective_font_size = label_font_size;
  content.padding = label_padding;
  content.color = core::text::Color{0.0f, 0.0f, 0.0f, 1.0f};
  content.alignment = core::text::TextAlign::Center;
  content.vertical_align = core::text::VerticalAlign::Center;
  content.centered = true;
  // While this is set, fit_label_width does not shrink the box to its widest line; it only widens
  // a box whose text has wrapped.
  content.is_editing = true;
  content.layout_dirty = true;
  return content;
}

// Step one: each marker, taken off its entity, becomes a pending label at the nearest position of the
// connector's path, unless the connector has a label already.
void park_double_clicks(core::WorldContext& world) {
  // Gathered first, because the loop below removes and inserts components, which must not happen
  // while the query is being walked.
  std::vector<std::pair<core::Entity, core::Vec2>> markers;
  for (auto [entity, marker] : world.query<const line_element::LineDoubleClickMarker>()) {
    markers.emplace_back(entity, core::Vec2{marker.x, marker.y});
  }
  for (const auto& [connector, clicked] : markers) {
    (void)world.remove_component<line_element::LineDoubleClickMarker>(connector);
    // The marker is already off by now, so a double-click on a labelled connector is used up; left
    // in place, it would keep label_sync_due returning true.
    if (world.get<LineLabel>(connector)) continue;
    PendingLineLabel pending;
    if (const auto line = world.get<core::LineGeometry>(connector)) {
      pending.position_t = line_element::nearest_position_t(*line, clicked);
      const core::Vec2 anchor = line_point_at(*line, pending.position_t);
      pending.x = anchor.x;
      pending.y = anchor.y;
    } else if (const auto polyline = world.get<core::PolylineGeometry>(connector)) {
      pending.position_t = polyline_nearest_position_t(*polyline, clicked);
      const core::Vec2 anchor = polyline_point_at(*polyline, pending.position_t);
      pending.x = anchor.x;
      pending.y = anchor.y;
    } else {
      // Without a path there is nowhere to put a label, so the double-click ends here.
      continue;
    }
    (void)world.insert_component(connector, pending);
  }
}

// Step two for one connector: the text entity, the connector's label and gap, and the stored commands.
void create_label(core::WorldContext& world, core::Entity connector, const PendingLineLabel& pending) {
  (void)world.remove_component<PendingLineLabel>(connector);
  const core::Entity text = world.spawn();
  (void)world.insert_component(text, new_label_text());
  core::Transform transform;
  // The bounding box inserted below is centred on the origin, so this puts the middle of the label
  // on the path.
  transform.position = {pending.x, pending.y};
  (void)world.insert_component(text, transform);
  (void)world.insert_component(text, core::BoundingBox{{-label_box_width / 2, -label_box_height / 2},
                                                       {label_box_width / 2, label_box_height / 2}});
  (void)world.insert_component(text, core::text::TextBoxLinks{});
  (void)world.insert_component(text, core::Parent{connector});
  (void)world.insert_component(text, core::ZIndex{label_z_value, core::ZIndex::normal_layer});

  LineLabel label;
  label.text_entity = text;
  label.position_t = std::clamp(pending.position_t, 0.0f, 1.0f);
  label.offset = 0.0f;
  // lay_out_line_label keeps the angle at 0 for a horizontal label and asks for the path's angle
  // only otherwise.
  label.horizontal = true;
  (void)world.insert_component(connector, label);
  line_element::LineGap gap;
  gap.half_width = new_gap_half_size;
  gap.half_height = new_gap_half_size;
  gap.label = text;
  // When a gap exists, attach_label_text takes the position from it, and carry_position_back then
  // copies it to the label if the two differ noticeably.
  gap.t = pending.position_t;
  gap.angle = 0.0f;
  (void)world.insert_component(connector, gap);

  // The connector is drawn again with its gap, and the panels learn that its state changed.
  world.changes.mark_changed<core::text::TextBoxContent>(text);
  world.changes.mark_changed<core::LineGeometry>(connector);
  world.changes.mark_changed<core::PolylineGeometry>(connector);
  (void)world.insert_component(connector, core::InteractiveChanged{});

  const auto label_json = LineLabelFactory{}.serialize(world, connector);
  const auto text_json = plugins::text::TextBoxContentFactory{}.serialize(world, text);
  // The label stays in the world even when either part cannot be serialized; it then has no stored
  // commands.
  if (!label_json || !text_json) return;

  // The order matters both ways: the text is spawned before the label that names it, and the label
  // is removed before its text is despawned. The gap has no command, as attach_label_text makes
  // one for a labelled connector that lacks it.
  LabelCreationCommands::Extra commands;
  commands.forward.emplace_back(core::WorldCommand::Spawn{
      text, {*text_json, core::parent_to_json(core::Parent{connector})}});
  commands.forward.emplace_back(core::WorldCommand::AddComponent{connector, *label_json});
  commands.inverse.emplace_back(
      core::WorldCommand::RemoveComponent{connector, std::string(LineLabelFactory::registry_key)});
  commands.inverse.emplace_back(core::WorldCommand::Despawn{text});
  if (!world.has_resource<LabelCreationCommands>()) world.insert_resource(LabelCreationCommands{});
  world.resource_mut<LabelCreationCommands>()->by_entity.insert_or_assign(text, std::move(commands));
}

}  // namespace

void spawn_line_label(core::WorldContext& world) {
  park_double_clicks(world);
  // Copied out of the world, so the reference create_label receives stays valid after it removes
  // the component.
  std::vector<std::pair<core::Entity, PendingLineLabel>> pending;
  for (auto [entity, label] : world.query<const PendingLineLabel>()) pending.emplace_back(entity, label);
  for (const auto& [connector, label] : pending) create_label(world, connector, label);
}

}  // namespace quillmere::plugins::line
