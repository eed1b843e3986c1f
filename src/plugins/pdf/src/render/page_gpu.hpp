#pragma once

// The GPU side of one drawn PDF page: its glyph pass objects, its image quads (the white page, one quad
// and one grey placeholder per image), its mesh, and the affine it was last placed with. A page is built
// once per (entity, address) from a loaded document; afterwards only a changed affine writes anything.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/model.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "render/image_pass.hpp"
#include "render/mesh_pass.hpp"
#include "render/vector_pass.hpp"

namespace quillmere::plugins::pdf {

class GlyphGridCache;

// The three page pipelines; a page is built only when all three exist.
struct PagePasses {
  std::optional<VectorPass> vector;
  std::optional<ImagePass> image;
  std::optional<MeshPass> mesh;

  bool complete() const { return vector && image && mesh; }
};

struct PageGpu {
  std::string url;  // the address whose document the page was built from
  VectorPageGpu vector;
  // Its glyph uses, kept with the page (documents are immutable and shared).
  std::shared_ptr<const PageDocument> document;
  std::vector<ImageQuad> image_quads;
  std::vector<ImageQuad> image_placeholders;
  std::vector<ImageQuad> skeleton_bars;
  ImageQuad background;
  std::array<float, 4> page_box{};  // x, y, width, height in page units: the view box
  std::optional<MeshGpu> mesh;
  std::optional<Affine2x3> page_affine;  // as last placed
  bool low_detail = false;
  // The camera the page was last drawn under: the board draws its groups one call at a time, so one
  // record for all pages would find the camera still at every call of a frame but the first.
  std::optional<renderer::Camera> drawn_camera;
};

// A page enters its skeleton below this many pixels of height on screen, and leaves it above the other.
inline constexpr float low_detail_enter_height = 42.0f;
inline constexpr float low_detail_leave_height = 50.0f;

// The page's height on screen in logical pixels: the length of the affine's second column times the page
// height times the zoom.
float page_screen_height(const Affine2x3& page_affine, float page_height, float zoom);
// Whether the page is drawn as its skeleton now. It becomes low detail at once, but goes back to full
// detail only while the camera is still: a zoom-in keeps the cheap bars until it stops.
bool next_low_detail(bool low_detail, float screen_height, bool camera_still);

// From page units to world units: the page box's centre to the origin, scaled by the element's size over
// the page's (1 on an axis whose page side is 0) times the element's scale, turned by its rotation
// (radians), moved to its position.
Affine2x3 page_affine_for(const core::Transform& transform, float width, float height,
                          const std::array<float, 4>& page_box);

// Builds every GPU object of the page; nothing is placed yet. A page too large for the device's textures
// is refused whole (kind too_large).
std::expected<PageGpu, VectorPageError> build_page_gpu(gpu::Device& device, gpu::Queue& queue, const PagePasses& passes,
                                                       std::shared_ptr<const PageDocument> document, std::string url,
                                                       GlyphGridCache& cache);

// Places the page: when the affine differs from the last one, rewrites the glyph instances, every quad's
// uniform and the mesh uniform and answers true; otherwise writes nothing and answers false.
gpu::Result<bool> place_page(gpu::Device& device, gpu::Queue& queue, const PagePasses& passes, PageGpu& page,
                             const Affine2x3& affine);

struct ScissorRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const ScissorRect&, const ScissorRect&) = default;
};

// The screen rectangle, in physical pixels within viewport × viewport_height, of a world rectangle (min x,
// min y, max x, max y): its corners through the camera, times the scale factor, outward to whole pixels.
// None when nothing of it is inside the viewport.
std::optional<ScissorRect> screen_scissor(const std::array<float, 4>& world_bounds, const renderer::Camera& camera,
                                          float scale_factor, std::uint32_t viewport_width,
                                          std::uint32_t viewport_height);
// The world bounding box of the page box under its affine.
std::array<float, 4> page_world_bounds(const PageGpu& page);
// The intersection of two rectangles; none when it is empty.
std::optional<ScissorRect> intersect_scissors(const ScissorRect& a, const ScissorRect& b);

}  // namespace quillmere::plugins::pdf
