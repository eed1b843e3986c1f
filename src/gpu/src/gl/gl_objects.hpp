#pragma once

// GL objects behind the GPU layer's handles. Only src/gpu/src/gl includes GL headers.

#include <epoxy/gl.h>

#include <map>
#include <optional>
#include <memory>
#include <string_view>
#include <vector>

#include "quillmere/gpu/device.hpp"

namespace quillmere::gpu::gl {

struct FormatGl {
  GLenum internal_format;
  GLenum pixel_format;
  GLenum pixel_type;
};
FormatGl format_gl(TextureFormat format);
GLenum compare_gl(CompareFunction function);
// Drains GL's error queue; the first error, named with the operation, fails the result.
Result<void> take_gl_errors(std::string_view operation);
// Compiles one stage; a failure deletes the shader and reads "<what> does not compile: <log>".
Result<GLuint> compile_stage(GLenum stage, const char* source, std::string_view what);
// Links a vertex and a fragment stage (detached again afterwards); a failure deletes the program and reads
// "<what> does not link: <log>".
Result<GLuint> link_stages(GLuint vertex, GLuint fragment, std::string_view what);

// State shared by a device and everything it made: the framebuffer cache, the depth-texture pool.
class GlShared {
 public:
  ~GlShared();

  struct Attachment {
    GLuint texture = 0;
    GLenum target = 0;  // GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY or GL_TEXTURE_2D_MULTISAMPLE
    GLint level = 0;
    GLint layer = 0;
    auto operator<=>(const Attachment&) const = default;
  };
  struct AttachmentKey {
    std::vector<Attachment> colors;
    std::optional<Attachment> depth;
    GLenum depth_point = 0;  // GL_DEPTH_ATTACHMENT or GL_DEPTH_STENCIL_ATTACHMENT
    auto operator<=>(const AttachmentKey&) const = default;
  };
  // The framebuffer with these attachments, made on first use and kept until one of its textures goes.
  Result<GLuint> framebuffer(const AttachmentKey& key);
  void forget_texture(GLuint texture);

  struct PoolKey {
    TextureFormat format;
    std::uint32_t width, height, samples;
    auto operator<=>(const PoolKey&) const = default;
  };
  // Depth textures of one frame are made again every frame; the pool hands back a released one.
  GLuint take_pooled(const PoolKey& key);
  void give_pooled(const PoolKey& key, GLuint texture);

  GLint max_uniform_buffer_bindings = 36;
  GLint max_texture_units = 16;
  bool anisotropy = false;

 private:
  std::map<AttachmentKey, GLuint> framebuffers_;
  std::multimap<PoolKey, GLuint> pool_;
  static constexpr std::size_t pool_limit = 8;
};

class GlBuffer final : public Buffer {
 public:
  GlBuffer(BufferDescriptor descriptor, GLuint name) : Buffer(std::move(descriptor)), name_(name) {}
  ~GlBuffer() override { glDeleteBuffers(1, &name_); }
  GLuint name() const { return name_; }

 private:
  GLuint name_;
};

class GlTexture final : public Texture {
 public:
  GlTexture(TextureDescriptor descriptor, GLuint name, GLenum target, std::shared_ptr<GlShared> shared, bool pooled);
  ~GlTexture() override;
  GLuint name() const { return name_; }
  GLenum target() const { return target_; }
  // Sampling through a view of fewer levels moves the texture's base and maximum level to the view's.
  void use_levels(std::uint32_t base, std::uint32_t count);

 private:
  GLuint name_;
  GLenum target_;
  std::shared_ptr<GlShared> shared_;
  bool pooled_;
  std::uint32_t base_level_ = 0;
  std::uint32_t level_count_;
};

class GlSampler final : public Sampler {
 public:
  GlSampler(SamplerDescriptor descriptor, GLuint name) : Sampler(std::move(descriptor)), name_(name) {}
  ~GlSampler() override { glDeleteSamplers(1, &name_); }
  GLuint name() const { return name_; }

 private:
  GLuint name_;
};

class GlShaderModule final : public ShaderModule {
 public:
  GlShaderModule(ShaderModuleDescriptor descriptor, std::vector<GLuint> shaders)
      : ShaderModule(std::move(descriptor)), shaders_(std::move(shaders)) {}
  ~GlShaderModule() override;
  // The compiled shader of an entry point (same order as the descriptor's entry points).
  GLuint shader(std::string_view entry_point) const;

 private:
  std::vector<GLuint> shaders_;
};

class GlRenderPipeline final : public RenderPipeline {
 public:
  struct UniformSlot {
    std::uint32_t group, binding;
    GLuint unit;
  };
  struct TextureSlot {
    std::uint32_t group, texture_binding;
    std::optional<std::uint32_t> sampler_binding;
    GLuint unit;
  };
  GlRenderPipeline(RenderPipelineDescriptor descriptor, GLuint program, GLuint vertex_array,
                   std::vector<UniformSlot> uniforms, std::vector<TextureSlot> textures)
      : RenderPipeline(std::move(descriptor)),
        program_(program),
        vertex_array_(vertex_array),
        uniforms_(std::move(uniforms)),
        textures_(std::move(textures)) {}
  ~GlRenderPipeline() override;

  GLuint program() const { return program_; }
  GLuint vertex_array() const { return vertex_array_; }
  const std::vector<UniformSlot>& uniforms() const { return uniforms_; }
  const std::vector<TextureSlot>& textures() const { return textures_; }

 private:
  GLuint program_;
  GLuint vertex_array_;
  std::vector<UniformSlot> uniforms_;
  std::vector<TextureSlot> textures_;
};

// Runs recorded command buffers on the current context.
Result<void> execute(GlShared& shared, const CommandBuffer& commands);

}  // namespace quillmere::gpu::gl
