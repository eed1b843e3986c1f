#pragma once

// The null back end: every object is a record, nothing is allocated on a GPU and nothing is drawn. Each
// call is written to a log as one line, so renderer logic can be tested without a context:
//   "create_buffer shared_camera_buffer size=160 usage=copy_dst|uniform"
//   "write_buffer shared_camera_buffer offset=0 size=160"
//   "submit texture_frame_encoder", then one line per recorded command ("begin_render_pass clear_pass",
//   "set_pipeline grid_pipeline", "set_bind_group 0 shared_camera_bind_group", "draw 3 1 0 0",
//   "end_render_pass", ...).
// Queue writes also keep their bytes, which tests may inspect. Descriptors are checked as the gl back end
// checks them, so a descriptor the null back end accepts is one the gl back end accepts too (shader
// sources aside: they are not compiled).

#include <memory>
#include <string>
#include <vector>

#include "quillmere/gpu/device.hpp"

namespace quillmere::gpu::null {

struct NullDeviceOptions {
  BackendCode backend_code = BackendCode::webgl2;
  bool storage_buffers = false;
  // The limits the device reports; WebGPU's defaults, so that renderer tests can shrink them.
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint64_t max_storage_buffer_binding_size = std::uint64_t{128} << 20;
};

struct RecordedWrite {
  std::string label;  // of the buffer or texture written
  std::uint64_t offset = 0;
  Extent3d size;  // textures only
  TextureDataLayout layout;  // textures only
  std::vector<std::byte> data;
};

class NullDevice : public Device {
 public:
  explicit NullDevice(NullDeviceOptions options = {});
  ~NullDevice() override;

  std::shared_ptr<Queue> queue() override;
  BackendCode backend_code() const override { return options_.backend_code; }
  bool supports_storage_buffers() const override { return options_.storage_buffers; }
  std::uint32_t max_texture_dimension_2d() const override { return options_.max_texture_dimension_2d; }
  std::uint64_t max_storage_buffer_binding_size() const override {
    return options_.storage_buffers ? options_.max_storage_buffer_binding_size : 0;
  }

  Result<std::shared_ptr<Buffer>> create_buffer(const BufferDescriptor& descriptor) override;
  Result<std::shared_ptr<Texture>> create_texture(const TextureDescriptor& descriptor) override;
  Result<std::shared_ptr<Sampler>> create_sampler(const SamplerDescriptor& descriptor) override;
  Result<std::shared_ptr<ShaderModule>> create_shader_module(const ShaderModuleDescriptor& descriptor) override;
  Result<std::shared_ptr<RenderPipeline>> create_render_pipeline(const RenderPipelineDescriptor& descriptor) override;
  // Zeros: the null back end holds no contents.
  Result<std::vector<std::byte>> read_buffer(const Buffer& buffer, std::uint64_t offset, std::uint64_t size) override;

  const std::vector<std::string>& calls() const;
  // Lines of the log that start with `prefix` (an operation name such as "draw").
  std::size_t count_calls(std::string_view prefix) const;
  const std::vector<RecordedWrite>& writes() const;
  // The bytes of every buffer and texture write since the device was made; clear() leaves it, so a
  // benchmark that clears the log reads what a frame wrote as the difference of two readings.
  std::uint64_t bytes_written() const;
  void clear();

 protected:
  void on_bind_group_layout_created(const BindGroupLayout& layout) override;
  void on_pipeline_layout_created(const PipelineLayout& layout) override;
  void on_bind_group_created(const BindGroup& group) override;
  void on_command_encoder_created(const std::string& label) override;

 public:
  struct Log;

 private:
  NullDeviceOptions options_;
  std::shared_ptr<Log> log_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace quillmere::gpu::null
