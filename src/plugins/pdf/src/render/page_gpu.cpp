/*
 * Builds the GPU objects of a page, places them in the world and works out which screen pixels
 * they may touch. build_page_gpu makes everything in page units; place_page then carries an
 * affine, such as one from page_affine_for, into the glyph instances and uniforms, and records it
 * in the page. page_world_bounds reads that recorded affine, and screen_scissor turns such world
 * bounds into pixels. The page keeps its document alive because every new placement reads the
 * glyph uses again.
 */
#include "render/page_gpu.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "quillmere/utils/siphash.hpp"
#include "render/skeleton_bars.hpp"

namespace quillmere::plugins::pdf {

namespace {

// Images of a page with equal size and bytes share one texture.
std::uint64_t image_content_key(const DecodedImage& image) {
  // The sides are hashed along with the bytes, so a 2 × 8 and a 4 × 4 image with the same bytes do
  // not share a texture.
  utils::SipHasher13 hasher;
  hasher.write_u32(image.width);
  hasher.write_u32(image.height);
  hasher.write(std::span(image.pixels));
  return hasher.finish();
}

std::unexpected<VectorPageError> page_gpu_failure(const gpu::GpuError& error) {
  return std::unexpected(VectorPageError{VectorPageError::Kind::gpu, error.message});
}

std::array<float, 2> box_corner_through(const Affine2x3& m, float x, float y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// Index i of both lists belongs to image i of the document; place_page relies on this pairing to
// give both quads one clip.
struct PageImageQuads {
  std::vector<ImageQuad> quads;
  std::vector<ImageQuad> placeholders;
};

gpu::Result<PageImageQuads> build_image_quads(gpu::Device& device, gpu::Queue& queue, const ImagePass& pass,
                                              const PageDocument& document) {
  PageImageQuads built;
  built.quads.reserve(document.images.size());
  built.placeholders.reserve(document.images.size());
  std::unordered_map<std::uint64_t, std::shared_ptr<gpu::TextureView>> textures;
  for (const PageImage& image : document.images) {
    const std::array<float, 2> size{image.width, image.height};
    auto placeholder = pass.create_image_quad(device, pass.placeholder_view(), image.transform, size, image.clip);
    if (!placeholder) return std::unexpected(placeholder.error());
    placeholder->edge_aa = 1.0f;

    std::shared_ptr<gpu::TextureView> view;
    // Checked before hashing, so an image with too few bytes never enters the texture map and does
    // not fail the page.
    if (image_texture_levels_fit(image.pixels)) {
      const std::uint64_t key = image_content_key(image.pixels);
      // The lookup inserts an empty pointer for a new key; the first image with that content fills
      // it and later ones reuse the view. The map dies with this call, so sharing stays within one
      // page.
      auto& shared = textures[key];
      if (!shared) {
        auto made = ImagePass::create_image_texture(device, queue, image.pixels);
        if (!made) return std::unexpected(made.error());
        shared = std::move(*made);
      }
      view = shared;
    }
    // An image whose bytes fall short of its pixels has no texture: its quad shows the placeholder.
    auto quad = pass.create_image_quad(device, view ? view : pass.placeholder_view(), image.transform, size, image.clip);
    if (!quad) return std::unexpected(quad.error());
    if (!view) quad->edge_aa = 1.0f;
    built.quads.push_back(std::move(*quad));
    built.placeholders.push_back(std::move(*placeholder));
  }
  return built;
}

// One grey quad per text block, drawn in place of the glyphs when the page is small on screen.
gpu::Result<std::vector<ImageQuad>> build_skeleton_quads(gpu::Device& device, const ImagePass& pass,
                                                         const PageDocument& document,
                                                         std::span<const Affine2x3> quad_affines) {
  std::vector<ImageQuad> quads;
  // The quad affines come from the built glyph pass, so build_page_gpu has to build that first.
  const std::vector<SkeletonBox> bars = skeleton_bars(document.glyph_uses, quad_affines);
  quads.reserve(bars.size());
  for (const SkeletonBox& bar : bars) {
    // The affine only shifts the local origin to the bar's corner; the bar's extent is carried by
    // the quad size.
    auto quad = pass.create_image_quad(device, pass.skeleton_view(), {1, 0, 0, 1, bar.min_x, bar.min_y},
                                       {bar.width(), bar.height()}, std::nullopt);
    if (!quad) return std::unexpected(quad.error());
    quad->edge_aa = 1.0f;
    quads.push_back(std::move(*quad));
  }
  return quads;
}

}  // namespace

// The translation is chosen so that the box centre lands on the position. For a box {0, 0, 600,
// 800} shown at 300 × 400, unscaled and unturned at (10, 20), both scales are 0.5, the centre is
// (300, 400) and the translation is (10 - 150, 20 - 200) = (-140, -180).
Affine2x3 page_affine_for(const core::Transform& transform, float width, float height,
                          const std::array<float, 4>& page_box) {
  const float page_width = page_box[2];
  const float page_height = page_box[3];
  const float sx = (page_width != 0 ? width / page_width : 1.0f) * transform.scale.x;
  const float sy = (page_height != 0 ? height / page_height : 1.0f) * transform.scale.y;
  const float cos = std::cos(transform.rotation);
  const float sin = std::sin(transform.rotation);
  const float a = cos * sx;
  const float b = sin * sx;
  const float c = -sin * sy;
  const float d = cos * sy;
  const float cx = page_box[0] + page_width / 2;
  const float cy = page_box[1] + page_height / 2;
  return {a, b, c, d, transform.position.x - (a * cx + c * cy), transform.position.y - (b * cx + d * cy)};
}

// The column's length does not change with rotation, so turning a page does not switch its detail.
// A vertical scale of 0.5, a height of 800 and a zoom of 0.1 give 40.
float page_screen_height(const Affine2x3& page_affine, float page_height, float zoom) {
  return std::hypot(page_affine[2], page_affine[3]) * page_height * zoom;
}

// The two thresholds keep a page near the limit from flickering: at 45 a full page stays full and
// a low one stays low. At 60 a low page turns full only once the camera is still, while at 40 a
// full page turns low even during movement.
bool next_low_detail(bool low_detail, float screen_height, bool camera_still) {
  const bool candidate = screen_height < (low_detail ? low_detail_leave_height : low_detail_enter_height);
  return camera_still || candidate ? candidate : low_detail;
}

std::expected<PageGpu, VectorPageError> build_page_gpu(gpu::Device& device, gpu::Queue& queue, const PagePasses& passes,
                                                       std::shared_ptr<const PageDocument> document, std::string url,
                                                       GlyphGridCache& cache) {
  // The passes are optionals dereferenced below, so all three must exist first.
  if (!passes.complete()) return page_gpu_failure({"the page pipelines are missing"});
  auto vector = passes.vector->build_page(device, queue, *document, cache);
  if (!vector) return std::unexpected(vector.error());
  auto bars = build_skeleton_quads(device, *passes.image, *document, vector->quad_affines);
  if (!bars) return page_gpu_failure(bars.error());
  auto images = build_image_quads(device, queue, *passes.image, *document);
  if (!images) return page_gpu_failure(images.error());
  const auto& box = document->view_box;
  auto background =
      passes.image->create_image_quad(device, passes.image->background_view(), {1, 0, 0, 1, box[0], box[1]},
                                      {box[2], box[3]}, std::nullopt);
  if (!background) return page_gpu_failure(background.error());
  auto mesh = passes.mesh->build_mesh(device, document->mesh_vertices);
  if (!mesh) return page_gpu_failure(mesh.error());

  // Assembled only after every step has succeeded, so a failure returns no half-built page.
  // page_affine stays empty, which makes the first place_page write everything.
  PageGpu page;
  page.url = std::move(url);
  page.vector = std::move(*vector);
  page.image_quads = std::move(images->quads);
  page.image_placeholders = std::move(images->placeholders);
  page.skeleton_bars = std::move(*bars);
  page.background = std::move(*background);
  page.page_box = box;
  page.mesh = std::move(*mesh);
  // Moved last, since the steps above still read through the pointer.
  page.document = std::move(document);
  return page;
}

gpu::Result<bool> place_page(gpu::Device& device, gpu::Queue& queue, const PagePasses& passes, PageGpu& page,
                             const Affine2x3& affine) {
  // The comparison is exact, so even a tiny change rewrites the page; a page not yet placed has no
  // affine and goes on.
  if (page.page_affine && *page.page_affine == affine) return false;
  page.page_affine = affine;
  if (passes.vector) {
    auto written = passes.vector->write_instances(
        device, queue, page.vector, compose_glyph_instances(affine, page.document->glyph_uses, page.vector.quad_affines));
    if (!written) return std::unexpected(written.error());
  }
  if (passes.image) {
    for (const ImageQuad* quad : {&page.background}) {
      if (auto written = write_image_uniform(queue, *quad, compose_affines(affine, quad->affine), std::nullopt); !written) {
        return std::unexpected(written.error());
      }
    }
    for (const ImageQuad& bar : page.skeleton_bars) {
      if (auto written = write_image_uniform(queue, bar, compose_affines(affine, bar.affine), std::nullopt); !written) {
        return std::unexpected(written.error());
      }
    }
    const std::size_t pairs = std::min(page.image_quads.size(), page.image_placeholders.size());
    for (std::size_t i = 0; i < pairs; ++i) {
      ImageQuad& quad = page.image_quads[i];
      ImageQuad& placeholder = page.image_placeholders[i];
      std::optional<ClipParallelogram> clip;
      // The clip is given in page units, so it is mapped by the page affine alone, without the
      // image's own. Both quads keep the same world bounds, whichever of them is drawn.
      if (quad.clip) {
        std::array<float, 4> bounds{};
        clip = placed_clip(*quad.clip, affine, bounds);
        quad.clip_bounds = bounds;
        placeholder.clip_bounds = bounds;
      }
      for (const ImageQuad* each : {&quad, &placeholder}) {
        if (auto written = write_image_uniform(queue, *each, compose_affines(affine, each->affine), clip); !written) {
          return std::unexpected(written.error());
        }
      }
    }
  }
  if (passes.mesh && page.mesh) {
    if (auto written = write_mesh_uniform(queue, *page.mesh, affine); !written) return std::unexpected(written.error());
  }
  return true;
}

// Two opposite corners are enough only while the camera does not rotate the view; min and max put
// them in order should an axis be flipped.
std::optional<ScissorRect> screen_scissor(const std::array<float, 4>& world_bounds, const renderer::Camera& camera,
                                          float scale_factor, std::uint32_t viewport_width,
                                          std::uint32_t viewport_height) {
  const renderer::Point2 low = camera.world_to_screen(world_bounds[0], world_bounds[1]);
  const renderer::Point2 high = camera.world_to_screen(world_bounds[2], world_bounds[3]);
  const double min_x = std::min(low.x, high.x) * double{scale_factor};
  const double max_x = std::max(low.x, high.x) * double{scale_factor};
  const double min_y = std::min(low.y, high.y) * double{scale_factor};
  const double max_y = std::max(low.y, high.y) * double{scale_factor};
  // Not-a-number sides clamp to nothing.
  const auto clamp_to = [](double value, std::uint32_t limit) {
    // Clamped before the cast, because converting a negative or too large double to an unsigned
    // integer is undefined.
    if (!(value > 0)) return 0u;
    return value >= limit ? limit : static_cast<std::uint32_t>(value);
  };
  // Rounding outward keeps partly covered pixels: 10.2 to 20.1 becomes 10 to 21, a width of 11. A
  // rectangle wholly outside the viewport collapses to equal sides and gives none.
  const std::uint32_t x0 = clamp_to(std::floor(min_x), viewport_width);
  const std::uint32_t y0 = clamp_to(std::floor(min_y), viewport_height);
  const std::uint32_t x1 = clamp_to(std::ceil(max_x), viewport_width);
  const std::uint32_t y1 = clamp_to(std::ceil(max_y), viewport_height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return ScissorRect{x0, y0, x1 - x0, y1 - y0};
}

// All four corners are mapped because a turned page can have its extremes at any of them. A page
// not yet placed is measured in page units, through the identity.
std::array<float, 4> page_world_bounds(const PageGpu& page) {
  const Affine2x3 affine = page.page_affine.value_or(Affine2x3{1, 0, 0, 1, 0, 0});
  const auto& box = page.page_box;
  std::array<float, 4> bounds{};
  bool first = true;
  for (const auto& [x, y] : {std::pair{box[0], box[1]}, std::pair{box[0] + box[2], box[1]},
                             std::pair{box[0] + box[2], box[1] + box[3]}, std::pair{box[0], box[1] + box[3]}}) {
    const auto p = box_corner_through(affine, x, y);
    // The first corner seeds the bounds; starting from the zeros would wrongly pull the world
    // origin into the box.
    if (first) {
      bounds = {p[0], p[1], p[0], p[1]};
      first = false;
    } else {
      bounds = {std::min(bounds[0], p[0]), std::min(bounds[1], p[1]), std::max(bounds[2], p[0]), std::max(bounds[3], p[1])};
    }
  }
  return bounds;
}

// Rectangles that only touch share no pixel: x 0 to 10 and x 10 to 20 give x0 = x1 = 10 and so
// none. The test also comes before the subtractions, which would wrap for disjoint rectangles.
std::optional<ScissorRect> intersect_scissors(const ScissorRect& a, const ScissorRect& b) {
  const std::uint32_t x0 = std::max(a.x, b.x);
  const std::uint32_t y0 = std::max(a.y, b.y);
  const std::uint32_t x1 = std::min(a.x + a.width, b.x + b.width);
  const std::uint32_t y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return ScissorRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace quillmere::plugins::pdf
