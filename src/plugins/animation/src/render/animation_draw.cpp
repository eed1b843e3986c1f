// The renderer's draw: the contiguous instance list uploaded when prepare changed it, then one instanced
// quad run per stretch of consecutive instances of one document.

#include <algorithm>
#include <bit>
#include <cstddef>

#include "render/animation_renderer.hpp"

namespace quillmere::plugins::animation {

bool AnimationElementRenderer::rebuild_instances(gpu::Device& device, gpu::Queue& queue) {
  instances_.clear();
  batches_.clear();
  std::size_t expected = 0;
  for (const auto& [path, list] : instances_by_file_) expected += list.size();
  instance_slots_.clear(expected);
  for (const auto& [path, list] : instances_by_file_) {
    if (list.empty() || !loaded_.contains(path)) continue;
    const auto start = static_cast<std::uint32_t>(instances_.size());
    instances_.insert(instances_.end(), list.begin(), list.end());
    if (const auto owners = entities_by_file_.find(path); owners != entities_by_file_.end()) {
      for (std::size_t k = 0; k < owners->second.size(); ++k) {
        instance_slots_.insert_or_assign(owners->second[k],
                                         InstanceSlot{batches_.size(), start + static_cast<std::uint32_t>(k)});
      }
    }
    batches_.push_back(AnimationBatch{path, start, static_cast<std::uint32_t>(list.size())});
  }
  const std::uint64_t total = instances_.size();
  if (total > 0) {
    AnimationPipelineState& state = *pipeline_state_;
    if (total > state.instance_capacity) {
      const std::uint64_t capacity = std::max<std::uint64_t>(2 * total, initial_instance_capacity);
      auto buffer = device.create_buffer({"animation-sdf-instance-buffer", capacity * sizeof(SdfAnimationInstance),
                                          gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
      // Writing the new list into the old, smaller buffer would run past its end: nothing is drawn and the
      // upload is tried again on the next frame.
      if (!buffer) return false;
      state.instance_buffer = std::move(*buffer);
      state.instance_capacity = capacity;
    }
    const auto bytes = std::as_bytes(std::span<const SdfAnimationInstance>(instances_));
    if (!queue.write_buffer(*state.instance_buffer, 0, bytes)) return false;
    state.uploaded_instance_count = static_cast<std::uint32_t>(total);
  }
  instances_changed_ = false;
  return true;
}

void AnimationElementRenderer::order_draw_list() {
  if (std::is_sorted(draw_list_.begin(), draw_list_.end())) return;
  // Batches hold consecutive, ascending instance ranges, so the order by (batch, instance) is the order by
  // instance alone, and instance indices are unique below the list's length: a long draw list is ordered by
  // marking its instances in a bit set and reading the marks back, a short one by sorting.
  if (draw_list_.size() < 64 || draw_list_.size() * 16 < instances_.size()) {
    std::sort(draw_list_.begin(), draw_list_.end());
    return;
  }
  drawn_marks_.assign((instances_.size() + 63) / 64, 0);
  for (const InstanceSlot& slot : draw_list_) drawn_marks_[slot.instance / 64] |= std::uint64_t{1} << (slot.instance % 64);
  draw_list_.clear();
  std::uint64_t batch = 0;
  for (std::size_t word = 0; word < drawn_marks_.size(); ++word) {
    for (std::uint64_t bits = drawn_marks_[word]; bits != 0; bits &= bits - 1) {
      const auto instance = static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      while (instance >= batches_[batch].first_instance + batches_[batch].instance_count) ++batch;
      draw_list_.push_back(InstanceSlot{batch, instance});
    }
  }
}

void AnimationElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                                    renderer::DrawContext& pass) {
  if (instances_by_file_.empty()) return;
  // The pass's shared camera group is preferred, but only one made for the layout the pipeline was built
  // with can be bound: prepare adopts the shared layout, and the own group (of that layout too) stands in
  // while it could not.
  const bool shared_fits = pass.camera_bind_group && pass.camera_bind_group->layout() == camera_layout_;
  const std::shared_ptr<gpu::BindGroup>& camera = shared_fits ? pass.camera_bind_group : camera_bind_group_;
  if (!camera || !pipeline_state_) return;
  const renderer::GpuState* gpu = context.gpu();
  if (!gpu || !gpu->device || !gpu->queue) return;
  if (instances_changed_ && !rebuild_instances(*gpu->device, *gpu->queue)) {
    instances_.clear();
    batches_.clear();
    instance_slots_.clear();
    return;
  }
  if (instances_.empty() || !pass.pass) return;

  draw_list_.clear();
  if (!instance_slots_.empty()) {
    for (const renderer::DrawItem& member : group.items) {
      if (const InstanceSlot* slot = instance_slots_.find(member.entity)) draw_list_.push_back(*slot);
    }
  }
  order_draw_list();

  const AnimationPipelineState& state = *pipeline_state_;
  for (std::size_t first = 0; first < draw_list_.size();) {
    const InstanceSlot start = draw_list_[first];
    std::size_t end = first + 1;
    while (end < draw_list_.size() && draw_list_[end].batch == start.batch &&
           draw_list_[end].instance == start.instance + (end - first)) {
      ++end;
    }
    const auto count = static_cast<std::uint32_t>(end - first);
    first = end;
    if (loaded_.empty()) continue;
    const auto loaded = loaded_.find(batches_[start.batch].file_path);
    if (loaded == loaded_.end()) continue;
    if (loaded->second.frame_count != 0) {
      pass.pass->set_pipeline(state.pipeline);
      pass.pass->set_bind_group(0, camera);
      pass.pass->set_bind_group(1, loaded->second.bind_group);
      pass.pass->set_vertex_buffer(0, state.instance_buffer);
      pass.pass->draw(6, count, 0, start.instance);
    }
    if (pass.draw_counter) ++*pass.draw_counter;
  }
}

}  // namespace quillmere::plugins::animation
