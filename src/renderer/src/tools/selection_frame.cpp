#include "quillmere/renderer/tools/selection_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/tools/frame_cache.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;

// What the frame needs of one element, read once: the behaviour lookup runs every matcher, and the frame
// asks several questions of every element each frame.
struct ElementInfo {
  Entity entity;
  const core::ElementBehavior* behavior = nullptr;
  // Plain values with flags rather than optionals: they are written in place, field by field, which keeps
  // the per-element read free of whole-struct copies.
  core::Transform transform;
  core::BoundingBox bounds;
  core::OrientedRect oriented;
  bool has_transform = false;
  bool has_bounds = false;
  bool has_oriented = false;
  bool no_rotation = false;
  bool is_group = false;
};

void read_element_into(const core::ToolCallContext& context, Entity entity, ElementInfo& info) {
  const core::WorldContext& world = context.world;
  info.entity = entity;
  info.behavior = context.behaviors.find(world, entity);
  const auto& overrides = context.interaction.transform_overrides;
  const auto overridden = overrides.empty() ? overrides.end() : overrides.find(entity);
  if (overridden != overrides.end()) {
    info.transform = overridden->second;
    info.has_transform = true;
  } else if (const auto transform = world.get<core::Transform>(entity)) {
    info.transform = *transform;
    info.has_transform = true;
  }
  if (const auto bounds = world.get<core::BoundingBox>(entity)) {
    info.bounds = *bounds;
    info.has_bounds = true;
  }
  info.has_oriented = info.behavior && info.has_bounds && info.has_transform;
  if (info.has_oriented) info.oriented = info.behavior->oriented_bounds(info.transform, info.bounds, world, entity);
  info.no_rotation = static_cast<bool>(world.get<core::NoRotation>(entity));
  info.is_group = static_cast<bool>(world.get<core::Group>(entity));
}

void read_elements_into(const core::ToolCallContext& context, std::span<const Entity> entities,
                        std::vector<ElementInfo>& infos) {
  // Each element is read straight into its place in the list.
  infos.resize(entities.size());
  for (std::size_t i = 0; i < entities.size(); ++i) {
    ElementInfo& info = infos[i];
    info.has_transform = info.has_bounds = info.has_oriented = false;
    read_element_into(context, entities[i], info);
  }
}

// One of a behaviour's per-entity answers, asked once for the run of elements that share a behaviour which
// declares its answers the same for all its entities; asked of every element otherwise.
template <typename Answer>
class BehaviourAnswer {
 public:
  template <typename Ask>
  Answer of(const core::ElementBehavior& behavior, Ask&& ask) {
    if (&behavior == last_) {
      if (!uniform_) return ask();
      return answer_;
    }
    last_ = &behavior;
    uniform_ = behavior.selection_answers_uniform();
    answer_ = ask();
    return answer_;
  }

 private:
  const core::ElementBehavior* last_ = nullptr;
  bool uniform_ = false;
  Answer answer_{};
};

std::vector<ElementInfo> read_elements(const core::ToolCallContext& context, std::span<const Entity> entities) {
  std::vector<ElementInfo> infos;
  read_elements_into(context, entities, infos);
  return infos;
}

std::uint8_t behaviour_handle_style(const core::WorldContext& world, const ElementInfo& info) {
  return info.behavior ? info.behavior->handle_mode(world, info.entity) : 0;
}

// The handle style the elements share, on elements already read; 0 when they differ.
std::uint8_t common_handle_style(const core::ToolCallContext& context, std::span<const ElementInfo> infos) {
  std::optional<std::uint8_t> common;
  BehaviourAnswer<std::uint8_t> asked;
  for (const ElementInfo& info : infos) {
    const std::uint8_t style =
        info.behavior ? asked.of(*info.behavior, [&] { return behaviour_handle_style(context.world, info); }) : 0;
    if (common && *common != style) return 0;
    common = style;
  }
  return common.value_or(0);
}

std::uint8_t handle_style_of(core::ToolCallContext& context, std::span<const Entity> entities,
                             std::span<const ElementInfo> infos) {
  if (entities.empty()) return 0;
  if (context.plugins) {
    if (const auto answer = core::plugins_classify_entities(*context.plugins, context, entities)) return *answer;
  }
  if (infos.size() == 1 && infos[0].is_group && infos[0].behavior == nullptr) {
    std::vector<Entity> members;
    if (const auto listed = context.world.get<core::GroupMembers>(infos[0].entity)) {
      for (const Entity member : listed->members) {
        if (context.world.get<core::GroupMember>(member)) members.push_back(member);
      }
    }
    if (!members.empty()) {
      const auto member_infos = read_elements(context, members);
      return common_handle_style(context, member_infos);
    }
  }
  return common_handle_style(context, infos);
}

struct Corners {
  std::array<core::Vec2, 4> points;
};

// The element's rectangle and rotation as the union sees it, for an element with a transform.
core::OrientedRect union_rect_of(const ElementInfo& info) {
  if (info.has_oriented) return info.oriented;
  const core::Transform& transform = info.transform;
  if (info.has_bounds) return core::OrientedRect{core::placed_bounds(info.bounds, transform), transform.rotation};
  const core::Vec2 at = transform.position;
  return core::OrientedRect{core::Rect{at.x, at.y, at.x, at.y}, transform.rotation};
}

// The cosine and sine of the last angle asked for: a selection's elements mostly share one rotation, and the
// pair costs more than the rest of an element's corners.
struct AngleTrig {
  float angle = 0.0f;
  float c = 1.0f;
  float s = 0.0f;
  void set(float to) {
    if (to == angle) return;
    angle = to;
    c = std::cos(to);
    s = std::sin(to);
  }
};

Corners corners_of(const core::OrientedRect& oriented, AngleTrig& trig) {
  const core::Rect& r = oriented.rect;
  Corners corners{{core::Vec2{r.min_x, r.min_y}, core::Vec2{r.max_x, r.min_y}, core::Vec2{r.max_x, r.max_y},
                   core::Vec2{r.min_x, r.max_y}}};
  if (oriented.angle == 0.0f) return corners;
  const float cx = (r.min_x + r.max_x) * 0.5f;
  const float cy = (r.min_y + r.max_y) * 0.5f;
  trig.set(oriented.angle);
  const float c = trig.c;
  const float s = trig.s;
  for (core::Vec2& p : corners.points) {
    const float dx = p.x - cx;
    const float dy = p.y - cy;
    p = core::Vec2{cx + c * dx - s * dy, cy + s * dx + c * dy};
  }
  return corners;
}

std::optional<core::Rect> union_of(std::span<const ElementInfo> infos, float rotation) {
  const bool axis_aligned = std::abs(rotation) < common_rotation_tolerance;
  const float c = axis_aligned ? 1.0f : std::cos(rotation);
  const float s = axis_aligned ? 0.0f : std::sin(rotation);
  constexpr float inf = std::numeric_limits<float>::infinity();
  float min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  bool any = false;
  AngleTrig trig;
  for (const ElementInfo& info : infos) {
    if (!info.has_transform) continue;
    any = true;
    for (const core::Vec2 p : corners_of(union_rect_of(info), trig).points) {
      // Each corner in the frame's axes (the identity for an axis-aligned frame).
      const float x = c * p.x + s * p.y;
      const float y = -s * p.x + c * p.y;
      min_x = std::min(min_x, x);
      min_y = std::min(min_y, y);
      max_x = std::max(max_x, x);
      max_y = std::max(max_y, y);
    }
  }
  if (!any) return std::nullopt;
  if (axis_aligned) return core::Rect{min_x, min_y, max_x, max_y};
  const float hx = (max_x - min_x) * 0.5f;
  const float hy = (max_y - min_y) * 0.5f;
  const float mx = (min_x + max_x) * 0.5f;
  const float my = (min_y + max_y) * 0.5f;
  const float cx = c * mx - s * my;
  const float cy = s * mx + c * my;
  return core::Rect{cx - hx, cy - hy, cx + hx, cy + hy};
}

// The cached frame when the cache lists exactly these elements.
const FrameCache* matching_frame_cache(const core::InteractionState& state, std::span<const ElementInfo> infos) {
  const FrameCache* cache = frame_cache(state);
  if (cache == nullptr || cache->ids.size() != infos.size()) return nullptr;
  std::vector<std::uint64_t> ids;
  ids.reserve(infos.size());
  for (const ElementInfo& info : infos) ids.push_back(info.entity.to_bits());
  std::sort(ids.begin(), ids.end());
  return ids == cache->ids ? cache : nullptr;
}

struct FrameResult {
  std::optional<SelectionFrame> frame;
  // The handle style of the input list, when computing the frame already needed it.
  std::optional<std::uint8_t> input_style;
};

FrameResult frame_of(core::ToolCallContext& context, std::span<const Entity> entities);

// A polyline that only draws another element's outline (a database shape's ring) is never framed. A stroked
// shape carries the same marker on itself, for its own outline, and is framed like any shape: without the
// frame it could not be resized or turned.
bool is_outline_only(const core::WorldContext& world, Entity entity) {
  return world.world.has<core::LineElementNoSelection>(entity) && !world.world.has<core::Geometry>(entity);
}

FrameResult single_frame(core::ToolCallContext& context, const ElementInfo& x) {
  const core::WorldContext& world = context.world;
  if (x.is_group) {
    if (const auto members = group_member_entities(world, x.entity)) return {frame_of(context, *members).frame, {}};
  }
  if ((x.behavior && x.behavior->is_line_like(world, x.entity)) || is_outline_only(world, x.entity)) return {};
  if (!x.has_transform || !x.has_oriented) return {};
  SelectionFrame frame;
  frame.pivot = x.behavior && x.has_bounds ? x.behavior->center(x.transform, x.bounds) : x.transform.position;
  frame.rect = x.oriented.rect;
  frame.rotation = x.oriented.angle;
  frame.rotatable = !x.no_rotation && behaviour_handle_style(world, x) != no_handles_style;
  return {frame, {}};
}

FrameResult several_frame(core::ToolCallContext& context, std::span<const Entity> entities,
                          std::span<const ElementInfo> infos, bool is_input_list) {
  std::optional<float> first;
  bool common = true;
  for (const ElementInfo& info : infos) {
    if (!info.has_transform || !info.has_oriented) continue;
    if (!first) {
      first = info.oriented.angle;
    } else if (std::abs(info.oriented.angle - *first) > common_rotation_tolerance) {
      common = false;
    }
  }
  if (!first) return {};

  SelectionFrame frame;
  const FrameCache* cache = nullptr;
  if (common) {
    frame.rotation = *first;
  } else if (std::none_of(infos.begin(), infos.end(), [](const ElementInfo& info) { return info.is_group; })) {
    cache = matching_frame_cache(context.interaction, infos);
  }
  if (cache) {
    frame.rect = core::Rect{cache->rect[0], cache->rect[1], cache->rect[2], cache->rect[3]};
    frame.rotation = cache->rotation;
  } else {
    const auto rect = union_of(infos, frame.rotation);
    if (!rect) return {};
    frame.rect = *rect;
  }
  const std::uint8_t style = handle_style_of(context, entities, infos);
  frame.rotatable = style != no_handles_style &&
                    std::none_of(infos.begin(), infos.end(), [](const ElementInfo& info) { return info.no_rotation; });
  FrameResult result{frame, {}};
  if (is_input_list) result.input_style = style;
  return result;
}

// The frame of elements already read, `infos` listing every one of `entities` in order.
FrameResult frame_of_read(core::ToolCallContext& context, std::span<const Entity> entities,
                          std::span<const ElementInfo> infos) {
  if (infos.empty()) return {};
  std::vector<ElementInfo> taking_infos;
  std::vector<Entity> kept;
  bool filtered = false;
  if (infos.size() >= 2) {
    BehaviourAnswer<bool> asked;
    const auto takes_part = [&](const ElementInfo& info) {
      return info.behavior == nullptr || asked.of(*info.behavior, [&] {
               return info.behavior->joins_selection_bounds(context.world, info.entity).value_or(true);
             });
    };
    const auto taking = static_cast<std::size_t>(std::count_if(infos.begin(), infos.end(), takes_part));
    if (taking != 0 && taking != infos.size()) {
      for (const ElementInfo& info : infos) {
        if (!takes_part(info)) continue;
        taking_infos.push_back(info);
        kept.push_back(info.entity);
      }
      filtered = true;
    }
  }
  const std::span<const Entity> list = filtered ? std::span<const Entity>(kept) : entities;
  const std::span<const ElementInfo> list_infos = filtered ? std::span<const ElementInfo>(taking_infos) : infos;
  // A lone element without oriented bounds would go on as a list of one, which has no frame either.
  if (list_infos.size() == 1) return single_frame(context, list_infos[0]);
  return several_frame(context, list, list_infos, !filtered);
}

FrameResult frame_of(core::ToolCallContext& context, std::span<const Entity> entities) {
  if (entities.empty()) return {};
  const std::vector<ElementInfo> infos = read_elements(context, entities);
  return frame_of_read(context, entities, infos);
}

// Drops the previews the frame replaces and pushes the frame of elements already read.
void push_selection_chrome(core::ToolCallContext& context, std::span<const Entity> entities,
                           std::span<const ElementInfo> infos, std::optional<float> rotation_override,
                           std::optional<core::Rect> rect_override) {
  core::InteractionState& state = context.interaction;
  // The chrome is pushed again every frame; only a frame that shows something else needs drawing, so that
  // a board with a still selection stays idle. Kept between frames, as `infos` is.
  thread_local std::vector<core::PreviewItem> shown;
  shown.assign(state.preview_items.begin(), state.preview_items.end());
  const bool redraw_before = state.needs_redraw;
  const auto unless_unchanged = [&] {
    if (state.preview_items == shown) state.needs_redraw = redraw_before;
  };
  const bool keep_snap_items = has_tool_state(state, kLineSnapState);
  std::erase_if(state.preview_items, [&](const core::PreviewItem& item) {
    const std::uint8_t kind = core::preview_tag(item);
    const bool kept = kind == 3 || kind == 4 || kind == 5 || (kind == 15 && keep_snap_items);
    return !kept;
  });

  const FrameResult result = frame_of_read(context, entities, infos);
  if (!result.frame) {
    state.needs_redraw = true;
    unless_unchanged();
    return;
  }
  const SelectionFrame& frame = *result.frame;
  const std::uint8_t style = result.input_style ? *result.input_style : handle_style_of(context, entities, infos);
  const core::Rect rect = rect_override.value_or(frame.rect);
  core::preview::SelectionFrame item;
  item.handle_mode = style;
  item.x0 = rect.min_x;
  item.y0 = rect.min_y;
  item.x1 = rect.max_x;
  item.y1 = rect.max_y;
  item.angle = rotation_override.value_or(frame.rotation);
  if (rotation_override) {
    item.rotate_handle = style != no_handles_style && std::none_of(infos.begin(), infos.end(), [](const ElementInfo& info) {
                           return info.no_rotation;
                         });
  } else {
    item.rotate_handle = frame.rotatable;
  }
  item.has_pivot = frame.pivot.has_value();
  if (frame.pivot) item.pivot = core::preview::Point{frame.pivot->x, frame.pivot->y};
  state.push_preview_item(item);
  unless_unchanged();
}

}  // namespace

std::optional<core::Transform> shown_transform(const core::InteractionState& state, const core::WorldContext& world,
                                               Entity entity) {
  const auto& overrides = state.transform_overrides;
  if (!overrides.empty()) {
    const auto found = overrides.find(entity);
    if (found != overrides.end()) return found->second;
  }
  if (const auto transform = world.get<core::Transform>(entity)) return *transform;
  return std::nullopt;
}

std::optional<SelectionFrame> selection_frame(core::ToolCallContext& context, std::span<const Entity> entities) {
  return frame_of(context, entities).frame;
}

std::optional<core::Rect> rotated_bounds_union(core::ToolCallContext& context, std::span<const Entity> entities,
                                               float rotation) {
  return union_of(read_elements(context, entities), rotation);
}

std::uint8_t selection_handle_style(core::ToolCallContext& context, std::span<const Entity> entities) {
  return handle_style_of(context, entities, read_elements(context, entities));
}

void refresh_selection_chrome(core::ToolCallContext& context, std::span<const Entity> entities,
                              std::optional<float> rotation_override, std::optional<core::Rect> rect_override) {
  push_selection_chrome(context, entities, read_elements(context, entities), rotation_override, rect_override);
}

void update_selection_chrome(core::ToolCallContext& context, std::span<const Entity> selection) {
  // Each element's behaviour is looked up once and serves the connector test, the frame, its handle style
  // and the previews alike.
  // Kept between frames so that a large selection is not reallocated every frame; the engine runs on one
  // thread, and nothing below reads the selection's elements through this buffer again.
  thread_local std::vector<ElementInfo> infos;
  read_elements_into(context, selection, infos);
  const bool all_connectors = std::all_of(infos.begin(), infos.end(), [&](const ElementInfo& info) {
    return info.behavior != nullptr && info.behavior->is_line_like(context.world, info.entity);
  });
  // A plug-in that answers yes draws the selection's previews itself this frame.
  const bool claimed = context.plugins && core::plugins_previews_stale(*context.plugins, context, selection);
  const core::InteractionState& state = context.interaction;
  const bool skip_for_claim = claimed && !state.preview_items.empty() && state.editing_entities.empty();
  if (!all_connectors && !skip_for_claim) push_selection_chrome(context, selection, infos, {}, {});
}

std::optional<std::vector<Entity>> group_member_entities(const core::WorldContext& world, Entity group) {
  std::vector<Entity> members;
  const auto names_group = [&](Entity entity) {
    const auto member = world.get<core::GroupMember>(entity);
    return member && member->group == group;
  };
  const auto listed_already = [&](Entity entity) {
    return std::find(members.begin(), members.end(), entity) != members.end();
  };
  if (const auto listed = world.get<core::GroupMembers>(group)) {
    for (const Entity entity : listed->members) {
      if (names_group(entity) && !listed_already(entity)) members.push_back(entity);
    }
  }
  const std::size_t from_list = members.size();
  world.query<const core::GroupMember>().for_each([&](Entity entity, const core::GroupMember& member) {
    if (member.group != group) return;
    if (std::find(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(from_list), entity) !=
        members.begin() + static_cast<std::ptrdiff_t>(from_list)) {
      return;
    }
    members.push_back(entity);
  });
  if (members.empty()) return std::nullopt;
  return members;
}

bool parent_is_non_selectable(const core::WorldContext& world, Entity entity) {
  const auto parent = world.get<core::Parent>(entity);
  return parent && static_cast<bool>(world.get<core::NonSelectable>(parent->entity));
}

std::optional<core::Vec2> entity_bounds_centre(const core::WorldContext& world, Entity entity) {
  const auto transform = world.get<core::Transform>(entity);
  const auto bounds = world.get<core::BoundingBox>(entity);
  if (!transform || !bounds) return std::nullopt;
  const core::Rect placed = core::placed_bounds(*bounds, *transform);
  return core::Vec2{(placed.min_x + placed.max_x) * 0.5f, (placed.min_y + placed.max_y) * 0.5f};
}

}  // namespace quillmere::renderer
