#pragma once

// A list of StrokeSegments with the instance lists and GPU buffers they become. Segments enter through
// push_segment and leave through remove_segment, remove_segments or clear; the buffers are current only
// after upload, which rewrites only the runs of changed instances when few changed. The list's order is
// the drawing order; an instance keeps its place in the buffer while segments come and go around it, and
// segments pushed after removals take the places the removed ones left, so that a rebuilt connector
// (its segments removed and pushed again, to the end of the order) is a rewrite of a few places rather
// than of the whole buffer. Draws go through the segment ids, so instances left over from removed segments
// are never drawn.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/line_element/render/line_instances.hpp"
#include "quillmere/plugins/line_element/render/stroke_segment.hpp"

namespace quillmere::plugins::line_element {

// A segment's arrow heads in the store's ArrowInstance list.
struct ArrowRange {
  std::uint32_t start = 0;
  std::uint32_t count = 0;

  friend constexpr bool operator==(const ArrowRange&, const ArrowRange&) = default;
};

// One segment of a draw: its index in the list and the sub-segments the program draws of its instance at
// the draw's zoom (below 0 for a segment not placed in the instance list, whose line is not drawn).
struct SegmentDraw {
  std::uint32_t index = 0;
  float drawn_segments = -1.0f;
};

class ConnectorGpuStore {
 public:
  static constexpr std::uint32_t initial_capacity = 64;

  // The line and arrow pipelines and both instance buffers of 64 instances, with empty lists.
  static gpu::Result<ConnectorGpuStore> create(gpu::Device& device, gpu::TextureFormat format,
                                               const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
                                               std::uint32_t sample_count);

  // Appends the segment and marks it pending; a curve raises the draw's sub-segment count to that of the
  // store's zoom. Returns its index.
  std::size_t push_segment(StrokeSegment segment);
  std::optional<std::size_t> segment_index(std::uint64_t id) const;
  // Removes the segment (later ones move down by one); an unknown id changes nothing.
  void remove_segment(std::uint64_t id);
  // Removes every segment whose id is in the set in one pass, keeping the order of the rest; returns how
  // many went.
  std::size_t remove_segments(const std::unordered_set<std::uint64_t>& ids);
  // Empties every list; buffers and capacities stay.
  void clear();

  // Brings the instance lists and buffers up to date. A store without segments, or with nothing changed,
  // writes nothing. A buffer that cannot grow leaves the instance lists empty, so nothing stale is drawn and
  // the next upload rebuilds.
  gpu::Result<void> upload(gpu::Device& device, gpu::Queue& queue);

  // Draws the segments of `ids` in the given order from transient buffers: all their lines, then all their
  // arrows. Returns the number of draws recorded (0, 1 or 2). `camera_zoom` is the zoom of the camera the
  // bind group holds: it decides how many sub-segments the program draws of curves small on screen.
  gpu::Result<std::uint32_t> draw_ordered(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera,
                                          float camera_zoom, std::span<const std::uint64_t> ids,
                                          gpu::Device& device, gpu::Queue& queue) const;
  // Draws the uploaded instances of `ids` from the store's own buffers, one draw per run of consecutive
  // instances, lines first: the store's order decides what lies on top, not the order of the ids. Returns
  // the number of draws recorded.
  std::uint32_t draw_runs(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera,
                          float camera_zoom, std::span<const std::uint64_t> ids) const;
  // The segment of `id` as draw_segment_runs takes it, at `camera_zoom`; none for an unknown id. It stays
  // right while layout_generation stands.
  std::optional<SegmentDraw> segment_draw(std::uint64_t id, float camera_zoom) const;
  // draw_runs for segments given by index; `draws` is sorted in place.
  std::uint32_t draw_segment_runs(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera,
                                  std::vector<SegmentDraw>& draws) const;
  // Draws every uploaded line and then every arrow; whether anything was recorded.
  bool draw_all(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera) const;

  std::uint32_t vertex_count() const { return 6 * max_segment_count; }

  std::vector<ArrowInstance> arrow_instances;
  std::vector<StrokeSegment> segments;
  // Segment index → LineInstance index (`unplaced` for a segment pushed since the last upload); the
  // identity after a full rebuild.
  std::vector<std::uint32_t> instance_index;
  static constexpr std::uint32_t unplaced = 0xffffffffu;
  std::vector<ArrowRange> arrow_ranges;
  std::vector<LineInstance> line_instances;
  // Indices of segments pushed or changed since the last upload; a segment changed in place must be listed
  // here (appended: the entries already there are the store's), removals renumber the entries of the
  // segments that stay.
  std::vector<std::uint32_t> pending;
  std::shared_ptr<gpu::RenderPipeline> line_pipeline;
  std::shared_ptr<gpu::Buffer> line_buffer;
  std::shared_ptr<gpu::RenderPipeline> arrow_pipeline;
  std::shared_ptr<gpu::Buffer> arrow_buffer;
  std::unordered_map<std::uint64_t, std::uint32_t> index_by_id;
  std::uint32_t line_capacity = initial_capacity;
  std::uint32_t arrow_capacity = initial_capacity;
  // Every line draw has 6 × this many vertices, so it covers the sub-segments of every instance.
  std::uint32_t max_segment_count = 1;
  // The camera zoom the caller sets before uploading: it fixes the sub-segment count of curves.
  float zoom = 1.0f;
  // Set when segments were added or removed: the next upload places the new ones in the places removed
  // ones left, or rebuilds everything.
  bool structure_changed = false;
  // LineInstance places of segments removed since the last upload, free for the ones pushed since.
  std::vector<std::uint32_t> free_places;
  // Whether line_instances holds, in the places instance_index gives, what the last upload wrote.
  bool instances_placed = false;
  // The sub-segment count of curves in the last upload.
  std::uint32_t placed_curve_count = 0;
  // The lowest list index a removal moved a segment from since the last upload; from there on the arrow
  // heads, which follow the list's order, are laid out again.
  static constexpr std::size_t no_move = static_cast<std::size_t>(-1);
  std::size_t first_moved = no_move;
  // Changes whenever segment indices shift (a removal, a clear), every instance is laid out anew (a full
  // upload) or segments changed in place are written again: what segment_draw answered before then may be
  // wrong after. Pushes and the uploads that only place new segments leave it, since they change no kept
  // segment's index or instance.
  std::uint64_t layout_generation = 0;
  // Whether every change of layout since generation `since` left the segments below index `end` as they
  // were: their indices and their instances (what segment_draw answered for them stands). A rebuilt
  // connector's segments go to the end of the list, so the draws of the connectors before them hold.
  bool layout_holds_below(std::uint64_t since, std::size_t end) const;

 private:
  static constexpr std::size_t layout_history = 256;
  // A change of layout whose lowest touched segment index is `lowest`: the generation moves on.
  void note_layout_change(std::size_t lowest);
  // Entry k: the lowest index any change touched from generation layout_history_first_ + k on.
  std::vector<std::size_t> layout_lowest_;
  std::uint64_t layout_history_first_ = 1;

  gpu::Result<void> upload_partial(gpu::Device& device, gpu::Queue& queue, std::uint32_t curve_count);
  gpu::Result<void> upload_full(gpu::Device& device, gpu::Queue& queue, std::uint32_t curve_count);
  // The upload after added and removed segments that leaves every kept instance in its place; nothing
  // when the places cannot stay (holes would remain, the buffer must grow, too much changed).
  std::optional<gpu::Result<void>> upload_placed(gpu::Queue& queue, std::uint32_t curve_count);
  void free_place_of(std::size_t index);
  // Pending indices in range, ascending and distinct.
  void sort_pending();
  // Records that `pending` is sorted as it stands.
  void note_pending_sorted();
  // Lays out the heads of the segments from list index `first` on after those of the segments before it,
  // reusing the heads of kept, unchanged segments; the instance where the laid-out heads start, or none
  // when the ranges disagree with the list or the heads would not fit the buffer (nothing changed then).
  std::optional<std::size_t> relay_arrows_from(std::size_t first);
  // The list indices of the known ids among `ids`, ascending; none when the id map disagrees with the list.
  std::optional<std::vector<std::uint32_t>> indices_of(const std::unordered_set<std::uint64_t>& ids) const;
  void rebuild_arrows();
  gpu::Result<void> write_arrows(gpu::Device& device, gpu::Queue& queue);
  void reindex_from(std::size_t first);

  // How many of the first pending indices sort_pending last left ascending and distinct, and the last of
  // them: what comes after was appended since.
  std::size_t pending_sorted_ = 0;
  std::uint32_t pending_sorted_last_ = 0;
};

}  // namespace quillmere::plugins::line_element
