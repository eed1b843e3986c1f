#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "render/line_pipelines.hpp"

namespace quillmere::plugins::line_element {
namespace {

gpu::Result<std::shared_ptr<gpu::Buffer>> instance_buffer(gpu::Device& device, std::string label,
                                                          std::uint64_t bytes) {
  return device.create_buffer({std::move(label), bytes, gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
}

template <typename Instance>
std::span<const std::byte> bytes_of(std::span<const Instance> instances) {
  return std::as_bytes(instances);
}

// Makes `buffer` hold `needed` instances: a new buffer of max(64, 2 × needed) when it holds fewer.
template <typename Instance>
gpu::Result<void> ensure_capacity(gpu::Device& device, const char* label, std::shared_ptr<gpu::Buffer>& buffer,
                                  std::uint32_t& capacity, std::size_t needed) {
  if (needed <= capacity && buffer) return {};
  const std::uint64_t grown = std::max<std::uint64_t>(ConnectorGpuStore::initial_capacity, 2 * std::uint64_t{needed});
  auto made = instance_buffer(device, label, grown * sizeof(Instance));
  if (!made) return std::unexpected(made.error());
  buffer = std::move(*made);
  capacity = static_cast<std::uint32_t>(grown);
  return {};
}

std::uint32_t instance_segment_count(const StrokeSegment& segment, std::uint32_t curve_count) {
  return segment.kind == SegmentKind::Curved ? curve_count : 1;
}

struct InstanceRun {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};

// The length of one repeat of an instance's pattern in world units, as the programs lay it out; 0 solid.
float pattern_repeat(const LineInstance& instance) {
  const auto pattern = static_cast<int>(std::lround(instance.line_pattern));
  if (pattern == 3) return 4.0f * instance.thickness;
  if (pattern != 1 && pattern != 2) return 0.0f;
  if (instance.pattern_spacing > 0.0f) return instance.pattern_spacing;
  if (instance.pattern_spacing < -1.0f) return -instance.pattern_spacing;
  return pattern == 1 ? 12.0f * instance.thickness : 3.0f * instance.thickness;
}

// At least as many sub-segments as the vertex program draws of the instance at this zoom (it cuts a cubic
// that is small on screen into one sub-segment per pixel of its control polygon). The bounds are a little
// wider than the program's own, so float rounding on either side never leaves a sub-segment undrawn.
float drawn_segment_count(const LineInstance& instance, float zoom) {
  if (instance.arrow_mode < -0.5f || !(zoom > 0.0f) || !std::isfinite(zoom)) return instance.segment_count;
  if (pattern_repeat(instance) * zoom >= 1.9f) return instance.segment_count;
  const auto leg = [](std::array<float, 2> a, std::array<float, 2> b) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    return std::sqrt(dx * dx + dy * dy);
  };
  const float polygon = leg(instance.p0, instance.p1) + leg(instance.p1, instance.p2) + leg(instance.p2, instance.p3);
  const float reach = polygon * zoom;
  if (!std::isfinite(reach)) return instance.segment_count;
  return std::min(instance.segment_count, std::ceil(reach * 1.01f) + 1.0f);
}

// The vertices a line draw of these instances needs at this zoom: 6 for each sub-segment the program draws
// of the longest of them. The vertices past an instance's own sub-segments come out as nothing, so a draw
// of straight segments, or of curves small on screen, needs a few quads each rather than one for every
// sub-segment of the finest curve in the store.
std::uint32_t line_vertex_count(std::span<const LineInstance> instances, float zoom) {
  float most = 1.0f;
  for (const LineInstance& instance : instances) most = std::max(most, drawn_segment_count(instance, zoom));
  return 6 * static_cast<std::uint32_t>(std::ceil(most));
}

// Sorted, distinct values cut into runs of consecutive values.
std::vector<InstanceRun> consecutive_runs(std::vector<std::uint32_t>& values) {
  std::ranges::sort(values);
  const auto [first, last] = std::ranges::unique(values);
  values.erase(first, last);
  std::vector<InstanceRun> runs;
  for (const std::uint32_t value : values) {
    if (!runs.empty() && runs.back().start + runs.back().count == value) {
      ++runs.back().count;
    } else {
      runs.push_back({value, 1});
    }
  }
  return runs;
}

// Ranges sorted by start with those that overlap or touch merged.
std::vector<InstanceRun> merged_ranges(std::vector<ArrowRange>& ranges) {
  std::ranges::sort(ranges, {}, &ArrowRange::start);
  std::vector<InstanceRun> runs;
  for (const ArrowRange& range : ranges) {
    const std::uint32_t end = range.start + range.count;
    if (!runs.empty() && range.start <= runs.back().start + runs.back().count) {
      runs.back().count = std::max(runs.back().count, end - runs.back().start);
    } else {
      runs.push_back({range.start, range.count});
    }
  }
  return runs;
}

}  // namespace

gpu::Result<ConnectorGpuStore> ConnectorGpuStore::create(gpu::Device& device, gpu::TextureFormat format,
                                                         const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
                                                         std::uint32_t sample_count) {
  auto pipelines = create_line_pipelines(device, format, camera_layout, sample_count);
  if (!pipelines) return std::unexpected(pipelines.error());
  auto lines = instance_buffer(device, "line-instance-buffer", initial_capacity * line_instance_stride);
  if (!lines) return std::unexpected(lines.error());
  auto arrows = instance_buffer(device, "arrow-instance-buffer", initial_capacity * arrow_instance_stride);
  if (!arrows) return std::unexpected(arrows.error());
  ConnectorGpuStore store;
  store.line_pipeline = std::move(pipelines->line);
  store.arrow_pipeline = std::move(pipelines->arrow);
  store.line_buffer = std::move(*lines);
  store.arrow_buffer = std::move(*arrows);
  return store;
}

std::size_t ConnectorGpuStore::push_segment(StrokeSegment segment) {
  const auto index = static_cast<std::uint32_t>(segments.size());
  if (segment.kind == SegmentKind::Curved) max_segment_count = std::max(max_segment_count, curve_segment_count(zoom));
  index_by_id[segment.id] = index;
  segments.push_back(std::move(segment));
  instance_index.resize(segments.size(), unplaced);
  arrow_ranges.resize(segments.size());
  structure_changed = true;
  pending.push_back(index);
  return index;
}

std::optional<std::size_t> ConnectorGpuStore::segment_index(std::uint64_t id) const {
  const auto found = index_by_id.find(id);
  if (found == index_by_id.end()) return std::nullopt;
  return found->second;
}

void ConnectorGpuStore::note_layout_change(std::size_t lowest) {
  ++layout_generation;
  // Each entry holds the lowest index touched from its generation on; they never fall along the list, so
  // the walk back stops at the first one already as low.
  layout_lowest_.push_back(lowest);
  for (std::size_t k = layout_lowest_.size() - 1; k-- > 0;) {
    if (layout_lowest_[k] <= lowest) break;
    layout_lowest_[k] = lowest;
  }
  // A kept draw older than the history is made again: the history need not reach back for good.
  if (layout_lowest_.size() > layout_history) {
    const std::size_t dropped = layout_lowest_.size() - layout_history / 2;
    layout_lowest_.erase(layout_lowest_.begin(), layout_lowest_.begin() + static_cast<std::ptrdiff_t>(dropped));
    layout_history_first_ += dropped;
  }
}

bool ConnectorGpuStore::layout_holds_below(std::uint64_t since, std::size_t end) const {
  if (since == layout_generation) return true;
  if (since + 1 < layout_history_first_ || since > layout_generation) return false;
  return layout_lowest_[static_cast<std::size_t>(since + 1 - layout_history_first_)] >= end;
}

void ConnectorGpuStore::reindex_from(std::size_t first) {
  note_layout_change(first);
  for (std::size_t i = first; i < segments.size(); ++i) index_by_id[segments[i].id] = static_cast<std::uint32_t>(i);
}

void ConnectorGpuStore::free_place_of(std::size_t index) {
  if (index >= instance_index.size()) return;
  const std::uint32_t place = instance_index[index];
  if (instances_placed && place != unplaced && place < line_instances.size()) free_places.push_back(place);
}

void ConnectorGpuStore::remove_segment(std::uint64_t id) {
  if (!index_by_id.contains(id)) return;
  remove_segments({id});
}

std::optional<std::vector<std::uint32_t>> ConnectorGpuStore::indices_of(const std::unordered_set<std::uint64_t>& ids) const {
  std::vector<std::uint32_t> indices;
  indices.reserve(ids.size());
  for (const std::uint64_t id : ids) {
    const auto found = index_by_id.find(id);
    if (found == index_by_id.end()) continue;
    // An id map out of step with the list is not trusted: the caller walks the whole list instead.
    if (found->second >= segments.size() || segments[found->second].id != id) return std::nullopt;
    indices.push_back(found->second);
  }
  std::ranges::sort(indices);
  return indices;
}

std::size_t ConnectorGpuStore::remove_segments(const std::unordered_set<std::uint64_t>& ids) {
  if (ids.empty()) return 0;
  const std::size_t before = segments.size();
  instance_index.resize(before, unplaced);
  // A rebuilt connector's segments sit near the end of the list: the pass starts at the first one to go,
  // found through the id map, rather than asking the set about every segment before it.
  std::size_t start = 0;
  if (const auto indices = indices_of(ids)) {
    if (indices->empty()) return 0;
    start = indices->front();
  }
  // One pass that keeps the order of the rest, and of their places; the id map changes only from the first
  // removal on.
  // Pending segments that stay are renumbered with the list, so that an upload after removals still knows
  // every segment pushed or changed since the last one.
  arrow_ranges.resize(before);
  sort_pending();
  auto next_pending = std::ranges::lower_bound(pending, static_cast<std::uint32_t>(start));
  auto kept_pending = next_pending;
  std::size_t kept = start;
  std::size_t first_removed = before;
  for (std::size_t i = start; i < before; ++i) {
    const bool was_pending = next_pending != pending.end() && *next_pending == i;
    if (was_pending) ++next_pending;
    if (ids.contains(segments[i].id)) {
      index_by_id.erase(segments[i].id);
      free_place_of(i);
      first_removed = std::min(first_removed, i);
      continue;
    }
    if (was_pending) *kept_pending++ = static_cast<std::uint32_t>(kept);
    if (kept != i) {
      segments[kept] = std::move(segments[i]);
      instance_index[kept] = instance_index[i];
      arrow_ranges[kept] = arrow_ranges[i];
    }
    ++kept;
  }
  const std::size_t removed = before - kept;
  if (removed == 0) return 0;
  pending.erase(kept_pending, pending.end());
  note_pending_sorted();
  segments.resize(kept);
  instance_index.resize(kept);
  arrow_ranges.resize(kept);
  reindex_from(first_removed);
  first_moved = std::min(first_moved, first_removed);
  structure_changed = true;
  return removed;
}

void ConnectorGpuStore::clear() {
  note_layout_change(0);
  segments.clear();
  index_by_id.clear();
  instance_index.clear();
  arrow_ranges.clear();
  line_instances.clear();
  arrow_instances.clear();
  pending.clear();
  pending_sorted_ = 0;
  free_places.clear();
  instances_placed = false;
  max_segment_count = 1;
  structure_changed = false;
  first_moved = no_move;
}

void ConnectorGpuStore::sort_pending() {
  // The first frame of a board pushes every segment and then removes the few a label cuts, one connector at
  // a time: sorting the whole list for each removal would cost the square of the board. The part sorted by
  // the last call stays sorted (the list is only appended to in between, and removals renumber it in
  // order), so only what was appended since is sorted, and the whole sorted again only when some of it
  // does not come after the rest (a segment listed again that was pushed before the last removal).
  if (pending_sorted_ > pending.size() ||
      (pending_sorted_ > 0 && pending[pending_sorted_ - 1] != pending_sorted_last_)) {
    pending_sorted_ = 0;  // emptied or rewritten from outside: nothing is known
  }
  const auto appended = pending.begin() + static_cast<std::ptrdiff_t>(pending_sorted_);
  const auto out_of_order = [](std::uint32_t a, std::uint32_t b) { return a >= b; };
  if (std::adjacent_find(appended, pending.end(), out_of_order) != pending.end()) {
    std::sort(appended, pending.end());
    pending.erase(std::unique(appended, pending.end()), pending.end());
  }
  const auto tail = pending.begin() + static_cast<std::ptrdiff_t>(pending_sorted_);
  if (pending_sorted_ > 0 && tail != pending.end() && *tail <= pending_sorted_last_) {
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
  }
  // Ascending: the indices the list no longer reaches are at the end.
  while (!pending.empty() && pending.back() >= segments.size()) pending.pop_back();
  note_pending_sorted();
}

void ConnectorGpuStore::note_pending_sorted() {
  pending_sorted_ = pending.size();
  pending_sorted_last_ = pending.empty() ? 0 : pending.back();
}

gpu::Result<void> ConnectorGpuStore::upload(gpu::Device& device, gpu::Queue& queue) {
  if (segments.empty()) return {};
  if (!structure_changed && std::ranges::none_of(segments, &StrokeSegment::dirty)) return {};
  const std::uint32_t curve_count = curve_segment_count(zoom);
  const bool few_pending = !pending.empty() && pending.size() < segments.size() / 5;
  if (!structure_changed && few_pending && line_instances.size() == segments.size()) {
    return upload_partial(device, queue, curve_count);
  }
  if (structure_changed && instances_placed && curve_count == placed_curve_count) {
    if (auto placed = upload_placed(queue, curve_count)) return std::move(*placed);
  }
  return upload_full(device, queue, curve_count);
}

gpu::Result<void> ConnectorGpuStore::upload_partial(gpu::Device& device, gpu::Queue& queue,
                                                    std::uint32_t curve_count) {
  // Only segments changed in place come this way: their instances differ from what segment_draw answered.
  std::vector<std::uint32_t> rewritten;
  rewritten.reserve(pending.size());
  std::vector<std::uint32_t> indices = pending;
  std::ranges::sort(indices);
  const auto [first, last] = std::ranges::unique(indices);
  indices.erase(first, last);
  note_layout_change(indices.empty() ? segments.size() : std::size_t{indices.front()});
  bool arrows_changed = false;
  std::uint32_t largest_count = 1;
  for (const std::uint32_t index : indices) {
    if (index >= segments.size()) continue;
    StrokeSegment& segment = segments[index];
    if (!segment.dirty) continue;
    const std::uint32_t place = index < instance_index.size() ? instance_index[index] : unplaced;
    if (place >= line_instances.size()) continue;
    const std::uint32_t count = instance_segment_count(segment, curve_count);
    line_instances[place] = segment_to_line_instance(segment, count);
    segment.dirty = false;
    // A segment that had heads and has none now changes the head list as much as one that gains them.
    const bool had_arrows = index < arrow_ranges.size() && arrow_ranges[index].count > 0;
    arrows_changed = arrows_changed || had_arrows || segment.arrow_mode != 0;
    largest_count = std::max(largest_count, count);
    rewritten.push_back(place);
  }
  pending.clear();
  pending_sorted_ = 0;
  max_segment_count = std::max(max_segment_count, largest_count);
  for (const InstanceRun& run : consecutive_runs(rewritten)) {
    const auto bytes = bytes_of(std::span<const LineInstance>(line_instances).subspan(run.start, run.count));
    if (auto written = queue.write_buffer(*line_buffer, std::uint64_t{run.start} * line_instance_stride, bytes);
        !written) {
      return written;
    }
  }
  if (!arrows_changed) return {};
  rebuild_arrows();
  return write_arrows(device, queue);
}

void ConnectorGpuStore::rebuild_arrows() {
  arrow_instances.clear();
  arrow_ranges.assign(segments.size(), ArrowRange{});
  for (std::size_t j = 0; j < segments.size(); ++j) {
    const auto start = static_cast<std::uint32_t>(arrow_instances.size());
    if (const std::uint32_t count = append_arrow_instances(segments[j], arrow_instances); count > 0) {
      arrow_ranges[j] = {start, count};
    }
  }
}

gpu::Result<void> ConnectorGpuStore::write_arrows(gpu::Device& device, gpu::Queue& queue) {
  if (arrow_instances.empty()) return {};
  if (auto grown = ensure_capacity<ArrowInstance>(device, "arrow-instance-buffer", arrow_buffer, arrow_capacity,
                                                  arrow_instances.size());
      !grown) {
    arrow_instances.clear();
    arrow_ranges.assign(segments.size(), ArrowRange{});
    return grown;
  }
  return queue.write_buffer(*arrow_buffer, 0, bytes_of(std::span<const ArrowInstance>(arrow_instances)));
}

std::optional<gpu::Result<void>> ConnectorGpuStore::upload_placed(gpu::Queue& queue, std::uint32_t curve_count) {
  if (instance_index.size() != segments.size() || arrow_ranges.size() != segments.size()) return std::nullopt;
  // Every segment pushed or changed since the last upload is pending (renumbered by removals), so only
  // those are looked at; the rest keep their places and their instances.
  sort_pending();
  std::size_t unplaced_count = 0;
  std::size_t dirty_count = 0;
  for (const std::uint32_t j : pending) {
    if (instance_index[j] == unplaced) ++unplaced_count;
    if (segments[j].dirty || instance_index[j] == unplaced) ++dirty_count;
  }
  // A place no segment takes would be drawn by draw_all; growing needs a new buffer, written whole.
  if (unplaced_count < free_places.size()) return std::nullopt;
  const std::size_t placed_size = line_instances.size() + (unplaced_count - free_places.size());
  if (placed_size > line_capacity || dirty_count >= std::max<std::size_t>(1, segments.size() / 5)) return std::nullopt;
  const std::size_t laid_from = std::min<std::size_t>(first_moved, pending.empty() ? no_move : pending.front());
  const std::optional<std::size_t> arrows_from = relay_arrows_from(laid_from);
  if (!arrows_from) return std::nullopt;

  std::vector<std::uint32_t> places = std::move(free_places);
  free_places.clear();
  // The lowest free places first, so that a connector's segments stay in consecutive places.
  std::ranges::sort(places, std::greater<>{});
  auto next_new = static_cast<std::uint32_t>(line_instances.size());
  line_instances.resize(placed_size);
  std::vector<std::uint32_t> rewritten;
  rewritten.reserve(dirty_count);
  std::uint32_t largest_count = 1;
  bool rewrote_placed = false;
  std::size_t lowest_rewritten = segments.size();
  for (const std::uint32_t j : pending) {
    StrokeSegment& segment = segments[j];
    if (instance_index[j] == unplaced) {
      if (places.empty()) {
        instance_index[j] = next_new++;
      } else {
        instance_index[j] = places.back();
        places.pop_back();
      }
      segment.dirty = true;
    } else if (segment.dirty) {
      rewrote_placed = true;
      lowest_rewritten = std::min<std::size_t>(lowest_rewritten, j);
    }
    if (!segment.dirty) continue;
    const std::uint32_t count = instance_segment_count(segment, curve_count);
    line_instances[instance_index[j]] = segment_to_line_instance(segment, count);
    segment.dirty = false;
    largest_count = std::max(largest_count, count);
    rewritten.push_back(instance_index[j]);
  }
  max_segment_count = std::max(max_segment_count, largest_count);
  // A segment changed in place may draw another sub-segment count than segment_draw answered for it.
  if (rewrote_placed) note_layout_change(lowest_rewritten);
  structure_changed = false;
  pending.clear();
  pending_sorted_ = 0;
  first_moved = no_move;
  for (const InstanceRun& run : consecutive_runs(rewritten)) {
    const auto bytes = bytes_of(std::span<const LineInstance>(line_instances).subspan(run.start, run.count));
    if (auto written = queue.write_buffer(*line_buffer, std::uint64_t{run.start} * line_instance_stride, bytes);
        !written) {
      return written;
    }
  }
  if (*arrows_from >= arrow_instances.size()) return gpu::Result<void>{};
  const auto moved = std::span<const ArrowInstance>(arrow_instances).subspan(*arrows_from);
  return queue.write_buffer(*arrow_buffer, std::uint64_t{*arrows_from} * arrow_instance_stride, bytes_of(moved));
}

std::optional<std::size_t> ConnectorGpuStore::relay_arrows_from(std::size_t first) {
  // The heads follow the list's order: those of the segments before `first` stay where they are; from there
  // on a kept segment's heads move down with it and a pushed or changed one's are made anew.
  std::size_t kept_end = 0;
  for (std::size_t j = std::min(first, segments.size()); j-- > 0;) {
    if (arrow_ranges[j].count > 0) {
      kept_end = std::size_t{arrow_ranges[j].start} + arrow_ranges[j].count;
      break;
    }
  }
  if (kept_end > arrow_instances.size()) return std::nullopt;
  std::vector<ArrowInstance> laid;
  std::vector<ArrowRange> ranges;
  ranges.reserve(segments.size() - std::min(first, segments.size()));
  for (std::size_t j = first; j < segments.size(); ++j) {
    const ArrowRange old = arrow_ranges[j];
    const auto start = static_cast<std::uint32_t>(kept_end + laid.size());
    std::uint32_t count = 0;
    if (segments[j].dirty || instance_index[j] == unplaced) {
      count = append_arrow_instances(segments[j], laid);
    } else if (old.count > 0) {
      if (std::size_t{old.start} + old.count > arrow_instances.size()) return std::nullopt;
      laid.insert(laid.end(), arrow_instances.begin() + old.start, arrow_instances.begin() + old.start + old.count);
      count = old.count;
    }
    ranges.push_back(count > 0 ? ArrowRange{start, count} : ArrowRange{});
  }
  if (kept_end + laid.size() > arrow_capacity) return std::nullopt;
  arrow_instances.resize(kept_end);
  arrow_instances.insert(arrow_instances.end(), laid.begin(), laid.end());
  std::ranges::copy(ranges, arrow_ranges.begin() + static_cast<std::ptrdiff_t>(std::min(first, segments.size())));
  return kept_end;
}

gpu::Result<void> ConnectorGpuStore::upload_full(gpu::Device& device, gpu::Queue& queue, std::uint32_t curve_count) {
  note_layout_change(0);
  instances_placed = false;
  free_places.clear();
  line_instances.clear();
  line_instances.reserve(segments.size());
  arrow_instances.clear();
  instance_index.resize(segments.size());
  arrow_ranges.assign(segments.size(), ArrowRange{});
  std::uint32_t largest_count = 1;
  for (std::size_t j = 0; j < segments.size(); ++j) {
    StrokeSegment& segment = segments[j];
    const std::uint32_t count = instance_segment_count(segment, curve_count);
    const auto first_head = static_cast<std::uint32_t>(arrow_instances.size());
    const std::uint32_t heads = append_arrow_instances(segment, arrow_instances);
    if (heads > 0) arrow_ranges[j] = {first_head, heads};
    line_instances.push_back(segment_to_line_instance(
        segment, count, std::span<const ArrowInstance>(arrow_instances).subspan(first_head, heads)));
    instance_index[j] = static_cast<std::uint32_t>(j);
    largest_count = std::max(largest_count, count);
    segment.dirty = false;
  }
  max_segment_count = largest_count;
  structure_changed = false;
  pending.clear();
  pending_sorted_ = 0;
  first_moved = no_move;
  if (auto grown = ensure_capacity<LineInstance>(device, "line-instance-buffer", line_buffer, line_capacity,
                                                 line_instances.size());
      !grown) {
    // Nothing may be drawn from a buffer that does not hold the list; the next upload tries again.
    line_instances.clear();
    arrow_instances.clear();
    structure_changed = true;
    return grown;
  }
  if (auto written = queue.write_buffer(*line_buffer, 0, bytes_of(std::span<const LineInstance>(line_instances)));
      !written) {
    return written;
  }
  instances_placed = true;
  placed_curve_count = curve_count;
  return write_arrows(device, queue);
}

gpu::Result<std::uint32_t> ConnectorGpuStore::draw_ordered(gpu::RenderPass& pass,
                                                           const std::shared_ptr<gpu::BindGroup>& camera,
                                                           float camera_zoom, std::span<const std::uint64_t> ids,
                                                           gpu::Device& device, gpu::Queue& queue) const {
  if (ids.empty()) return 0u;
  std::vector<LineInstance> lines;
  std::vector<ArrowInstance> arrows;
  lines.reserve(ids.size());
  for (const std::uint64_t id : ids) {
    const auto index = segment_index(id);
    if (!index || *index >= segments.size() || *index >= instance_index.size()) continue;
    const std::uint32_t instance = instance_index[*index];
    if (instance < line_instances.size()) lines.push_back(line_instances[instance]);
    if (*index < arrow_ranges.size()) {
      const ArrowRange range = arrow_ranges[*index];
      if (range.count > 0 && std::size_t{range.start} + range.count <= arrow_instances.size()) {
        arrows.insert(arrows.end(), arrow_instances.begin() + range.start,
                      arrow_instances.begin() + range.start + range.count);
      }
    }
  }
  std::uint32_t draws = 0;
  if (!lines.empty()) {
    const auto bytes = bytes_of(std::span<const LineInstance>(lines));
    auto buffer = instance_buffer(device, "line-ordered-instance-buffer", bytes.size());
    if (!buffer) return std::unexpected(buffer.error());
    if (auto written = queue.write_buffer(**buffer, 0, bytes); !written) return std::unexpected(written.error());
    pass.set_pipeline(line_pipeline);
    pass.set_bind_group(0, camera);
    pass.set_vertex_buffer(0, *buffer);
    pass.draw(line_vertex_count(lines, camera_zoom), static_cast<std::uint32_t>(lines.size()), 0, 0);
    ++draws;
  }
  if (!arrows.empty()) {
    const auto bytes = bytes_of(std::span<const ArrowInstance>(arrows));
    auto buffer = instance_buffer(device, "line-ordered-arrow-buffer", bytes.size());
    if (!buffer) return std::unexpected(buffer.error());
    if (auto written = queue.write_buffer(**buffer, 0, bytes); !written) return std::unexpected(written.error());
    pass.set_pipeline(arrow_pipeline);
    pass.set_bind_group(0, camera);
    pass.set_vertex_buffer(0, *buffer);
    pass.draw(6, static_cast<std::uint32_t>(arrows.size()), 0, 0);
    ++draws;
  }
  return draws;
}

std::optional<SegmentDraw> ConnectorGpuStore::segment_draw(std::uint64_t id, float camera_zoom) const {
  const auto index = segment_index(id);
  if (!index || *index >= segments.size()) return std::nullopt;
  SegmentDraw draw;
  draw.index = static_cast<std::uint32_t>(*index);
  if (*index < instance_index.size() && instance_index[*index] < line_instances.size()) {
    draw.drawn_segments = drawn_segment_count(line_instances[instance_index[*index]], camera_zoom);
  }
  return draw;
}

std::uint32_t ConnectorGpuStore::draw_runs(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera,
                                           float camera_zoom, std::span<const std::uint64_t> ids) const {
  std::vector<SegmentDraw> draws;
  draws.reserve(ids.size());
  for (const std::uint64_t id : ids) {
    if (const auto draw = segment_draw(id, camera_zoom)) draws.push_back(*draw);
  }
  return draw_segment_runs(pass, camera, draws);
}

std::uint32_t ConnectorGpuStore::draw_segment_runs(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera,
                                                   std::vector<SegmentDraw>& draws) const {
  std::vector<ArrowRange> ranges;
  for (const SegmentDraw& draw : draws) {
    if (draw.index >= segments.size() || draw.index >= arrow_ranges.size()) continue;
    const ArrowRange range = arrow_ranges[draw.index];
    if (range.count > 0 && std::size_t{range.start} + range.count <= arrow_instances.size()) ranges.push_back(range);
  }
  std::uint32_t draws_made = 0;
  // In the list's order, one draw per stretch of it whose instances lie in consecutive places.
  std::ranges::sort(draws, {}, &SegmentDraw::index);
  struct LineRun {
    InstanceRun run;
    float most_segments = 1.0f;
  };
  std::vector<LineRun> line_runs;
  std::optional<std::uint32_t> previous;
  for (const SegmentDraw& draw : draws) {
    if (draw.index >= segments.size() || draw.index >= instance_index.size()) continue;
    if (previous == draw.index) continue;
    const std::uint32_t place = instance_index[draw.index];
    if (place >= line_instances.size()) continue;
    previous = draw.index;
    if (!line_runs.empty() && line_runs.back().run.start + line_runs.back().run.count == place) {
      ++line_runs.back().run.count;
    } else {
      line_runs.push_back({{place, 1}});
    }
    line_runs.back().most_segments = std::max(line_runs.back().most_segments, draw.drawn_segments);
  }
  if (!line_runs.empty() && !line_instances.empty()) {
    pass.set_pipeline(line_pipeline);
    pass.set_bind_group(0, camera);
    pass.set_vertex_buffer(0, line_buffer);
    for (const LineRun& line : line_runs) {
      // 6 vertices for each sub-segment of the run's longest instance, as line_vertex_count counts them.
      pass.draw(6 * static_cast<std::uint32_t>(std::ceil(line.most_segments)), line.run.count, 0, line.run.start);
      ++draws_made;
    }
  }
  const auto arrow_runs = merged_ranges(ranges);
  if (!arrow_runs.empty() && !arrow_instances.empty()) {
    pass.set_pipeline(arrow_pipeline);
    pass.set_bind_group(0, camera);
    pass.set_vertex_buffer(0, arrow_buffer);
    for (const InstanceRun& run : arrow_runs) {
      pass.draw(6, run.count, 0, run.start);
      ++draws_made;
    }
  }
  return draws_made;
}

bool ConnectorGpuStore::draw_all(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera) const {
  if (segments.empty()) return false;
  bool drew = false;
  if (!line_instances.empty()) {
    pass.set_pipeline(line_pipeline);
    pass.set_bind_group(0, camera);
    pass.set_vertex_buffer(0, line_buffer);
    pass.draw(vertex_count(), static_cast<std::uint32_t>(line_instances.size()), 0, 0);
    drew = true;
  }
  if (!arrow_instances.empty()) {
    pass.set_pipeline(arrow_pipeline);
    pass.set_bind_group(0, camera);
    pass.set_vertex_buffer(0, arrow_buffer);
    pass.draw(6, static_cast<std::uint32_t>(arrow_instances.size()), 0, 0);
    drew = true;
  }
  return drew;
}

}  // namespace quillmere::plugins::line_element
