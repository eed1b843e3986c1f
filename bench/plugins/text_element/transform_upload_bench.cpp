// The per-frame upload of the text transform table while 500 slotted elements are dragged, on headless GL
// (data-texture mode), next to a bare texture write of the same bytes.

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/plugins/text_element/render/element_transform.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"
#include "support/headless_gl.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;

constexpr std::uint32_t dragged = 500;

// Holds the GL context and the transform table for one benchmark run. open() has to succeed before
// the rest is used, as gl and buffers are only default-built until then; a false return makes the
// benchmark skip with an error. gl is declared first and so destroyed last, which lets the buffers
// go while the device still exists.
struct Drag {
  kavelo::test::HeadlessGl gl;
  TransformBuffers buffers;
  std::vector<core::Entity> entities;

  bool open() {
    auto opened = kavelo::test::open_headless_gl();
    if (!opened) return false;
    gl = std::move(*opened);
    auto layout = gl.device->create_bind_group_layout(
        {"transform-layout",
         {{.binding = 0, .visibility = gpu::ShaderStage::vertex, .type = gpu::BindingType::texture,
           .sample_type = gpu::TextureSampleType::float_unfilterable}}});
    auto made = create_transform_buffers(*gl.device, *gl.device->queue(), true, *layout, sdf_transform_labels);
    if (!made) return false;
    buffers = std::move(*made);
    for (std::uint32_t i = 0; i < dragged; ++i) entities.push_back(core::Entity{i, 1});
    assign_transform_slots(buffers, entities);
    // Uploads once before any timing, so the texture that the benchmarks read afterwards belongs
    // to a table that is already filled.
    return static_cast<bool>(update_transform_buffer(buffers, *gl.device, *gl.device->queue()));
  }
};

void BM_TransformUploadDuringDrag(benchmark::State& state) {
  Drag drag;
  if (!drag.open()) {
    state.SkipWithError("no headless GL");
    return;
  }
  // Kept for the whole run to compare against: textures_made stays 0 as long as each upload leaves
  // this texture in place.
  const auto texture = drag.buffers.resources.texture;
  float offset = 0.0f;
  std::int64_t textures_made = 0;
  for (auto _ : state) {
    // A new offset per iteration changes all 500 dragged records. Their slots run from 1 to 500;
    // record 0 belongs to no dragged element and is left alone.
    offset += 1.0f;
    // The batching step has moved every dragged record; only the upload is measured.
    for (std::uint32_t slot = 1; slot <= dragged; ++slot) drag.buffers.transforms[slot].offset[0] = offset;
    if (!update_transform_buffer(drag.buffers, *drag.gl.device, *drag.gl.device->queue())) {
      state.SkipWithError("upload failed");
      return;
    }
    drag.buffers.transforms_dirty = false;
    if (drag.buffers.resources.texture != texture) ++textures_made;
  }
  state.counters["textures_made"] = static_cast<double>(textures_made);
}
BENCHMARK(BM_TransformUploadDuringDrag);

// The floor: one write_texture of the same 501 records' bytes, ready in memory.
void BM_BareTransformRowWrite(benchmark::State& state) {
  Drag drag;
  if (!drag.open()) {
    state.SkipWithError("no headless GL");
    return;
  }
  std::vector<std::byte> row(drag.buffers.transforms.size() * sizeof(ElementTransform));
  std::memcpy(row.data(), drag.buffers.transforms.data(), row.size());
  const auto& texture = drag.buffers.resources.texture;
  auto& queue = *drag.gl.device->queue();
  for (auto _ : state) {
    // Float 8 starts at byte 32 of the row; raising it makes the bytes differ from those of the
    // write before.
    reinterpret_cast<float*>(row.data())[8] += 1.0f;
    // At 16 bytes a texel the whole table goes out as a single row, one texel high.
    const auto texels = static_cast<std::uint32_t>(row.size() / 16);
    if (!queue.write_texture({texture, 0, {0, 0, 0}, gpu::TextureAspect::all}, row,
                             gpu::TextureDataLayout{0, texels * 16, 1}, {texels, 1, 1})) {
      state.SkipWithError("write failed");
      return;
    }
  }
}
BENCHMARK(BM_BareTransformRowWrite);

}  // namespace
