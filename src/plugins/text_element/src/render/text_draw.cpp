// Recording the text items of one stretch of the board pass: vector texts, SDF texts, then the clipped
// ones of each half under the stencil test. Only commands are recorded; prepare made everything they use.

#include <vector>

#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"

namespace quillmere::plugins::text_element {
namespace {

// The clipped texts pass only where their clipping parent wrote this into the stencil.
constexpr std::uint32_t clip_stencil_reference = 1;

struct Lists {
  std::vector<core::Entity> vector_plain;
  std::vector<core::Entity> sdf_plain;
  std::vector<core::Entity> vector_clipped;
  std::vector<core::Entity> sdf_clipped;
};

void count_phase(renderer::DrawContext& draw_context) {
  if (draw_context.draw_counter) ++*draw_context.draw_counter;
}

// Each entity's glyph range of a font the half still has, in the list's order.
template <typename Half, typename Draw>
void draw_ranges(const Half& half, const std::vector<core::Entity>& entities, const Draw& draw) {
  for (const core::Entity entity : entities) {
    const auto range = half.ranges.find(entity);
    if (range == half.ranges.end() || range->second.start >= range->second.end) continue;
    const auto font = half.fonts.find(range->second.font);
    if (font == half.fonts.end()) continue;
    draw(font->second, range->second.start, range->second.end);
  }
}

// Both halves draw in one order: nothing when no font has glyphs, else the common bindings once, then one draw
// per font for a whole batch or one per entity's range.
template <typename Half, typename Glyphs, typename Bind, typename Draw>
void draw_half(const Half& half, const std::vector<core::Entity>& entities, bool whole_batch, const Glyphs& glyphs,
               const Bind& bind_common, const Draw& draw_font) {
  if (whole_batch) {
    bool any = false;
    for (const auto& [key, font] : half.fonts) any = any || !glyphs(font).empty();
    if (!any) return;
    bind_common();
    for (const auto& [key, font] : half.fonts) {
      if (!glyphs(font).empty()) draw_font(font, 0, static_cast<std::uint32_t>(glyphs(font).size()));
    }
    return;
  }
  if (half.fonts.empty()) return;
  bind_common();
  draw_ranges(half, entities, draw_font);
}

void draw_vector(gpu::RenderPass& pass, const VectorTextRenderer& half, const std::shared_ptr<gpu::BindGroup>& camera,
                 const std::shared_ptr<gpu::RenderPipeline>& pipeline, const std::vector<core::Entity>& entities,
                 bool whole_batch, bool stencil_test = false) {
  const auto bind_common = [&] {
    pass.set_pipeline(pipeline);
    if (stencil_test) pass.set_stencil_reference(clip_stencil_reference);
    pass.set_bind_group(0, camera);
    pass.set_bind_group(2, half.gpu.transforms.resources.bind_group);
    pass.set_vertex_buffer(0, half.vertex_buffer);
    pass.set_index_buffer(half.index_buffer, gpu::IndexFormat::uint32);
  };
  const auto draw_font = [&](const VectorFontGpu& font, std::uint32_t first, std::uint32_t end) {
    pass.set_bind_group(1, font.bind_group);
    pass.set_vertex_buffer(1, font.instance_buffer);
    pass.draw_indexed(6, end - first, 0, 0, first);
  };
  draw_half(half, entities, whole_batch, [](const auto& font) -> const auto& { return font.instances; }, bind_common,
            draw_font);
}

void draw_sdf(gpu::RenderPass& pass, const SdfTextRenderer& half, const std::shared_ptr<gpu::BindGroup>& camera,
              const std::shared_ptr<gpu::RenderPipeline>& pipeline, const std::vector<core::Entity>& entities,
              bool whole_batch, bool stencil_test = false) {
  const auto bind_common = [&] {
    pass.set_pipeline(pipeline);
    if (stencil_test) pass.set_stencil_reference(clip_stencil_reference);
    pass.set_bind_group(0, camera);
    pass.set_bind_group(2, half.gpu.transforms.resources.bind_group);
  };
  const auto draw_font = [&](const SdfFontGpu& font, std::uint32_t first, std::uint32_t end) {
    pass.set_bind_group(1, font.bind_group);
    pass.set_vertex_buffer(0, font.vertex_buffer);
    pass.draw(end - first, 1, first, 0);
  };
  draw_half(half, entities, whole_batch, [](const auto& font) -> const auto& { return font.vertices; }, bind_common,
            draw_font);
}

}  // namespace

void TextElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                               renderer::DrawContext& draw_context) {
  // 1-2.
  if (group.items.empty() || !context.gpu() || !draw_context.pass) return;
  // The pass's shared camera group serves only when it was made for the layout the text pipelines were
  // built with; a group of another layout fails the draw and, with it, the whole pass. The renderer's own
  // group carries the same camera (prepare writes it).
  const bool shared_fits = draw_context.camera_bind_group && camera_layout_ &&
                           draw_context.camera_bind_group->layout() == camera_layout_;
  const std::shared_ptr<gpu::BindGroup>& camera = shared_fits ? draw_context.camera_bind_group : camera_bind_group_;
  if (!camera) return;
  gpu::RenderPass& pass = *draw_context.pass;

  // 3. Items never prepared have no mode and are left out.
  Lists lists;
  for (const renderer::DrawItem& item : group.items) {
    const auto mode = render_modes.find(item.entity);
    if (mode == render_modes.end()) continue;
    const bool clip = clipped.contains(item.entity);
    auto& list = mode->second ? (clip ? lists.vector_clipped : lists.vector_plain)
                              : (clip ? lists.sdf_clipped : lists.sdf_plain);
    list.push_back(item.entity);
  }

  // 4. Vector texts. One draw per font serves when every vector text is here and none is clipped.
  if (!lists.vector_plain.empty() && vector_) {
    const bool whole = vector_->records.size() == lists.vector_plain.size() && lists.vector_clipped.empty();
    draw_vector(pass, *vector_, camera, vector_->gpu.pipeline, lists.vector_plain, whole);
    count_phase(draw_context);
  }
  // 5. SDF texts.
  if (!lists.sdf_plain.empty() && sdf_) {
    const bool whole = sdf_->records.size() == lists.sdf_plain.size() && lists.sdf_clipped.empty();
    draw_sdf(pass, *sdf_, camera, sdf_->subpixel ? sdf_->pipeline_subpixel : sdf_->gpu.pipeline, lists.sdf_plain,
             whole);
    count_phase(draw_context);
  }
  // 6. Clipped vector texts.
  if (!lists.vector_clipped.empty() && vector_) {
    draw_vector(pass, *vector_, camera, vector_->gpu.pipeline_stencil_test, lists.vector_clipped, false, true);
    count_phase(draw_context);
  }
  // 7. Clipped SDF texts.
  if (!lists.sdf_clipped.empty() && sdf_) {
    const auto& pipeline = sdf_->subpixel ? sdf_->pipeline_subpixel_stencil_test : sdf_->gpu.pipeline_stencil_test;
    draw_sdf(pass, *sdf_, camera, pipeline, lists.sdf_clipped, false, true);
    count_phase(draw_context);
  }
}

}  // namespace quillmere::plugins::text_element
