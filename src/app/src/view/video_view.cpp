/*
 * Finds where the current video sits on screen and gathers its frame and playback state.
 * video_view goes from the current element id to its entity, its bounds in the world and, through
 * the snapshot's camera, a screen box; it gives nothing if a step on that path fails.
 * video_frame_place separately cuts a screen box down to whole pixels within a layer.
 */
#include "kavelo/app/view/video_view.hpp"

#include <algorithm>
#include <cmath>

#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app {

std::optional<VideoView> video_view(UiThreadSlots& slots, const BoardScreenInputs& inputs) {
  const std::optional<std::uint64_t> element = current_video_entity(slots);
  const BoardSnapshot* snapshot = inputs.snapshot.get();
  if (!element || snapshot == nullptr) return std::nullopt;
  quillmere::renderer::Host* host = active_host(slots);
  if (host == nullptr) return std::nullopt;
  const auto entity = host->resolve_entity_id(*element);
  if (!entity) return std::nullopt;
  // While the element is dragged or resized its box follows the gesture, as the canvas draws it.
  const auto moving = host->read_interaction()->transform_override(*entity);
  const auto& behaviors = host->plugin_registry->behaviors;
  namespace core = quillmere::core;
  // The override replaces the stored transform only in this calculation; the world itself is not
  // changed.
  const auto oriented = moving ? core::behavior_oriented_bounds_with(behaviors, host->world_state(), *entity, *moving)
                               : core::behavior_oriented_bounds(behaviors, host->world_state(), *entity);
  if (!oriented) return std::nullopt;
  const core::Rect& rect = oriented->rect;
  const BoardCamera camera{snapshot->camera_x, snapshot->camera_y, snapshot->zoom, snapshot->viewport_width,
                           snapshot->viewport_height};
  VideoView view;
  // The absolute value keeps the size positive even if the minimum and maximum are swapped.
  const float width = std::fabs(rect.max_x - rect.min_x);
  const float height = std::fabs(rect.max_y - rect.min_y);
  view.box = rotated_element_box(camera, (rect.min_x + rect.max_x) / 2.0F, (rect.min_y + rect.max_y) / 2.0F, width,
                                 height, oriented->angle);
  const VideoPlayer& player = *slots.media_players->video;
  view.playback.entity = *element;
  view.playback.duration = video_duration(slots);
  view.playback.current_time = video_current_time(slots);
  view.playback.paused = video_is_paused(slots);
  view.playback.muted = video_is_muted(slots);
  view.frame = player.shown;
  view.frame_generation = player.generation;
  return view;
}

VideoFramePlace video_frame_place(const ScreenBox& box, int layer_width, int layer_height) {
  // Checked before rounding, as NaN or a huge value has no usable int. The limit of 1e9 also keeps
  // left plus width at 2e9 or less, which fits a 32-bit int.
  for (const float side : {box.left, box.top, box.width, box.height}) {
    if (!std::isfinite(side) || std::fabs(side) > 1e9F) return {};
  }
  const auto whole = [](float value) { return static_cast<int>(std::lround(value)); };
  const int left = whole(box.left);
  const int top = whole(box.top);
  // The right edge is the rounded left plus the rounded width: left 10.4 and width 20.4 give 10 to
  // 30.
  const int right = left + std::max(whole(box.width), 0);
  const int bottom = top + std::max(whole(box.height), 0);
  VideoFramePlace place;
  place.left = std::clamp(left, 0, std::max(layer_width, 0));
  place.top = std::clamp(top, 0, std::max(layer_height, 0));
  // For left -30 and width 100 in a layer 200 wide, the right edge is 70, place.left is 0 and the
  // width is 70.
  place.width = std::max(std::min(right, layer_width) - place.left, 0);
  place.height = std::max(std::min(bottom, layer_height) - place.top, 0);
  // A box wholly outside the layer ends here and gives the same empty place as an unusable one.
  if (place.width == 0 || place.height == 0) return VideoFramePlace{};
  // Keeps the full, unrounded box relative to the cut area, so the picture is cropped and not
  // squeezed: in the case above its left is -30 and its width still 100.
  place.picture = {box.left - static_cast<float>(place.left), box.top - static_cast<float>(place.top), box.width,
                   box.height};
  return place;
}

}  // namespace kavelo::app
