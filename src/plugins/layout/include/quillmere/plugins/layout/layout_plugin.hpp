#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::layout {

// The element plug-in of kind "layout": auto-layout containers, whose members carry a LayoutItem naming
// them. Registers the "layout" and "layout-item" codecs, reports and applies the panels' settings of
// containers and members, and answers the host's paste, snapping, stacking, selection and deletion hooks so
// that members stay with their containers.
class LayoutPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "layout";

  std::string_view kind() const override { return kind_name; }
  // A container: it carries LayoutContainer, or its kind is "layout".
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"layout": settings and "availableSortKeys"} for a container, {"layoutItem": container and sizes} for a
  // member, both for a nested container; none for any other element.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  // "layout" and "shape" for a container, then "layout-item" for a member.
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  // Container settings (under "layout", or flat) and member sizes (under "layoutItem", or flat). A grid mode
  // makes any listed element a container, another mode takes the settings off; sizes reach members only.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
  // Pasted elements join the smallest container under the point, after its members, at their own size; a
  // pasted container keeps its own memberships. Outside every container (a container of generation 0) the
  // memberships are left for the host, which keeps those whose container is pasted along.
  void adopt_components(core::ToolCallContext& context, std::optional<core::Entity> entity,
                        std::vector<nlohmann::json>& components, core::Entity container,
                        std::int64_t order) const override;
  // A single dragged element that may join a layout is followed into, within and out of containers: the
  // slot it would take is shown while it moves, and the drop commits memberships and orders as one undo step
  // in place of the select tool's move (which stays when nothing about the layout changed).
  void drag_start(core::ToolCallContext& context, std::span<const core::Entity> entities) const override;
  void drag_preview(core::ToolCallContext& context) const override;
  void drag_cancel(core::ToolCallContext& context) const override;
  std::optional<core::UiEvent> drag_commit(core::ToolCallContext& context) const override;
  std::optional<core::DropTarget> drop_target_at(core::ToolCallContext& context, core::Vec2 point) const override;
  // A dragged container's members move with it, so they are no snapping guides for it.
  bool moves_with(core::ToolCallContext& context, std::span<const core::Entity> entities,
                  core::Entity entity) const override;
  // A selected container or member that changed this frame (the layout placed it) needs a new frame.
  bool previews_stale(core::ToolCallContext& context, std::span<const core::Entity> entities) const override;
  // A selection holding a container is never re-stacked: containers stay under their layer.
  bool manages_any(const core::WorldContext& world, std::span<const core::Entity> entities) const override;
  bool suppresses_selection_update(const core::WorldContext& world,
                                   std::span<const core::Entity> selection) const override;
  // The containers that lose members when the entities go.
  std::vector<core::Entity> affected_by_delete(const core::WorldContext& world,
                                               std::span<const core::Entity> entities) const override;
  // Marks the containers still there changed, so the layout closes up their members.
  void after_delete(core::WorldContext& world, std::span<const core::Entity> entities) const override;
};

}  // namespace quillmere::plugins::layout
