// Shared arrays for all pieces of one renderer, with a CPU copy that pieces write into and that reaches the
// GPU once per frame.

#include "quillmere/plugins/pen_element/render/sdf_stroke_store.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "quillmere/renderer/runtime/data_texture.hpp"

namespace quillmere::plugins::pen_element {
namespace {

// The CPU copies, the texture sizes and the row writes all use this width, so an element index
// leads to the same texel on both sides.
constexpr std::uint32_t row_texels = renderer::DATA_TEX_WIDTH;
// Below this many elements an array is never compacted: the space is not worth a full rewrite.
constexpr std::uint32_t compaction_floor = 1u << 16;
constexpr std::uint32_t min_info_slots = 64;

// Rounds up to whole rows and gives at least one, since a texture cannot have zero height: 0
// texels give 1 row, row_texels give 1, and row_texels + 1 give 2.
std::uint32_t rows_for(std::uint64_t texels) {
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (texels + row_texels - 1) / row_texels));
}

// The accessors of SdfPiece return references, so a piece that was moved from needs a lasting
// object to refer to. The two functions below do the same for the bind group and the pipeline.
const StrokeInfoUniform& empty_info() {
  static const StrokeInfoUniform info{};
  return info;
}

const std::shared_ptr<gpu::BindGroup>& no_bind_group() {
  static const std::shared_ptr<gpu::BindGroup> none;
  return none;
}

const std::shared_ptr<const SdfPipeline>& no_pipeline() {
  static const std::shared_ptr<const SdfPipeline> none;
  return none;
}

}  // namespace

// ---- SdfPiece ----

SdfPiece::SdfPiece(SdfStrokeStore& store) : store_(&store), slot_(store.acquire()) {}

// A slot has one owner. Clearing the other's store pointer hands the slot over, because a piece
// without a store releases nothing.
SdfPiece::SdfPiece(SdfPiece&& other) noexcept : store_(other.store_), slot_(other.slot_) { other.store_ = nullptr; }

// The slot held so far goes back to the store before the new one is taken. The self check matters:
// without it, the piece would release its own slot and then lose its store.
SdfPiece& SdfPiece::operator=(SdfPiece&& other) noexcept {
  if (this != &other) {
    if (store_) store_->release(slot_);
    store_ = other.store_;
    slot_ = other.slot_;
    other.store_ = nullptr;
  }
  return *this;
}

// The piece keeps a plain pointer to the store, so the store must outlive it and stay at the same
// address.
SdfPiece::~SdfPiece() {
  if (store_) store_->release(slot_);
}

void SdfPiece::fill(std::span<const SdfSegment> segments, const StrokeInfoUniform& info) {
  if (store_) store_->fill(slot_, segments, info);
}

// A piece needs both segments and a bind group. A fill supplies the first and a flush the second,
// so a piece in a new slot cannot be drawn before the first flush that succeeds.
bool SdfPiece::drawable() const {
  if (!store_) return false;
  const auto& slot = store_->slots_[slot_];
  return slot.info.segment_count != 0 && slot.bind_group != nullptr;
}

// The reference leads into the slot, whose info changes with fill, release and compaction. Read it
// again after a flush, as compaction may have moved cell_base.
const StrokeInfoUniform& SdfPiece::info() const { return store_ ? store_->slots_[slot_].info : empty_info(); }

const std::shared_ptr<gpu::BindGroup>& SdfPiece::bind_group() const {
  return store_ ? store_->slots_[slot_].bind_group : no_bind_group();
}

const std::shared_ptr<const SdfPipeline>& SdfPiece::pipeline() const {
  return store_ ? store_->pipeline_ : no_pipeline();
}

// ---- SdfStrokeStore ----

void SdfStrokeStore::Dirty::add(std::uint32_t first, std::uint32_t count) {
  // The range is half open and covers the gaps between additions: adding 5 elements at 10 and 2 at
  // 40 gives 10 to 42. A count of zero must leave it alone, or it would stretch to an index where
  // nothing changed.
  if (count == 0) return;
  lo = std::min(lo, first);
  hi = std::max(hi, first + count);
}

// Keeps the address of kind, so the kind must outlive the store. No GPU object is made here; the
// first flush with work to do makes them.
SdfStrokeStore::SdfStrokeStore(const SdfStrokeKind& kind, std::shared_ptr<const SdfPipeline> pipeline)
    : kind_(&kind), pipeline_(std::move(pipeline)), texels_per_segment_(kind.texels_per_segment) {}

// Takes the slot freed last, or appends one. The index stays fixed while the piece lives, since it
// sets the offset of the piece in the info buffer; compaction moves array ranges, not slots.
std::uint32_t SdfStrokeStore::acquire() {
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
    // infos_ grows together with slots_, so that write_info and the flush find a full stride for
    // each slot index.
    infos_.resize(slots_.size() * sdf_info_stride);
  }
  Slot& taken = slots_[slot];
  taken.live = true;
  taken.info = StrokeInfoUniform{};
  // A slot's binding names its own offset of the info buffer, so a reused slot keeps its bind group.
  if (!taken.bind_group || taken.bound_generation != generation_) unbound_.push_back(slot);
  return slot;
}

// The data stays where it is and its space is counted as wasted until compaction. The full
// capacity counts, not just the elements in use, because place reserved all of it. With the ranges
// emptied, a later owner starts without space.
void SdfStrokeStore::release(std::uint32_t slot) {
  Slot& gone = slots_[slot];
  segments_.wasted += gone.segments.capacity;
  offsets_.wasted += gone.offsets.capacity;
  cells_.wasted += gone.cells.capacity;
  gone.segments = gone.offsets = gone.cells = Range{};
  gone.info = StrokeInfoUniform{};
  gone.live = false;
  free_.push_back(slot);
}

// Finds room for count elements and returns the range, but copies nothing: the caller writes the
// contents. A range that moves goes to the end of the array, and its old place is left as waste.
template <typename T>
SdfStrokeStore::Range SdfStrokeStore::place(Array<T>& array, Range old, std::uint32_t count,
                                            std::uint32_t per_element) {
  // A smaller count keeps the reserved capacity, so 80 elements in a range of 100 stay put and can
  // grow back to 100 without a move.
  if (old.capacity >= count) return {old.first, count, old.capacity};
  array.wasted += old.capacity;
  // A piece that outgrew its range gets room to grow again before it moves once more.
  const std::uint32_t capacity = old.capacity == 0 ? count : count + count / 2;
  // A first placement of 100 elements reserves exactly 100. If that piece later needs 120, it
  // moves and reserves 120 + 60 = 180.
  Range placed{array.used, count, capacity};
  array.used += capacity;
  // Whole rows, so that a write of the rows that changed never reads past the copy.
  const std::uint64_t texels = std::uint64_t{array.used} * per_element / (std::is_same_v<T, float> ? 4 : 1);
  const std::uint64_t values = std::uint64_t{rows_for(texels)} * row_texels * (std::is_same_v<T, float> ? 4 : 1);
  // At least doubles the copy when it must grow, so that many small pieces do not cause a resize
  // each. Doubling a size made of whole rows gives whole rows again.
  if (array.data.size() < values) array.data.resize(std::max<std::uint64_t>(values, array.data.size() * 2));
  return placed;
}

// Copies the slot's info into the CPU image of the info buffer, so it must run after the last
// change to that info. The offset is the one that bind gives to the bind group.
void SdfStrokeStore::write_info(std::uint32_t slot) {
  std::memcpy(infos_.data() + std::size_t{slot} * sdf_info_stride, &slots_[slot].info, sizeof(StrokeInfoUniform));
  info_dirty_.add(slot, 1);
}

// Builds the grid with indices local to the piece, then shifts them to its places in the shared
// arrays. This touches CPU memory alone; the data waits for the next flush.
void SdfStrokeStore::fill(std::uint32_t slot_index, std::span<const SdfSegment> segments,
                          const StrokeInfoUniform& info) {
  Slot& slot = slots_[slot_index];
  slot.info = info;
  slot.info.cell_base = 0;
  if (segments.empty()) {
    // A zero count is enough to stop drawing, so the info buffer is not rewritten. The piece keeps
    // its ranges for a later fill.
    slot.info.segment_count = 0;
    return;
  }
  build_stroke_grid(segments, slot.info, grid_);
  const auto segment_count = static_cast<std::uint32_t>(segments.size());
  const auto offset_count = static_cast<std::uint32_t>(grid_.cell_offsets.size());
  const auto cell_count = static_cast<std::uint32_t>(grid_.cell_segments.size());
  const std::uint32_t floats_per_segment = texels_per_segment_ * 4;
  // The three ranges must be settled before any pointer into the arrays is taken, since place can
  // resize the data. The shifts below also need the final starts of the cells and segments.
  slot.segments = place(segments_, slot.segments, segment_count, floats_per_segment);
  slot.offsets = place(offsets_, slot.offsets, offset_count, 1);
  slot.cells = place(cells_, slot.cells, cell_count, 1);

  float* out = segments_.data.data() + std::size_t{slot.segments.first} * floats_per_segment;
  for (const SdfSegment& segment : segments) {
    std::memcpy(out, &segment, floats_per_segment * sizeof(float));
    out += floats_per_segment;
  }
  std::uint32_t* offsets = offsets_.data.data() + slot.offsets.first;
  // Offsets point into the shared cell array, and cells point into the shared segment array. For a
  // piece with cells at 40 and segments at 100, a local offset 3 becomes 43 and a local segment
  // index 2 becomes 102.
  for (std::uint32_t k = 0; k < offset_count; ++k) offsets[k] = grid_.cell_offsets[k] + slot.cells.first;
  std::uint32_t* cells = cells_.data.data() + slot.cells.first;
  for (std::uint32_t k = 0; k < cell_count; ++k) cells[k] = grid_.cell_segments[k] + slot.segments.first;
  segments_.dirty.add(slot.segments.first, segment_count);
  offsets_.dirty.add(slot.offsets.first, offset_count);
  cells_.dirty.add(slot.cells.first, cell_count);

  // Set after the grid is built, which works with a base of zero. It tells where the piece's
  // offsets begin in the shared array.
  slot.info.cell_base = slot.offsets.first;
  write_info(slot_index);
}

// Packs the ranges of live slots together in slot order and trims each to its count, which drops
// both waste and spare room. The new copies keep the old sizes, so they still consist of whole
// rows. Bind groups stay valid, as slot indices do not change.
void SdfStrokeStore::compact() {
  const std::uint32_t floats_per_segment = texels_per_segment_ * 4;
  std::vector<float> segments(segments_.data.size());
  std::vector<std::uint32_t> offsets(offsets_.data.size());
  std::vector<std::uint32_t> cells(cells_.data.size());
  std::uint32_t segments_used = 0;
  std::uint32_t offsets_used = 0;
  std::uint32_t cells_used = 0;
  for (std::uint32_t index = 0; index < slots_.size(); ++index) {
    Slot& slot = slots_[index];
    if (!slot.live || slot.segments.capacity == 0) continue;
    // The old starts are kept because the slot's ranges are overwritten below, while the offsets
    // and cells still have to be shifted relative to them.
    const Range old_segments = slot.segments;
    const Range old_cells = slot.cells;
    std::memcpy(segments.data() + std::size_t{segments_used} * floats_per_segment,
                segments_.data.data() + std::size_t{old_segments.first} * floats_per_segment,
                std::size_t{old_segments.count} * floats_per_segment * sizeof(float));
    slot.segments = {segments_used, old_segments.count, old_segments.count};
    segments_used += old_segments.count;
    for (std::uint32_t k = 0; k < slot.offsets.count; ++k) {
      // cells_used is where this piece's cells will start, as it has not advanced yet. An offset
      // of 240 with old cells at 200 and new ones at 50 becomes 240 - 200 + 50 = 90.
      offsets[offsets_used + k] = offsets_.data[slot.offsets.first + k] - old_cells.first + cells_used;
    }
    slot.offsets = {offsets_used, slot.offsets.count, slot.offsets.count};
    offsets_used += slot.offsets.count;
    for (std::uint32_t k = 0; k < old_cells.count; ++k) {
      // Here slot.segments already holds the new start. Index 510 in a piece that moved from 500
      // to 120 becomes 130.
      cells[cells_used + k] = cells_.data[old_cells.first + k] - old_segments.first + slot.segments.first;
    }
    slot.cells = {cells_used, old_cells.count, old_cells.count};
    cells_used += old_cells.count;
    // The offsets have moved, so the info must follow, or the piece would read the grid of another
    // one.
    slot.info.cell_base = slot.offsets.first;
    write_info(index);
  }
  segments_.data = std::move(segments);
  offsets_.data = std::move(offsets);
  cells_.data = std::move(cells);
  segments_.used = segments_used;
  offsets_.used = offsets_used;
  cells_.used = cells_used;
  // Everything moved: every array is written whole at the flush that follows.
  for (Dirty* dirty : {&segments_.dirty, &offsets_.dirty, &cells_.dirty}) *dirty = Dirty{};
  segments_.wasted = offsets_.wasted = cells_.wasted = 0;
  segments_.dirty.add(0, segments_used);
  offsets_.dirty.add(0, offsets_used);
  cells_.dirty.add(0, cells_used);
}

// Returns true when it made a new texture or buffer, which tells flush that the existing bind
// groups name an old one. A failure leaves the array's current object and capacity unchanged.
template <typename T>
gpu::Result<bool> SdfStrokeStore::ensure_capacity(gpu::Device& device, Array<T>& array, std::string_view texture_label,
                                                  std::string_view buffer_label, gpu::TextureFormat format,
                                                  std::uint32_t per_element) {
  // Even an empty array gets an object, because the bind groups name all three arrays.
  const std::uint32_t need = std::max(array.used, 1u);
  if ((array.texture || array.buffer) && array.capacity >= need) return false;
  constexpr std::uint32_t values_per_texel = std::is_same_v<T, float> ? 4 : 1;
  const std::uint32_t texels_per_element = per_element / values_per_texel;
  if (pipeline_->data_textures) {
    // Rounding the rows to a power of two leaves room to grow: 5 rows of data get a texture of 8.
    const std::uint32_t rows = std::bit_ceil(rows_for(std::uint64_t{need} * texels_per_element));
    if (rows > device.max_texture_dimension_2d()) {
      return gpu::gpu_error(fmt::format("'{}' needs {} rows, above the limit of {}", texture_label, rows,
                                        device.max_texture_dimension_2d()));
    }
    gpu::TextureDescriptor descriptor;
    descriptor.label = std::string(texture_label);
    descriptor.size = {row_texels, rows, 1};
    descriptor.format = format;
    descriptor.usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst;
    auto texture = device.create_texture(descriptor);
    if (!texture) return std::unexpected(texture.error());
    auto view = (*texture)->create_view();
    if (!view) return std::unexpected(view.error());
    array.texture = std::move(*texture);
    array.view = std::move(*view);
    // Capacity is in elements, rounded down to those that fit whole: 8 rows at 3 texels per
    // segment hold 8 * row_texels / 3 segments.
    array.capacity = static_cast<std::uint32_t>(std::uint64_t{rows} * row_texels / texels_per_element);
  } else {
    // The smallest buffer holds 64 elements, and 65 give 128. For the pen, 64 segments take 64 * 8
    // * 4 = 2048 bytes.
    const std::uint32_t capacity = std::max(std::bit_ceil(need), 64u);
    auto buffer = device.create_buffer({std::string(buffer_label), std::uint64_t{capacity} * per_element * sizeof(T),
                                        gpu::BufferUsage::storage | gpu::BufferUsage::copy_dst});
    if (!buffer) return std::unexpected(buffer.error());
    array.buffer = std::move(*buffer);
    array.capacity = capacity;
  }
  array.dirty = Dirty{};
  // The new object has none of the old contents, so the whole used part must be sent, not just
  // what changed since the last flush.
  array.dirty.add(0, array.used);
  return true;
}

// Needs the capacity check to have run, so that the dirty range fits the object. Textures receive
// the rows that the range touches; buffers receive exactly the range.
template <typename T>
gpu::Result<void> SdfStrokeStore::write_dirty(gpu::Queue& queue, Array<T>& array, std::uint32_t per_element) {
  if (array.dirty.empty()) return {};
  const Dirty dirty = array.dirty;
  array.dirty = Dirty{};
  if (pipeline_->data_textures) {
    constexpr std::uint32_t values_per_texel = std::is_same_v<T, float> ? 4 : 1;
    const std::uint32_t texels_per_element = per_element / values_per_texel;
    const std::uint64_t first_texel = std::uint64_t{dirty.lo} * texels_per_element;
    const std::uint64_t end_texel = std::uint64_t{dirty.hi} * texels_per_element;
    const auto first_row = static_cast<std::uint32_t>(first_texel / row_texels);
    // A range from texel row_texels + 5 to 2 * row_texels + 1 starts in row 1 and ends in row 2,
    // so 3 - 1 = 2 rows are sent. Unchanged neighbours in those rows are sent again from the CPU
    // copy.
    const std::uint32_t rows = rows_for(end_texel) - first_row;
    const std::size_t row_values = std::size_t{row_texels} * values_per_texel;
    const auto bytes = std::as_bytes(std::span(array.data).subspan(first_row * row_values, rows * row_values));
    return queue.write_texture({array.texture, 0, {0, first_row, 0}, gpu::TextureAspect::all}, bytes,
                               {0, static_cast<std::uint32_t>(row_values * sizeof(T)), rows}, {row_texels, rows, 1});
  }
  const auto bytes = std::as_bytes(
      std::span(array.data).subspan(std::size_t{dirty.lo} * per_element, std::size_t{dirty.hi - dirty.lo} * per_element));
  // Pen segments 10 to 14 start at byte 10 * 8 * 4 = 320 and take 128 bytes.
  return queue.write_buffer(*array.buffer, std::uint64_t{dirty.lo} * per_element * sizeof(T), bytes);
}

// Counts all slots, free ones too, because a slot's place in the buffer follows from its index.
// The buffer starts at 64 slots, and 100 slots give 128. True again means that the bind groups
// must be rebuilt.
gpu::Result<bool> SdfStrokeStore::ensure_info_capacity(gpu::Device& device) {
  const auto need = static_cast<std::uint32_t>(std::max<std::size_t>(slots_.size(), 1));
  if (info_buffer_ && info_capacity_ >= need) return false;
  const std::uint32_t capacity = std::max(std::bit_ceil(need), min_info_slots);
  auto buffer = device.create_buffer({std::string(kind_->stroke_info_buffer), std::uint64_t{capacity} * sdf_info_stride,
                                      gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
  if (!buffer) return std::unexpected(buffer.error());
  info_buffer_ = std::move(*buffer);
  info_capacity_ = capacity;
  info_dirty_ = Dirty{};
  info_dirty_.add(0, static_cast<std::uint32_t>(slots_.size()));
  return true;
}

// Binds the shared arrays whole and one stride of the info buffer, so slots differ in their info
// binding alone. The generation is recorded so that flush and acquire can tell whether the group
// still names the current objects.
gpu::Result<void> SdfStrokeStore::bind(gpu::Device& device, std::uint32_t index) {
  Slot& slot = slots_[index];
  gpu::BindGroupDescriptor descriptor{std::string(kind_->bind_group), pipeline_->sdf_layout, {}};
  descriptor.entries.push_back(
      {0, gpu::BufferBinding{info_buffer_, std::uint64_t{index} * sdf_info_stride, sizeof(StrokeInfoUniform)}});
  if (pipeline_->data_textures) {
    descriptor.entries.push_back({1, segments_.view});
    descriptor.entries.push_back({2, offsets_.view});
    descriptor.entries.push_back({3, cells_.view});
  } else {
    descriptor.entries.push_back({1, gpu::BufferBinding{segments_.buffer, 0, std::nullopt}});
    descriptor.entries.push_back({2, gpu::BufferBinding{offsets_.buffer, 0, std::nullopt}});
    descriptor.entries.push_back({3, gpu::BufferBinding{cells_.buffer, 0, std::nullopt}});
  }
  auto group = device.create_bind_group(descriptor);
  if (!group) return std::unexpected(group.error());
  slot.bind_group = std::move(*group);
  slot.bound_generation = generation_;
  return {};
}

// Brings the GPU up to date in a fixed order: compact, make room, write, bind. Compaction comes
// first because it lowers the used counts that decide about growth, and writing needs objects of
// sufficient size. With nothing changed and no slot waiting, it returns at once.
gpu::Result<void> SdfStrokeStore::flush(gpu::Device& device, gpu::Queue& queue) {
  if (segments_.dirty.empty() && offsets_.dirty.empty() && cells_.dirty.empty() && info_dirty_.empty() &&
      unbound_.empty()) {
    return {};
  }
  // Asks for more than half of a large array to be waste: with 100000 elements used, 50001 wasted
  // are enough and 50000 are not.
  const auto worth_compacting = [](std::uint32_t used, std::uint32_t wasted) {
    return used >= compaction_floor && wasted * 2 > used;
  };
  // One array over the mark compacts all three, since offsets and cells hold indices into the
  // other arrays and must be shifted with them.
  if (worth_compacting(segments_.used, segments_.wasted) || worth_compacting(offsets_.used, offsets_.wasted) ||
      worth_compacting(cells_.used, cells_.wasted)) {
    compact();
  }

  const std::uint32_t floats_per_segment = texels_per_segment_ * 4;
  bool replaced = false;
  // Notes whether an object was replaced and passes on the error, so that the calls below can stop
  // at the first failure.
  const auto grown = [&](gpu::Result<bool> result) -> gpu::Result<void> {
    if (!result) return std::unexpected(result.error());
    replaced = replaced || *result;
    return {};
  };
  gpu::Result<void> ready = grown(ensure_capacity(device, segments_, kind_->segments_texture, kind_->segments_buffer,
                                                  gpu::TextureFormat::rgba32float, floats_per_segment));
  if (ready) {
    ready = grown(ensure_capacity(device, offsets_, kind_->cell_offsets_texture, kind_->cell_offsets_buffer,
                                  gpu::TextureFormat::r32uint, 1));
  }
  if (ready) {
    ready = grown(ensure_capacity(device, cells_, kind_->cell_segments_texture, kind_->cell_segments_buffer,
                                  gpu::TextureFormat::r32uint, 1));
  }
  if (ready) ready = grown(ensure_info_capacity(device));
  if (!ready) {
    // Pieces past the old objects' ends would read data that never arrived: draw none until space is found.
    for (Slot& slot : slots_) slot.bind_group.reset();
    unbound_.clear();
    // Putting live slots back in the queue gets the next flush past its early return, so it tries
    // for space again even if no piece has changed.
    for (std::uint32_t index = 0; index < slots_.size(); ++index) {
      if (slots_[index].live) unbound_.push_back(index);
    }
    ++generation_;
    return ready;
  }
  // The number must rise before the binding below, because bind stamps it on each slot.
  if (replaced) ++generation_;

  if (auto written = write_dirty(queue, segments_, floats_per_segment); !written) return written;
  if (auto written = write_dirty(queue, offsets_, 1); !written) return written;
  if (auto written = write_dirty(queue, cells_, 1); !written) return written;
  if (!info_dirty_.empty()) {
    const Dirty dirty = info_dirty_;
    info_dirty_ = Dirty{};
    const auto bytes = std::span(infos_).subspan(std::size_t{dirty.lo} * sdf_info_stride,
                                                 std::size_t{dirty.hi - dirty.lo} * sdf_info_stride);
    if (auto written = queue.write_buffer(*info_buffer_, std::uint64_t{dirty.lo} * sdf_info_stride, bytes); !written) {
      return written;
    }
  }

  if (replaced) {
    unbound_.clear();
    // Free slots are bound as well, so acquire can hand them out later with a current bind group
    // and need not queue them.
    for (std::uint32_t index = 0; index < slots_.size(); ++index) {
      if (auto bound = bind(device, index); !bound) return bound;
    }
    return {};
  }
  for (const std::uint32_t index : unbound_) {
    // A slot can be queued twice, when it is acquired, released and acquired again before a flush.
    // The first entry binds it and the second is skipped.
    if (slots_[index].bound_generation == generation_ && slots_[index].bind_group) continue;
    if (auto bound = bind(device, index); !bound) return bound;
  }
  // Cleared after the last slot is bound: if bind fails on the way, the queue remains and the next
  // flush skips the slots already done.
  unbound_.clear();
  return {};
}

}  // namespace quillmere::plugins::pen_element
