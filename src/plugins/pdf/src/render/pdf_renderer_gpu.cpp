// The GPU side of the pdf renderer: its pipelines, the pages it builds and places, and its draws.

#include <algorithm>
#include <cmath>

#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "render/pdf_renderer.hpp"
#include "render/vector_grid.hpp"

namespace quillmere::plugins::pdf {

namespace {

constexpr std::string_view renderer_log_target = "quillmere_plugin_pdf::renderer";

spdlog::logger& renderer_log() { return utils::logger(renderer_log_target); }

// Physical pixels of the view, within the attachments the pass draws into.
ScissorRect full_viewport(const renderer::DrawContext& draw_context, const gpu::RenderPass& pass) {
  // The size is clamped in steps so that the cast stays defined: anything below 1, or not a
  // number, becomes 1, and huge values stop at 1e9 before conversion. The attachment's size then
  // limits the result: 800 logical at scale 1.5 is 1200, cut to 1024 on an attachment that wide.
  const auto side = [](float logical, float scale, std::uint32_t limit) {
    const float physical = logical * scale;
    const std::uint32_t whole = physical >= 1.0f ? static_cast<std::uint32_t>(std::min(physical, 1.0e9f)) : 1u;
    return std::max(1u, std::min(whole, limit));
  };
  return {0, 0, side(draw_context.camera.width, draw_context.scale_factor, pass.width()),
          side(draw_context.camera.height, draw_context.scale_factor, pass.height())};
}

void set_scissor(gpu::RenderPass& pass, const ScissorRect& rect) {
  pass.set_scissor_rect(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

// The pipelines wait for the first prepare: only the frame knows the board's shared camera layout, and
// building them twice would compile the glyph program twice while the board opens.
void PdfRenderer::init(const renderer::GpuState& state) {
  (void)state;
  passes_ = {};
  // Built pages go together with the passes they were built through. Refusals are forgotten too,
  // so each page gets a fresh attempt on the new pipelines.
  pages_.clear();
  refused_pages_.clear();
  camera_layout_.reset();
  camera_buffer_.reset();
  camera_bind_group_.reset();
  pipelines_pending_ = true;
}

// Everything that can fail is made into locals first, and the members change only after the last
// check. An error return therefore leaves the earlier passes, camera objects and built pages as
// they were. Keep new fallible steps above the point where the pages are cleared.
gpu::Result<void> PdfRenderer::create_pipelines(const renderer::GpuState& state,
                                                std::shared_ptr<gpu::BindGroupLayout> camera_layout) {
  if (!state.device || !state.queue) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  gpu::Queue& queue = *state.queue;
  if (!camera_layout) {
    gpu::BindGroupLayoutEntry entry;
    entry.binding = 0;
    entry.visibility = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
    entry.type = gpu::BindingType::uniform_buffer;
    auto own = device.create_bind_group_layout({"pdf_camera_bind_group_layout", {entry}});
    if (!own) return std::unexpected(own.error());
    camera_layout = std::move(*own);
  }
  const auto camera_bytes = renderer::CameraUniform::from_camera(renderer::Camera{800, 600, 0, 0, 1}).to_bytes();
  auto camera_buffer =
      device.create_buffer_init("pdf_camera_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, camera_bytes);
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  auto camera_group = device.create_bind_group(
      {"pdf_camera_bind_group", camera_layout, {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}}}});
  if (!camera_group) return std::unexpected(camera_group.error());
  const gpu::TextureFormat format = state.config.format;
  auto vector = VectorPass::create(device, format, state.sample_count, camera_layout);
  if (!vector) return std::unexpected(vector.error());
  auto image = ImagePass::create(device, queue, format, state.sample_count, camera_layout);
  if (!image) return std::unexpected(image.error());
  auto mesh = MeshPass::create(device, format, state.sample_count, camera_layout);
  if (!mesh) return std::unexpected(mesh.error());

  pages_.clear();
  refused_pages_.clear();
  passes_.vector = std::move(*vector);
  passes_.image = std::move(*image);
  passes_.mesh = std::move(*mesh);
  camera_layout_ = std::move(camera_layout);
  camera_buffer_ = std::move(*camera_buffer);
  camera_bind_group_ = std::move(*camera_group);
  return {};
}

void PdfRenderer::adopt_camera_layout(const renderer::FrameContext& frame) {
  const bool pending = pipelines_pending_;
  // Layouts are compared by identity, and a frame that offers none does not displace the one in
  // use. Requiring complete passes means that, after a failed first set-up, a different layout
  // does not start another attempt; only init does.
  const bool layout_changed = frame.camera_bind_group_layout && frame.camera_bind_group_layout != camera_layout_ &&
                              passes_.complete();
  if (!pending && !layout_changed) return;
  pipelines_pending_ = false;  // a failed set-up is logged once, not tried again every frame
  if (auto made = create_pipelines(*frame.gpu, frame.camera_bind_group_layout); !made) {
    renderer_log().error("[pdf] pipeline set-up failed: {}", made.error().message);
  }
}

// Building depends on the shown address alone; position and size are applied on each call, so
// moving or resizing a page does not rebuild it. If the new address cannot be built, or its
// document is not loaded, a page built earlier stays in the map and is still placed.
void PdfRenderer::update_page_gpu(const renderer::GpuState& gpu, const VisiblePage& page,
                                  const std::string& shown_url) {
  if (!gpu.device || !gpu.queue) return;
  auto entry = pages_.find(page.entity);
  if ((entry == pages_.end() || entry->second.url != shown_url) && passes_.complete()) {
    const DocumentLoaded* document = loaded(shown_url);
    const auto refused = refused_pages_.find(page.entity);
    // The refusal counts only for the address it was recorded with, so a page that switches to
    // another address is tried again.
    const bool was_refused = refused != refused_pages_.end() && refused->second == shown_url;
    if (document && !was_refused) {
      auto built =
          build_page_gpu(*gpu.device, *gpu.queue, passes_, document->document, shown_url, thread_glyph_grid_cache());
      if (built) {
        // The iterator is taken from the insertion because the one found above may be the end, or
        // be invalidated by a rehash.
        entry = pages_.insert_or_assign(page.entity, std::move(*built)).first;
        // The next world update takes the "Loading…" placeholder away.
        if (placeholders_.contains(page.entity)) placeholders_dirty_ = true;
        refused_pages_.erase(page.entity);
      } else {
        refused_pages_.insert_or_assign(page.entity, shown_url);
        // The insertion succeeds once per address, so several pages that show the same failing
        // document log a single warning.
        if (warned_urls_.insert(shown_url).second) {
          if (built.error().kind == VectorPageError::Kind::too_large) {
            renderer_log().warn("[pdf] page {} exceeds the GPU limits: {}", utils::url_for_log(shown_url),
                                built.error().message);
          } else {
            renderer_log().warn("[pdf] page {} could not be built: {}", utils::url_for_log(shown_url),
                                built.error().message);
          }
        }
      }
    }
  }
  if (entry == pages_.end()) return;
  PageGpu& built = entry->second;
  const Affine2x3 affine = page_affine_for(page.transform, page.width, page.height, built.page_box);
  if (auto placed = place_page(*gpu.device, *gpu.queue, passes_, built, affine); !placed) {
    renderer_log().warn("[pdf] page {} could not be placed: {}", utils::url_for_log(built.url), placed.error().message);
  }
}

std::shared_ptr<gpu::BindGroup> PdfRenderer::pass_camera(const renderer::DrawContext& draw_context) const {
  // A bind group fits the pipelines only if it was made on their own group 0 layout, hence the
  // identity check. Otherwise the renderer's own group serves, which is null until the pipelines
  // exist.
  if (draw_context.camera_bind_group && draw_context.camera_bind_group->layout() == camera_layout_) {
    return draw_context.camera_bind_group;
  }
  return camera_bind_group_;
}

// The group is walked three times. The first walk settles each page's level of detail, which the
// other two read; the second draws backgrounds, images and meshes; the third draws glyphs, or the
// skeleton bars of pages in low detail. Text thus lands above the images of all pages in the
// group.
void PdfRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                       renderer::DrawContext& draw_context) {
  (void)context;
  if (!draw_context.pass) return;
  const renderer::Camera& camera = draw_context.camera;
  last_draw_camera_ = camera;
  // The view's width and height are left out, so a resize alone does not count as movement.
  const auto same_view = [&camera](const renderer::Camera& seen) {
    return seen.x == camera.x && seen.y == camera.y && seen.zoom == camera.zoom;
  };
  for (const renderer::DrawItem& item : group.items) {
    const auto found = pages_.find(item.entity);
    if (found == pages_.end() || !found->second.page_affine) continue;
    PageGpu& page = found->second;
    // This must be read before the camera is stored on the next line, or every page would seem to
    // be at rest. A page not drawn before does not count as still.
    const bool still = page.drawn_camera && same_view(*page.drawn_camera);
    page.drawn_camera = camera;
    page.low_detail = next_low_detail(page.low_detail,
                                      page_screen_height(*page.page_affine, page.page_box[3], camera.zoom), still);
  }
  const std::shared_ptr<gpu::BindGroup> camera_group = pass_camera(draw_context);
  if (!camera_group || !passes_.vector) return;
  gpu::RenderPass& pass = *draw_context.pass;
  const ScissorRect full = full_viewport(draw_context, pass);
  // A page that is not placed, or whose bounds give no rectangle on screen, falls back to the
  // whole view instead of an empty scissor.
  const auto page_scissor = [&](const PageGpu& page) {
    if (!page.page_affine) return full;
    return screen_scissor(page_world_bounds(page), camera, draw_context.scale_factor, full.width, full.height)
        .value_or(full);
  };

  std::uint32_t draws = 0;
  if (passes_.image && passes_.mesh) {
    for (const renderer::DrawItem& item : group.items) {
      const auto found = pages_.find(item.entity);
      if (found == pages_.end()) continue;
      draw_images_and_meshes(pass, found->second, camera_group, page_scissor(found->second), full, draw_context, draws);
      // The scissor stays set for the rest of the pass, so it is opened again for whatever is
      // drawn next.
      set_scissor(pass, full);
    }
  }
  for (const renderer::DrawItem& item : group.items) {
    const auto found = pages_.find(item.entity);
    if (found == pages_.end()) continue;
    const PageGpu& page = found->second;
    set_scissor(pass, page_scissor(page));
    // A page in full detail without glyphs draws nothing here; the bars are for low detail only.
    if (!page.low_detail && page.vector.instance_count != 0) {
      passes_.vector->draw(pass, page.vector, camera_group);
      ++draws;
    } else if (page.low_detail && passes_.image) {
      for (const ImageQuad& bar : page.skeleton_bars) {
        passes_.image->draw_image_quad(pass, camera_group, bar);
        ++draws;
      }
    }
    set_scissor(pass, full);
  }
  if (draw_context.draw_counter) *draw_context.draw_counter += draws;
}

// The caller must have checked that the image and mesh passes exist. The background goes first,
// then the document's draw order decides which image or mesh range covers which.
void PdfRenderer::draw_images_and_meshes(gpu::RenderPass& pass, const PageGpu& page,
                                         const std::shared_ptr<gpu::BindGroup>& camera, const ScissorRect& page_scissor,
                                         const ScissorRect& full, const renderer::DrawContext& draw_context,
                                         std::uint32_t& draws) const {
  set_scissor(pass, page_scissor);
  passes_.image->draw_image_quad(pass, camera, page.background);
  ++draws;
  // Both lists are indexed by the same draw operation, so they must keep the same order. An index
  // past the end is skipped.
  const std::vector<ImageQuad>& images = page.low_detail ? page.image_placeholders : page.image_quads;
  for (const DrawOp& op : page.document->draw_order) {
    if (op.kind == DrawOpKind::Image) {
      if (op.first >= images.size()) continue;
      const ImageQuad& quad = images[op.first];
      if (quad.clip_bounds) {
        // With the page's scissor at x 200 and 300 wide, and a clip at x 100 and 200 wide, the
        // image is drawn at x 200, 100 wide.
        const auto clip = screen_scissor(*quad.clip_bounds, draw_context.camera, draw_context.scale_factor, full.width,
                                         full.height);
        if (clip) {
          // A clip on screen narrows the page's scissor; one that misses the page draws nothing. A clip
          // wholly off screen leaves the page's scissor to the shader's discard.
          const auto narrowed = intersect_scissors(*clip, page_scissor);
          if (!narrowed) continue;
          set_scissor(pass, *narrowed);
          passes_.image->draw_image_quad(pass, camera, quad);
          ++draws;
          // The following operations, meshes included, count on the page's scissor being in force.
          set_scissor(pass, page_scissor);
          continue;
        }
      }
      passes_.image->draw_image_quad(pass, camera, quad);
      ++draws;
    } else if (op.count != 0 && page.mesh) {
      // For a mesh operation, first and count select a range of the page's single mesh. Meshes are
      // drawn in low detail too.
      passes_.mesh->draw_range(pass, camera, *page.mesh, op.first, op.count);
      ++draws;
    }
  }
}

}  // namespace quillmere::plugins::pdf
