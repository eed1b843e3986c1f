#pragma once

// The GPU side of every piece a renderer draws from the board, held in shared arrays: one segments array,
// one cell-offsets array and one cell-segments array (data textures, or storage buffers where the back end
// has them) and one uniform buffer with a 256-byte slot per piece. A piece owns ranges of the arrays and a
// slot; refilling it rewrites only those ranges, and a frame's changes reach the GPU as one write per array.
// A piece's grid entries name shared positions: its cell offsets point into the shared cell-segments array
// and its cell segments are shared segment indices; its info's `cell_base` is where its offsets begin.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"

namespace quillmere::plugins::pen_element {

class SdfStrokeStore;

// Distance between two pieces' infos in the shared uniform buffer: the usual uniform offset alignment.
inline constexpr std::uint64_t sdf_info_stride = 256;

// One piece in a store: a slot taken on construction and given back on destruction. The store must
// outlive its pieces.
class SdfPiece {
 public:
  SdfPiece() = default;
  explicit SdfPiece(SdfStrokeStore& store);
  SdfPiece(SdfPiece&& other) noexcept;
  SdfPiece& operator=(SdfPiece&& other) noexcept;
  SdfPiece(const SdfPiece&) = delete;
  SdfPiece& operator=(const SdfPiece&) = delete;
  ~SdfPiece();

  // New content: the grid is built from the segments and the info's box and thickness. No segments leave
  // the piece undrawn. Reaches the GPU at the store's next flush.
  void fill(std::span<const SdfSegment> segments, const StrokeInfoUniform& info);

  bool drawable() const;
  // As drawn: the grid fields and `cell_base` filled in.
  const StrokeInfoUniform& info() const;
  const std::shared_ptr<gpu::BindGroup>& bind_group() const;
  const std::shared_ptr<const SdfPipeline>& pipeline() const;
  std::uint32_t slot() const { return slot_; }

 private:
  SdfStrokeStore* store_ = nullptr;
  std::uint32_t slot_ = 0;
};

class SdfStrokeStore {
 public:
  SdfStrokeStore(const SdfStrokeKind& kind, std::shared_ptr<const SdfPipeline> pipeline);
  SdfStrokeStore(const SdfStrokeStore&) = delete;
  SdfStrokeStore& operator=(const SdfStrokeStore&) = delete;

  // Brings the GPU up to date: nothing when no piece changed. Arrays that outgrew their GPU objects get
  // larger ones (and every piece a new bind group); otherwise each array gets one write covering the rows
  // or bytes that changed. Space left by refilled or released pieces is reclaimed once it outweighs the
  // live data.
  gpu::Result<void> flush(gpu::Device& device, gpu::Queue& queue);

  const std::shared_ptr<const SdfPipeline>& pipeline() const { return pipeline_; }
  std::size_t live_pieces() const { return slots_.size() - free_.size(); }
  // Elements in use in the shared arrays, reclaimable space included.
  std::uint32_t segment_elements() const { return segments_.used; }
  std::uint32_t cell_offset_elements() const { return offsets_.used; }
  std::uint32_t cell_segment_elements() const { return cells_.used; }
  // The CPU copies the GPU arrays are written from: four floats per texel, one u32 per entry.
  std::span<const float> segment_values() const { return segments_.data; }
  std::span<const std::uint32_t> cell_offset_values() const { return offsets_.data; }
  std::span<const std::uint32_t> cell_segment_values() const { return cells_.data; }

 private:
  friend class SdfPiece;

  // A piece's part of one array, in elements (segments, or u32 entries).
  struct Range {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
  };
  struct Slot {
    StrokeInfoUniform info;
    Range segments;
    Range offsets;
    Range cells;
    std::shared_ptr<gpu::BindGroup> bind_group;
    std::uint64_t bound_generation = 0;
    bool live = false;
  };
  // Elements [lo, hi) changed since the last flush.
  struct Dirty {
    std::uint32_t lo = UINT32_MAX;
    std::uint32_t hi = 0;
    void add(std::uint32_t first, std::uint32_t count);
    bool empty() const { return lo >= hi; }
  };
  // One shared array: its CPU copy (whole rows of 2048 elements on the data-texture path) and its GPU object.
  template <typename T>
  struct Array {
    std::vector<T> data;  // `per_element` values per element
    std::uint32_t used = 0;
    std::uint32_t wasted = 0;
    Dirty dirty;
    std::shared_ptr<gpu::Texture> texture;
    std::shared_ptr<gpu::TextureView> view;
    std::shared_ptr<gpu::Buffer> buffer;
    std::uint32_t capacity = 0;  // elements the GPU object holds
  };

  std::uint32_t acquire();
  void release(std::uint32_t slot);
  void fill(std::uint32_t slot, std::span<const SdfSegment> segments, const StrokeInfoUniform& info);
  void write_info(std::uint32_t slot);
  void compact();
  template <typename T>
  Range place(Array<T>& array, Range old, std::uint32_t count, std::uint32_t per_element);
  template <typename T>
  gpu::Result<bool> ensure_capacity(gpu::Device& device, Array<T>& array, std::string_view texture_label,
                                    std::string_view buffer_label, gpu::TextureFormat format,
                                    std::uint32_t per_element);
  template <typename T>
  gpu::Result<void> write_dirty(gpu::Queue& queue, Array<T>& array, std::uint32_t per_element);
  gpu::Result<bool> ensure_info_capacity(gpu::Device& device);
  gpu::Result<void> bind(gpu::Device& device, std::uint32_t slot);

  const SdfStrokeKind* kind_;
  std::shared_ptr<const SdfPipeline> pipeline_;
  std::uint32_t texels_per_segment_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> unbound_;
  Array<float> segments_;
  Array<std::uint32_t> offsets_;
  Array<std::uint32_t> cells_;
  std::vector<std::byte> infos_;
  Dirty info_dirty_;
  std::shared_ptr<gpu::Buffer> info_buffer_;
  std::uint32_t info_capacity_ = 0;
  std::uint64_t generation_ = 1;
  StrokeGrid grid_;
};

}  // namespace quillmere::plugins::pen_element
