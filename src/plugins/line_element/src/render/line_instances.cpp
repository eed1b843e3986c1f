/*
 * Describes to the pipelines how the instance structs lie in their vertex buffers. Each public
 * function hands a stride and a list of format, byte offset and shader location to one helper,
 * which marks the buffer as stepped per instance. The locations must agree with the
 * layout(location = n) inputs in line_shaders.cpp, while the offsets follow the structs through
 * offsetof. No buffer holds corner positions; the vertex programs derive those from the vertex
 * index.
 */
#include "quillmere/plugins/line_element/render/line_instances.hpp"

namespace quillmere::plugins::line_element {
namespace {

gpu::VertexBufferLayout per_instance(std::uint64_t stride, std::vector<gpu::VertexAttribute> attributes) {
  gpu::VertexBufferLayout layout;
  layout.array_stride = stride;
  // Stepping per instance lets the six vertices of a quad, and all sub-segments of a curve, read
  // the same values.
  layout.step_mode = gpu::VertexStepMode::instance;
  layout.attributes = std::move(attributes);
  return layout;
}

}  // namespace

// Locations 0 to 15 are all taken, and 16 is the number of attributes OpenGL guarantees. A further
// value has to share an existing vector, as caps_stroke and gap_data do.
gpu::VertexBufferLayout line_instance_layout() {
  using F = gpu::VertexFormat;
  return per_instance(line_instance_stride, {
                                                {F::float32x2, offsetof(LineInstance, p0), 0},
                                                {F::float32x2, offsetof(LineInstance, p1), 1},
                                                {F::float32x2, offsetof(LineInstance, p2), 2},
                                                {F::float32x2, offsetof(LineInstance, p3), 3},
                                                {F::float32x4, offsetof(LineInstance, color), 4},
                                                {F::float32, offsetof(LineInstance, thickness), 5},
                                                {F::float32, offsetof(LineInstance, segment_count), 6},
                                                {F::float32, offsetof(LineInstance, arrow_mode), 7},
                                                {F::float32, offsetof(LineInstance, arrow_style), 8},
                                                {F::float32, offsetof(LineInstance, line_pattern), 9},
                                                {F::float32, offsetof(LineInstance, pattern_offset), 10},
                                                {F::float32, offsetof(LineInstance, pattern_spacing), 11},
                                                {F::float32x2, offsetof(LineInstance, arrow_dir_start), 12},
                                                {F::float32x2, offsetof(LineInstance, arrow_dir_end), 13},
                                                {F::float32x2, offsetof(LineInstance, caps_stroke), 14},
                                                {F::float32x4, offsetof(LineInstance, gap_data), 15},
                                            });
}

// The order here is that of the inputs in arrow_vertex_body. A format must also match its field's
// size: float32x4 reads 16 bytes from the offset of color.
gpu::VertexBufferLayout arrow_instance_layout() {
  using F = gpu::VertexFormat;
  return per_instance(arrow_instance_stride, {
                                                 {F::float32x2, offsetof(ArrowInstance, tip), 0},
                                                 {F::float32x2, offsetof(ArrowInstance, direction), 1},
                                                 {F::float32x4, offsetof(ArrowInstance, color), 2},
                                                 {F::float32, offsetof(ArrowInstance, thickness), 3},
                                                 {F::float32, offsetof(ArrowInstance, style), 4},
                                             });
}

// draw_overlay divides the buffer size by the same handle_instance_stride to find how many handles
// fit, so the stride and the struct must change together.
gpu::VertexBufferLayout handle_instance_layout() {
  using F = gpu::VertexFormat;
  return per_instance(handle_instance_stride, {
                                                  {F::float32x2, offsetof(HandleInstance, center), 0},
                                                  {F::float32, offsetof(HandleInstance, radius), 1},
                                                  {F::float32x4, offsetof(HandleInstance, fill_color), 2},
                                                  {F::float32x4, offsetof(HandleInstance, border_color), 3},
                                                  {F::float32, offsetof(HandleInstance, border_width), 4},
                                              });
}

}  // namespace quillmere::plugins::line_element
