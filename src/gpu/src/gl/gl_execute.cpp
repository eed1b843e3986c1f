/*
 * Replays a recorded command buffer as OpenGL calls on the current context. `execute` saves the
 * framebuffer bindings and the sRGB switch, clears old GL errors and hands the buffer to an
 * `Executor`, which sends each command to the `step` overload for its type. Setter commands either
 * change GL state at once or store a pointer and a dirty flag in the current `Pass`; the draw
 * commands then call `prepare_draw`, which applies only what is flagged. Within a pass the order
 * must be begin, pipeline, draws, end, because draws read the pipeline and the end reads the
 * stored begin command. Failures come back as `Result` errors, while errors raised by GL itself
 * are looked up once after the whole buffer has run.
 */
#include <array>

#include <fmt/format.h>

#include "gl_objects.hpp"

namespace quillmere::gpu::gl {

namespace {

// The switch has no default label, so a compiler can warn when an enumerator is added without a
// case. The return after it catches values outside the enumeration and leaves the stencil buffer
// unchanged. The other enum mappings here have the same shape.
GLenum stencil_operation(StencilOperation operation) {
  switch (operation) {
    case StencilOperation::keep: return GL_KEEP;
    case StencilOperation::zero: return GL_ZERO;
    case StencilOperation::replace: return GL_REPLACE;
    case StencilOperation::invert: return GL_INVERT;
    case StencilOperation::increment_clamp: return GL_INCR;
    case StencilOperation::decrement_clamp: return GL_DECR;
    case StencilOperation::increment_wrap: return GL_INCR_WRAP;
    case StencilOperation::decrement_wrap: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

// One table serves both the color and the alpha half of a blend state. When GL gets a color factor
// such as `GL_SRC_COLOR` or `GL_CONSTANT_COLOR` for the alpha channel, it uses that color's alpha
// component.
GLenum blend_factor(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::zero: return GL_ZERO;
    case BlendFactor::one: return GL_ONE;
    case BlendFactor::src: return GL_SRC_COLOR;
    case BlendFactor::one_minus_src: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::src_alpha: return GL_SRC_ALPHA;
    case BlendFactor::one_minus_src_alpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::dst: return GL_DST_COLOR;
    case BlendFactor::one_minus_dst: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::dst_alpha: return GL_DST_ALPHA;
    case BlendFactor::one_minus_dst_alpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::src_alpha_saturated: return GL_SRC_ALPHA_SATURATE;
    case BlendFactor::constant: return GL_CONSTANT_COLOR;
    case BlendFactor::one_minus_constant: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

GLenum blend_operation(BlendOperation operation) {
  switch (operation) {
    case BlendOperation::add: return GL_FUNC_ADD;
    case BlendOperation::subtract: return GL_FUNC_SUBTRACT;
    case BlendOperation::reverse_subtract: return GL_FUNC_REVERSE_SUBTRACT;
    // For min and max GL ignores the blend factors and compares the raw source and destination
    // values.
    case BlendOperation::min: return GL_MIN;
    case BlendOperation::max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum topology(PrimitiveTopology topology) {
  switch (topology) {
    case PrimitiveTopology::point_list: return GL_POINTS;
    case PrimitiveTopology::line_list: return GL_LINES;
    case PrimitiveTopology::line_strip: return GL_LINE_STRIP;
    case PrimitiveTopology::triangle_list: return GL_TRIANGLES;
    case PrimitiveTopology::triangle_strip: return GL_TRIANGLE_STRIP;
  }
  return GL_TRIANGLES;
}

// Arguments for one vertex attribute pointer call. `integer` picks the call: true keeps the values
// as integers for an integer shader input, false converts them to float. `normalized` matters only
// in the float case.
struct AttributeFormatGl {
  GLint components;
  GLenum type;
  GLboolean normalized;
  bool integer;
};

AttributeFormatGl vertex_format(VertexFormat format) {
  switch (format) {
    case VertexFormat::float32: return {1, GL_FLOAT, GL_FALSE, false};
    case VertexFormat::float32x2: return {2, GL_FLOAT, GL_FALSE, false};
    case VertexFormat::float32x3: return {3, GL_FLOAT, GL_FALSE, false};
    case VertexFormat::float32x4: return {4, GL_FLOAT, GL_FALSE, false};
    case VertexFormat::uint32: return {1, GL_UNSIGNED_INT, GL_FALSE, true};
    case VertexFormat::uint32x2: return {2, GL_UNSIGNED_INT, GL_FALSE, true};
    case VertexFormat::uint32x3: return {3, GL_UNSIGNED_INT, GL_FALSE, true};
    case VertexFormat::uint32x4: return {4, GL_UNSIGNED_INT, GL_FALSE, true};
    case VertexFormat::sint32: return {1, GL_INT, GL_FALSE, true};
    case VertexFormat::sint32x2: return {2, GL_INT, GL_FALSE, true};
    case VertexFormat::sint32x3: return {3, GL_INT, GL_FALSE, true};
    case VertexFormat::sint32x4: return {4, GL_INT, GL_FALSE, true};
    // Normalized formats reach the shader as fractions: a byte of 255 arrives as 1.0 here, while
    // under `uint8x2` the same byte arrives as the integer 255.
    case VertexFormat::unorm8x2: return {2, GL_UNSIGNED_BYTE, GL_TRUE, false};
    case VertexFormat::unorm8x4: return {4, GL_UNSIGNED_BYTE, GL_TRUE, false};
    case VertexFormat::uint8x2: return {2, GL_UNSIGNED_BYTE, GL_FALSE, true};
    case VertexFormat::uint8x4: return {4, GL_UNSIGNED_BYTE, GL_FALSE, true};
    case VertexFormat::snorm8x4: return {4, GL_BYTE, GL_TRUE, false};
    case VertexFormat::unorm16x2: return {2, GL_UNSIGNED_SHORT, GL_TRUE, false};
    case VertexFormat::unorm16x4: return {4, GL_UNSIGNED_SHORT, GL_TRUE, false};
    case VertexFormat::float16x2: return {2, GL_HALF_FLOAT, GL_FALSE, false};
    case VertexFormat::float16x4: return {4, GL_HALF_FLOAT, GL_FALSE, false};
  }
  return {4, GL_FLOAT, GL_FALSE, false};
}

// Names the single mip level and layer that a view starts at; further levels or layers of the view
// are not attached. The downcast requires a texture created by this GL backend.
GlShared::Attachment attachment_of(const TextureView& view) {
  const auto& texture = static_cast<const GlTexture&>(*view.texture());
  return {texture.name(), texture.target(), static_cast<GLint>(view.base_mip_level()),
          static_cast<GLint>(view.base_array_layer())};
}

// The layer is a separate argument because the copy commands walk through several layers, passing
// `origin.z + layer` for each. With an origin z of 2 and three layers, the calls name layers 2, 3
// and 4.
GlShared::Attachment attachment_of(const ImageCopyTexture& copy, std::uint32_t layer) {
  const auto& texture = static_cast<const GlTexture&>(*copy.texture);
  return {texture.name(), texture.target(), static_cast<GLint>(copy.mip_level), static_cast<GLint>(layer)};
}

// Runs one command buffer and carries the state of the pass in progress between its commands. It
// issues GL calls directly, so the context must be current on the calling thread.
class Executor {
 public:
  explicit Executor(GlShared& shared) : shared_(shared) {}

  // Stops at the first failing command and puts the buffer's label in front of the message.
  // Commands before the failing one have already been issued to GL and are not undone.
  Result<void> run(const CommandBuffer& commands) {
    for (const auto& command : commands.commands()) {
      // Overload resolution picks the `step` for the command's type, so a new command type in the
      // variant needs its own overload before this compiles. The command is passed by reference,
      // which lets `step` keep its address for later commands.
      auto done = std::visit([this](const auto& c) { return step(c); }, command);
      if (!done) return gpu_error(fmt::format("command buffer '{}': {}", commands.label(), done.error().message));
    }
    return {};
  }

 private:
  Result<void> step(const command::BeginRenderPass& begin) {
    GlShared::AttachmentKey key;
    // The order of the attachments is kept, so position i in the key is color attachment i.
    // Clears, write masks and resolves rely on that index.
    for (const auto& color : begin.descriptor.color_attachments) key.colors.push_back(attachment_of(*color.view));
    const auto& depth = begin.descriptor.depth_stencil_attachment;
    if (depth) {
      key.depth = attachment_of(*depth->view);
      // A format with stencil must be attached at the combined point, or stencil clears and tests
      // would have no buffer to work on.
      key.depth_point = has_stencil(depth->view->texture()->format()) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    }
    auto framebuffer = shared_.framebuffer(key);
    if (!framebuffer) return std::unexpected(framebuffer.error());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *framebuffer);
    // Starting from a fresh `Pass` drops the previous pass's pipeline, groups and buffers and sets
    // all dirty flags, so the first draw applies everything anew.
    pass_ = Pass{};
    pass_.begin = &begin;
    pass_.framebuffer = *framebuffer;
    // The reset has to come before the clears. GL buffer clears obey the scissor rectangle and the
    // color, depth and stencil write masks, so leftovers from an earlier pass would leave parts of
    // the attachments uncleared.
    reset_pass_state(begin.width, begin.height);
    clear_attachments(begin);
    return {};
  }

  // A pass starts from WebGPU's defaults whatever the context held before.
  void reset_pass_state(std::uint32_t width, std::uint32_t height) {
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glDepthRange(0.0, 1.0);
    // The scissor test stays on for the whole pass with a rectangle covering the full attachment,
    // so `SetScissorRect` only has to change the rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // The texture copies turn this off, so each pass turns it on again to have linear shader
    // output encoded when it is written to sRGB attachments.
    glEnable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DITHER);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_SAMPLE_MASK);
    glDisable(GL_PRIMITIVE_RESTART);
    glDisable(GL_RASTERIZER_DISCARD);
    glEnable(GL_MULTISAMPLE);
    glBlendColor(0, 0, 0, 0);
    // Pipelines narrow these masks and nothing widens them again at the end of a pass, hence the
    // full masks here.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xffffffffu);
  }

  // Clears only the attachments whose load operation asks for it; the others keep their contents.
  // It works on the bound draw framebuffer and expects the masks and scissor already opened by
  // `reset_pass_state`.
  void clear_attachments(const command::BeginRenderPass& begin) {
    const auto& colors = begin.descriptor.color_attachments;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      const auto& color = colors[i];
      if (color.load_op != LoadOp::clear) continue;
      const auto format = color.view->texture()->format();
      const auto draw_buffer = static_cast<GLint>(i);
      // The clear call must match the kind of buffer: float, signed or unsigned. GL leaves the
      // result undefined if, for example, an integer attachment is cleared with the float call.
      if (!is_integer(format)) {
        const GLfloat value[4] = {static_cast<GLfloat>(color.clear_value.r), static_cast<GLfloat>(color.clear_value.g),
                                  static_cast<GLfloat>(color.clear_value.b), static_cast<GLfloat>(color.clear_value.a)};
        glClearBufferfv(GL_COLOR, draw_buffer, value);
      } else if (format_gl(format).pixel_type == GL_INT) {
        const GLint value[4] = {static_cast<GLint>(color.clear_value.r), static_cast<GLint>(color.clear_value.g),
                                static_cast<GLint>(color.clear_value.b), static_cast<GLint>(color.clear_value.a)};
        glClearBufferiv(GL_COLOR, draw_buffer, value);
      } else {
        const GLuint value[4] = {static_cast<GLuint>(color.clear_value.r), static_cast<GLuint>(color.clear_value.g),
                                 static_cast<GLuint>(color.clear_value.b), static_cast<GLuint>(color.clear_value.a)};
        glClearBufferuiv(GL_COLOR, draw_buffer, value);
      }
    }
    const auto& depth = begin.descriptor.depth_stencil_attachment;
    if (!depth) return;
    const bool stencil = has_stencil(depth->view->texture()->format());
    // A read-only aspect is never cleared, even if its load operation says so. Depth and stencil
    // are decided separately, since one may be cleared while the other is loaded.
    const bool clear_depth = depth->depth_load_op == LoadOp::clear && !depth->depth_read_only;
    const bool clear_stencil = stencil && depth->stencil_load_op == LoadOp::clear && !depth->stencil_read_only;
    if (clear_depth && clear_stencil) {
      // When both aspects are cleared, one combined call does it; the branches below touch a
      // single aspect and leave the other alone.
      glClearBufferfi(GL_DEPTH_STENCIL, 0, depth->depth_clear_value, static_cast<GLint>(depth->stencil_clear_value));
    } else if (clear_depth) {
      glClearBufferfv(GL_DEPTH, 0, &depth->depth_clear_value);
    } else if (clear_stencil) {
      const auto value = static_cast<GLint>(depth->stencil_clear_value);
      glClearBufferiv(GL_STENCIL, 0, &value);
    }
  }

  // Resolves the multisampled color attachments that have a resolve target, then forgets the pass.
  // It needs the `Pass` filled by the matching begin command, including its framebuffer name and
  // size.
  Result<void> step(const command::EndRenderPass&) {
    const auto& colors = pass_.begin->descriptor.color_attachments;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      if (!colors[i].resolve_target) continue;
      GlShared::AttachmentKey key;
      // The resolve target is the only color attachment of its framebuffer, so the blit writes to
      // attachment 0 there whatever i is on the reading side.
      key.colors.push_back(attachment_of(*colors[i].resolve_target));
      auto resolve = shared_.framebuffer(key);
      if (!resolve) return std::unexpected(resolve.error());
      glBindFramebuffer(GL_READ_FRAMEBUFFER, pass_.framebuffer);
      // A blit reads just one color buffer, so attachment i has to be selected before each
      // resolve.
      glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i));
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *resolve);
      // Blits are clipped by the scissor test, so a small rectangle left by the last draws would
      // cut off the resolve. The next pass switches the test on again.
      glDisable(GL_SCISSOR_TEST);
      const auto width = static_cast<GLint>(pass_.begin->width);
      const auto height = static_cast<GLint>(pass_.begin->height);
      // Source and destination rectangles are equal because GL does not allow scaling when it
      // resolves a multisampled buffer.
      glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    pass_ = Pass{};
    return {};
  }

  // Applies the fixed-function state at once but leaves vertex buffers, bindings and the stencil
  // function to the next draw, since those also depend on commands that may still follow.
  Result<void> step(const command::SetPipeline& set) {
    const auto& pipeline = static_cast<const GlRenderPipeline&>(*set.pipeline);
    pass_.pipeline = &pipeline;
    // Vertex attributes and the index buffer binding live in the vertex array object, which
    // changes with the pipeline. Buffers set earlier in the pass must therefore be applied again.
    pass_.vertex_dirty = true;
    // Texture units and uniform binding points come from the pipeline's own slot lists, so the
    // same bind groups may have to land on other units.
    pass_.bindings_dirty = true;
    pass_.stencil_dirty = true;
    const auto& descriptor = pipeline.descriptor();
    glUseProgram(pipeline.program());
    glBindVertexArray(pipeline.vertex_array());
    apply_primitive(descriptor.primitive);
    apply_depth_stencil(descriptor.depth_stencil);
    apply_color_targets(descriptor.fragment->targets);
    apply_multisample(descriptor.multisample);
    return {};
  }

  void apply_primitive(const PrimitiveState& primitive) {
    if (primitive.cull_mode == CullMode::none) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(primitive.cull_mode == CullMode::front ? GL_FRONT : GL_BACK);
    }
    // The flipped y of offscreen passes turns every triangle's winding around.
    glFrontFace(primitive.front_face == FrontFace::ccw ? GL_CW : GL_CCW);
    // Primitive restart applies only to strips with a declared index format. The restart index is
    // the largest value of that format: with 16-bit indices, 0xffff ends one strip and begins the
    // next.
    if (primitive.strip_index_format) {
      glEnable(GL_PRIMITIVE_RESTART);
      glPrimitiveRestartIndex(*primitive.strip_index_format == IndexFormat::uint16 ? 0xffffu : 0xffffffffu);
    } else {
      glDisable(GL_PRIMITIVE_RESTART);
    }
  }

  // Sets the state that depends on the pipeline alone. The stencil comparison is left out because
  // it also needs the pass's reference value; `prepare_draw` sets it.
  void apply_depth_stencil(const std::optional<DepthStencilState>& state) {
    if (!state) {
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_STENCIL_TEST);
      glDisable(GL_POLYGON_OFFSET_FILL);
      return;
    }
    // GL writes depth only while its test is on; "always" keeps the test from rejecting anything.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(compare_gl(state->depth_compare));
    glDepthMask(state->depth_write_enabled ? GL_TRUE : GL_FALSE);
    // The offset is enabled if either part is nonzero. GL takes the slope factor first and the
    // constant bias second, the reverse of the order in which they are tested here.
    if (state->depth_bias != 0 || state->depth_bias_slope_scale != 0.0f) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(state->depth_bias_slope_scale, static_cast<GLfloat>(state->depth_bias));
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (!has_stencil(state->format)) {
      glDisable(GL_STENCIL_TEST);
      return;
    }
    glEnable(GL_STENCIL_TEST);
    const auto& front = state->stencil_front;
    const auto& back = state->stencil_back;
    glStencilOpSeparate(GL_FRONT, stencil_operation(front.fail_op), stencil_operation(front.depth_fail_op),
                        stencil_operation(front.pass_op));
    glStencilOpSeparate(GL_BACK, stencil_operation(back.fail_op), stencil_operation(back.depth_fail_op),
                        stencil_operation(back.pass_op));
    glStencilMaskSeparate(GL_FRONT_AND_BACK, state->stencil_write_mask);
  }

  // Blending is switched on and write masks are set per target; only the blend equation and
  // factors are shared. If target 0 is opaque and targets 1 and 2 blend, target 1's state is used
  // for both and target 0 stays unblended.
  void apply_color_targets(const std::vector<ColorTargetState>& targets) {
    // GL 3.3 blends every draw buffer alike; the first blended target's state serves them all.
    const BlendState* blend = nullptr;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const auto& target = targets[i];
      const auto index = static_cast<GLuint>(i);
      if (target.blend) {
        glEnablei(GL_BLEND, index);
        if (blend == nullptr) blend = &*target.blend;
      } else {
        glDisablei(GL_BLEND, index);
      }
      glColorMaski(index, has(target.write_mask, ColorWrite::red), has(target.write_mask, ColorWrite::green),
                   has(target.write_mask, ColorWrite::blue), has(target.write_mask, ColorWrite::alpha));
    }
    // Without any blended target the equation and factors are left as they were, which has no
    // effect because blending is off for all of these targets.
    if (blend != nullptr) {
      glBlendEquationSeparate(blend_operation(blend->color.operation), blend_operation(blend->alpha.operation));
      glBlendFuncSeparate(blend_factor(blend->color.src_factor), blend_factor(blend->color.dst_factor),
                          blend_factor(blend->alpha.src_factor), blend_factor(blend->alpha.dst_factor));
    }
  }

  void apply_multisample(const MultisampleState& state) {
    if (state.alpha_to_coverage_enabled) {
      glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    } else {
      glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    }
    // A mask with every bit set excludes no sample, so the test is turned off instead. Otherwise
    // word 0 of the GL mask is set, which covers samples 0 to 31.
    if (state.mask != 0xffffffffu) {
      glEnable(GL_SAMPLE_MASK);
      glSampleMaski(0, state.mask);
    } else {
      glDisable(GL_SAMPLE_MASK);
    }
  }

  Result<void> step(const command::SetBindGroup& set) {
    // Only the address of the command is kept, including its dynamic offsets, which
    // `dynamic_offset` reads at draw time. Setting the same index again replaces the earlier
    // group.
    pass_.groups[set.index] = &set;
    pass_.bindings_dirty = true;
    return {};
  }

  Result<void> step(const command::SetVertexBuffer& set) {
    if (set.slot >= pass_.vertex_buffers.size()) return gpu_error(fmt::format("vertex buffer slot {} is above 15", set.slot));
    pass_.vertex_buffers[set.slot] = &set;
    pass_.vertex_dirty = true;
    return {};
  }

  Result<void> step(const command::SetIndexBuffer& set) {
    pass_.index = &set;
    // The index buffer shares the vertex flag because `apply_vertex_buffers` also makes the
    // element array binding, which belongs to the pipeline's vertex array object.
    pass_.vertex_dirty = true;
    return {};
  }

  Result<void> step(const command::SetScissorRect& set) {
    // Scissor, viewport and blend constant do not depend on the pipeline, so they go straight to
    // GL and last until they are set again or the next pass resets them.
    glScissor(static_cast<GLint>(set.x), static_cast<GLint>(set.y), static_cast<GLsizei>(set.width),
              static_cast<GLsizei>(set.height));
    return {};
  }

  Result<void> step(const command::SetViewport& set) {
    glViewport(static_cast<GLint>(set.x), static_cast<GLint>(set.y), static_cast<GLsizei>(set.width),
               static_cast<GLsizei>(set.height));
    glDepthRange(set.min_depth, set.max_depth);
    return {};
  }

  Result<void> step(const command::SetStencilReference& set) {
    // The reference belongs to the pass and survives pipeline changes. GL takes it together with
    // the pipeline's compare function and read mask, so the call waits until the draw.
    pass_.stencil_reference = set.reference;
    pass_.stencil_dirty = true;
    return {};
  }

  Result<void> step(const command::SetBlendConstant& set) {
    glBlendColor(static_cast<GLfloat>(set.color.r), static_cast<GLfloat>(set.color.g),
                 static_cast<GLfloat>(set.color.b), static_cast<GLfloat>(set.color.a));
    return {};
  }

  // Brings GL up to date before a draw and clears each flag once its state is applied. A pipeline
  // must already be set. If a binding is missing, the error is returned with the flag still set
  // and the draw is not issued.
  Result<void> prepare_draw(std::uint32_t first_instance) {
    if (pass_.bindings_dirty) {
      if (auto bound = apply_bindings(); !bound) return bound;
      pass_.bindings_dirty = false;
    }
    // The first instance is baked into the attribute offsets, so a change of it forces them to be
    // rebuilt even when no buffer changed. Successive draws with the same value skip this work.
    if (pass_.vertex_dirty || first_instance != pass_.vertex_first_instance) {
      apply_vertex_buffers(first_instance);
      pass_.vertex_dirty = false;
      pass_.vertex_first_instance = first_instance;
    }
    if (pass_.stencil_dirty) {
      const auto& state = pass_.pipeline->descriptor().depth_stencil;
      if (state && has_stencil(state->format)) {
        const auto reference = static_cast<GLint>(pass_.stencil_reference);
        glStencilFuncSeparate(GL_FRONT, compare_gl(state->stencil_front.compare), reference,
                              state->stencil_read_mask);
        glStencilFuncSeparate(GL_BACK, compare_gl(state->stencil_back.compare), reference,
                              state->stencil_read_mask);
      }
      // The flag is cleared even when the pipeline has no stencil. Nothing is lost, because the
      // next `SetPipeline` raises it again and the reference is still held in the pass.
      pass_.stencil_dirty = false;
    }
    return {};
  }

  // Gives null for a group index out of range and for a group not set in this pass, which lets
  // `apply_bindings` report both like a missing entry.
  const BindGroupEntry* group_entry(std::uint32_t group, std::uint32_t binding) const {
    if (group >= pass_.groups.size() || pass_.groups[group] == nullptr) return nullptr;
    return pass_.groups[group]->bind_group->entry(binding);
  }

  // Call this only after `group_entry` has found the binding, because the group pointer is used
  // unchecked. Offsets are matched by position: with dynamic bindings 1 and 3 and offsets 256 and
  // 512, binding 3 gets 512 and a binding that is not dynamic gets 0.
  std::uint64_t dynamic_offset(std::uint32_t group, std::uint32_t binding) const {
    const auto& set = *pass_.groups[group];
    const auto bindings = set.bind_group->layout()->dynamic_bindings();
    for (std::size_t i = 0; i < bindings.size(); ++i) {
      if (bindings[i] == binding) return set.dynamic_offsets[i];
    }
    return 0;
  }

  // Walks the slots the pipeline expects rather than the entries in the groups, so unused entries
  // are ignored and an expected resource that is absent or of the wrong kind becomes an error.
  Result<void> apply_bindings() {
    for (const auto& slot : pass_.pipeline->uniforms()) {
      const auto* entry = group_entry(slot.group, slot.binding);
      const auto* binding = entry ? std::get_if<BufferBinding>(&entry->resource) : nullptr;
      if (binding == nullptr) {
        return gpu_error(fmt::format("pipeline '{}': no uniform buffer at group {}, binding {}",
                                     pass_.pipeline->label(), slot.group, slot.binding));
      }
      const std::uint64_t offset = binding->offset + dynamic_offset(slot.group, slot.binding);
      // With no explicit size the range runs from the binding's own offset to the end of the
      // buffer, not counting the dynamic offset. For a 1024-byte buffer, offset 256, dynamic
      // offset 512 and size 256, the check below sees 768 + 256 = 1024 and passes.
      const std::uint64_t size = binding->size.value_or(binding->buffer->size() - binding->offset);
      if (offset + size > binding->buffer->size()) {
        return gpu_error(fmt::format("uniform buffer '{}' bound past its end", binding->buffer->label()));
      }
      glBindBufferRange(GL_UNIFORM_BUFFER, slot.unit, static_cast<const GlBuffer&>(*binding->buffer).name(),
                        static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size));
    }
    for (const auto& slot : pass_.pipeline->textures()) {
      const auto* entry = group_entry(slot.group, slot.texture_binding);
      const auto* view = entry ? std::get_if<std::shared_ptr<TextureView>>(&entry->resource) : nullptr;
      if (view == nullptr) {
        return gpu_error(fmt::format("pipeline '{}': no texture at group {}, binding {}", pass_.pipeline->label(),
                                     slot.group, slot.texture_binding));
      }
      auto& texture = static_cast<GlTexture&>(*(*view)->texture());
      // The unit must be made active first, since binding a texture acts on the active unit.
      glActiveTexture(GL_TEXTURE0 + slot.unit);
      glBindTexture(texture.target(), texture.name());
      texture.use_levels((*view)->base_mip_level(), (*view)->mip_level_count());
      // Sampler 0 means no sampler object. Binding it for slots without a sampler removes one left
      // on the unit by an earlier pipeline, and the texture's own parameters then apply.
      GLuint sampler = 0;
      if (slot.sampler_binding) {
        const auto* sampler_entry = group_entry(slot.group, *slot.sampler_binding);
        const auto* bound = sampler_entry ? std::get_if<std::shared_ptr<Sampler>>(&sampler_entry->resource) : nullptr;
        if (bound == nullptr) {
          return gpu_error(fmt::format("pipeline '{}': no sampler at group {}, binding {}", pass_.pipeline->label(),
                                       slot.group, *slot.sampler_binding));
        }
        sampler = static_cast<const GlSampler&>(**bound).name();
      }
      glBindSampler(slot.unit, sampler);
    }
    return {};
  }

  // Writes the attribute layout into the bound vertex array object, so the pipeline's array must
  // be current. Every slot in the pipeline's layout needs a buffer set in the pass.
  void apply_vertex_buffers(std::uint32_t first_instance) {
    const auto& layouts = pass_.pipeline->descriptor().vertex.buffers;
    for (std::size_t slot = 0; slot < layouts.size(); ++slot) {
      const auto& layout = layouts[slot];
      const auto* bound = pass_.vertex_buffers[slot];
      // Each attribute pointer call records the buffer bound here at that moment, so the binding
      // has to come before the attribute loop.
      glBindBuffer(GL_ARRAY_BUFFER, static_cast<const GlBuffer&>(*bound->buffer).name());
      const bool per_instance = layout.step_mode == VertexStepMode::instance;
      for (const auto& attribute : layout.attributes) {
        const auto format = vertex_format(attribute.format);
        // GL 3.3 draws have no base instance: instance-rate data starts first_instance elements in.
        std::uint64_t offset = bound->offset + attribute.offset;
        // With a stride of 16 and a first instance of 3, reading starts 48 bytes further in. The
        // multiplication is done in 64 bits so that large products do not wrap.
        if (per_instance) offset += std::uint64_t{first_instance} * layout.array_stride;
        const auto stride = static_cast<GLsizei>(layout.array_stride);
        // While a buffer is bound, GL reads this pointer argument as a byte offset into it, not as
        // a memory address.
        const auto* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
        const GLuint location = attribute.shader_location;
        glEnableVertexAttribArray(location);
        if (format.integer) {
          // The integer call has no normalized argument, since the values reach the shader
          // unconverted.
          glVertexAttribIPointer(location, format.components, format.type, stride, pointer);
        } else {
          glVertexAttribPointer(location, format.components, format.type, format.normalized, stride, pointer);
        }
        // A stride of 0 repeats one element for every vertex; GL reads 0 as tightly packed, so the
        // element is held through a divisor no instance count reaches.
        const GLuint divisor = layout.array_stride == 0 ? 0x7fffffffu : (per_instance ? 1u : 0u);
        glVertexAttribDivisor(location, divisor);
      }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                 pass_.index ? static_cast<const GlBuffer&>(*pass_.index->buffer).name() : 0);
  }

  Result<void> step(const command::Draw& draw) {
    // An empty draw returns before any state is applied, so the dirty flags stay set for the next
    // real draw.
    if (draw.vertex_count == 0 || draw.instance_count == 0) return {};
    if (auto prepared = prepare_draw(draw.first_instance); !prepared) return prepared;
    glDrawArraysInstanced(topology(pass_.pipeline->descriptor().primitive.topology),
                          static_cast<GLint>(draw.first_vertex), static_cast<GLsizei>(draw.vertex_count),
                          static_cast<GLsizei>(draw.instance_count));
    return {};
  }

  // Needs an index buffer set in the pass as well as a pipeline. GL adds the base vertex to each
  // index after fetching it.
  Result<void> step(const command::DrawIndexed& draw) {
    if (draw.index_count == 0 || draw.instance_count == 0) return {};
    if (auto prepared = prepare_draw(draw.first_instance); !prepared) return prepared;
    const bool short_indices = pass_.index->format == IndexFormat::uint16;
    // The first index is turned into bytes: with a buffer offset of 64 and a first index of 6,
    // 16-bit indices start at byte 76 and 32-bit ones at byte 88.
    const std::uint64_t offset = pass_.index->offset + std::uint64_t{draw.first_index} * (short_indices ? 2 : 4);
    glDrawElementsInstancedBaseVertex(topology(pass_.pipeline->descriptor().primitive.topology),
                                      static_cast<GLsizei>(draw.index_count),
                                      short_indices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)),
                                      static_cast<GLsizei>(draw.instance_count), draw.base_vertex);
    return {};
  }

  Result<void> step(const command::CopyBufferToBuffer& copy) {
    // The copy targets exist for such transfers, so the array and element array bindings are not
    // disturbed.
    glBindBuffer(GL_COPY_READ_BUFFER, static_cast<const GlBuffer&>(*copy.source).name());
    glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<const GlBuffer&>(*copy.destination).name());
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(copy.source_offset),
                        static_cast<GLintptr>(copy.destination_offset), static_cast<GLsizeiptr>(copy.size));
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return {};
  }

  Result<void> step(const command::CopyBufferToTexture& copy) {
    const auto& texture = static_cast<const GlTexture&>(*copy.destination.texture);
    const auto block = *texel_block_size(texture.format());
    const auto gl_format = format_gl(texture.format());
    // Without a given row pitch the rows are taken as tightly packed.
    const std::uint32_t pitch = copy.source.layout.bytes_per_row.value_or(block * copy.size.width);
    // With a buffer bound here, the upload calls read from that buffer and treat their pointer
    // argument as a byte offset.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<const GlBuffer&>(*copy.source.buffer).name());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(texture.target(), texture.name());
    // Alignment 1 stops GL from padding rows. At the default of 4, rows of five one-byte texels
    // would be read eight bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in texels, not bytes: a pitch of 256 with 4-byte texels gives 64.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / block));
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(copy.source.layout.rows_per_image.value_or(copy.size.height)));
    const auto* offset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(copy.source.layout.offset));
    const auto& origin = copy.destination.origin;
    if (texture.target() == GL_TEXTURE_2D_ARRAY) {
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(copy.destination.mip_level), static_cast<GLint>(origin.x),
                      static_cast<GLint>(origin.y), static_cast<GLint>(origin.z), static_cast<GLsizei>(copy.size.width),
                      static_cast<GLsizei>(copy.size.height), static_cast<GLsizei>(copy.size.depth_or_array_layers),
                      gl_format.pixel_format, gl_format.pixel_type, offset);
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(copy.destination.mip_level), static_cast<GLint>(origin.x),
                      static_cast<GLint>(origin.y), static_cast<GLsizei>(copy.size.width),
                      static_cast<GLsizei>(copy.size.height), gl_format.pixel_format, gl_format.pixel_type, offset);
    }
    // Pixel store settings are context-wide, so they go back to the GL defaults to keep this
    // copy's layout out of later uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(texture.target(), 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return {};
  }

  // Reads through a framebuffer one layer at a time, since `glReadPixels` sees only a single
  // image. The bound pack buffer makes it write into the buffer at a byte offset.
  Result<void> step(const command::CopyTextureToBuffer& copy) {
    const auto& texture = *copy.source.texture;
    const auto block = *texel_block_size(texture.format());
    const auto gl_format = format_gl(texture.format());
    const std::uint32_t pitch = copy.destination.layout.bytes_per_row.value_or(block * copy.size.width);
    const std::uint32_t rows = copy.destination.layout.rows_per_image.value_or(copy.size.height);
    // Raw texel values: no sRGB decoding on the way out.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<const GlBuffer&>(*copy.destination.buffer).name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / block));
    for (std::uint32_t layer = 0; layer < copy.size.depth_or_array_layers; ++layer) {
      GlShared::AttachmentKey key;
      key.colors.push_back(attachment_of(copy.source, copy.source.origin.z + layer));
      auto framebuffer = shared_.framebuffer(key);
      if (!framebuffer) return std::unexpected(framebuffer.error());
      glBindFramebuffer(GL_READ_FRAMEBUFFER, *framebuffer);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      // Layers are `pitch * rows` bytes apart: with a pitch of 256 and 64 rows, layer 2 starts
      // 32768 bytes after the layout offset.
      const std::uint64_t offset = copy.destination.layout.offset + std::uint64_t{pitch} * rows * layer;
      glReadPixels(static_cast<GLint>(copy.source.origin.x), static_cast<GLint>(copy.source.origin.y),
                   static_cast<GLsizei>(copy.size.width), static_cast<GLsizei>(copy.size.height),
                   gl_format.pixel_format, gl_format.pixel_type,
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(offset)));
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return {};
  }

  // Copies by blitting each layer between two framebuffers. Both rectangles have the same size, so
  // nearest filtering moves texels one to one.
  Result<void> step(const command::CopyTextureToTexture& copy) {
    // sRGB conversion is turned off so the blit does not re-encode values, and the scissor test so
    // it does not clip them. The next pass enables both again.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    for (std::uint32_t layer = 0; layer < copy.size.depth_or_array_layers; ++layer) {
      GlShared::AttachmentKey source_key;
      source_key.colors.push_back(attachment_of(copy.source, copy.source.origin.z + layer));
      auto source = shared_.framebuffer(source_key);
      if (!source) return std::unexpected(source.error());
      GlShared::AttachmentKey destination_key;
      destination_key.colors.push_back(attachment_of(copy.destination, copy.destination.origin.z + layer));
      auto destination = shared_.framebuffer(destination_key);
      if (!destination) return std::unexpected(destination.error());
      glBindFramebuffer(GL_READ_FRAMEBUFFER, *source);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *destination);
      const auto sx = static_cast<GLint>(copy.source.origin.x);
      const auto sy = static_cast<GLint>(copy.source.origin.y);
      const auto dx = static_cast<GLint>(copy.destination.origin.x);
      const auto dy = static_cast<GLint>(copy.destination.origin.y);
      const auto w = static_cast<GLint>(copy.size.width);
      const auto h = static_cast<GLint>(copy.size.height);
      glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    return {};
  }

  // State of the render pass in progress. The pointers refer to commands in the buffer being run
  // and own nothing, so they are valid only while that buffer is alive and unchanged.
  struct Pass {
    const command::BeginRenderPass* begin = nullptr;
    GLuint framebuffer = 0;
    const GlRenderPipeline* pipeline = nullptr;
    std::array<const command::SetBindGroup*, 4> groups{};
    std::array<const command::SetVertexBuffer*, 16> vertex_buffers{};
    const command::SetIndexBuffer* index = nullptr;
    std::uint32_t stencil_reference = 0;
    // First instance that the current attribute offsets were built for; `prepare_draw` compares
    // each draw with it.
    std::uint32_t vertex_first_instance = 0;
    bool vertex_dirty = true;
    bool bindings_dirty = true;
    bool stencil_dirty = true;
  };

  GlShared& shared_;
  Pass pass_;
};

}  // namespace

// Afterwards the framebuffer bindings and the sRGB switch are as the caller had them, while the
// program and vertex array are unbound. Other state, such as viewport, blending and scissor, stays
// as the commands left it.
Result<void> execute(GlShared& shared, const CommandBuffer& commands) {
  GLint draw_framebuffer = 0;
  GLint read_framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
  const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
  // Errors raised before this point are discarded, so the check at the end reports only what this
  // command buffer caused.
  while (glGetError() != GL_NO_ERROR) {
  }

  Executor executor(shared);
  auto result = executor.run(commands);

  // Unbinding the vertex array keeps later attribute or index buffer calls from changing the last
  // pipeline's array.
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer));
  if (srgb) {
    glEnable(GL_FRAMEBUFFER_SRGB);
  } else {
    glDisable(GL_FRAMEBUFFER_SRGB);
  }
  // The cleanup above runs on failure too. An error from the executor takes precedence over GL
  // errors, which then stay queued until the next call discards them.
  if (!result) return result;
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    // GL can hold several error flags at once. The first is reported and the rest are drained; an
    // invalid operation, for example, is printed as 0x0502.
    while (glGetError() != GL_NO_ERROR) {
    }
    return gpu_error(fmt::format("command buffer '{}': GL error 0x{:04x}", commands.label(), error));
  }
  return {};
}

}  // namespace quillmere::gpu::gl
