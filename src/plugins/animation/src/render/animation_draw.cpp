// The renderer's draw: the contiguous instance list uploaded when prepare changed it, then one instanced
// quad run per stretch of consecutive instances of one document. An item drawn again with the same members
// and slots reuses the runs found for it before, so a steady frame neither looks its members up nor sorts.

#include <algorithm>
#include <bit>
#include <cstddef>

#include "render/animation_renderer.hpp"

namespace quillmere::plugins::animation {

bool AnimationElementRenderer::rebuild_instances(gpu::Device& device, gpu::Queue& queue) {
  // The contiguous list, and the owners of its instances as they would be given slots. While elements only
  // play (their frames and placements change, not which file they show or in what order), the batches and
  // owners stay as they were: the slots, and with them every item's runs, are kept.
  instances_.clear();
  slot_owners_.clear();
  bool same_batches = true;
  std::size_t batch = 0;
  for (const auto& [path, list] : instances_by_file_) {
    if (list.empty() || !loaded_.contains(path)) continue;
    const auto start = static_cast<std::uint32_t>(instances_.size());
    const auto count = static_cast<std::uint32_t>(list.size());
    instances_.insert(instances_.end(), list.begin(), list.end());
    same_batches = same_batches && batch < batches_.size() && batches_[batch].first_instance == start &&
                   batches_[batch].instance_count == count && batches_[batch].file_path == path;
    ++batch;
    const auto owners = entities_by_file_.find(path);
    if (owners == entities_by_file_.end()) {
      slot_owners_.push_back(no_owner_list);
      continue;
    }
    slot_owners_.push_back(owners->second.size());
    for (const core::Entity entity : owners->second) slot_owners_.push_back(entity.to_bits());
  }
  if (!same_batches || batch != batches_.size() || slot_owners_ != slotted_owners_) {
    batches_.clear();
    instance_slots_.clear(instances_.size());
    ++slots_generation_;
    for (const auto& [path, list] : instances_by_file_) {
      if (list.empty() || !loaded_.contains(path)) continue;
      std::uint32_t start = 0;
      if (!batches_.empty()) start = batches_.back().first_instance + batches_.back().instance_count;
      if (const auto owners = entities_by_file_.find(path); owners != entities_by_file_.end()) {
        for (std::size_t k = 0; k < owners->second.size(); ++k) {
          instance_slots_.insert_or_assign(owners->second[k],
                                           InstanceSlot{batches_.size(), start + static_cast<std::uint32_t>(k)});
        }
      }
      batches_.push_back(AnimationBatch{path, start, static_cast<std::uint32_t>(list.size())});
    }
    slotted_owners_.swap(slot_owners_);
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

const std::vector<AnimationRun>& AnimationElementRenderer::runs_of(const renderer::DrawGroup& group) {
  const std::uint64_t key = group.items.front().entity.to_bits();
  auto [found, added] = item_runs_.try_emplace(key);
  ItemRuns& entry = found->second;
  entry.used_in = prepare_epoch_;
  if (!added && entry.slots_generation == slots_generation_ && entry.members.size() == group.items.size()) {
    // One 64-bit comparison per member: the check reads the whole item, so it is what a steady draw costs.
    bool same = true;
    const std::uint64_t* member = entry.members.data();
    for (const renderer::DrawItem& item : group.items) same &= *member++ == item.entity.to_bits();
    if (same) return entry.runs;
  }

  draw_list_.clear();
  if (!instance_slots_.empty()) {
    for (const renderer::DrawItem& member : group.items) {
      if (const InstanceSlot* slot = instance_slots_.find(member.entity)) draw_list_.push_back(*slot);
    }
  }
  order_draw_list();
  entry.runs.clear();
  for (std::size_t first = 0; first < draw_list_.size();) {
    const InstanceSlot start = draw_list_[first];
    std::size_t end = first + 1;
    while (end < draw_list_.size() && draw_list_[end].batch == start.batch &&
           draw_list_[end].instance == start.instance + (end - first)) {
      ++end;
    }
    entry.runs.push_back(AnimationRun{start.batch, start.instance, static_cast<std::uint32_t>(end - first)});
    first = end;
  }
  entry.members.clear();
  for (const renderer::DrawItem& member : group.items) entry.members.push_back(member.entity.to_bits());
  entry.slots_generation = slots_generation_;
  return entry.runs;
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
    slotted_owners_.clear();
    ++slots_generation_;
    return;
  }
  if (instances_.empty() || !pass.pass || group.items.empty()) return;

  const AnimationPipelineState& state = *pipeline_state_;
  for (const AnimationRun& run : runs_of(group)) {
    if (loaded_.empty()) continue;
    const auto loaded = loaded_.find(batches_[run.batch].file_path);
    if (loaded == loaded_.end()) continue;
    if (loaded->second.frame_count != 0) {
      pass.pass->set_pipeline(state.pipeline);
      pass.pass->set_bind_group(0, camera);
      pass.pass->set_bind_group(1, loaded->second.bind_group);
      pass.pass->set_vertex_buffer(0, state.instance_buffer);
      pass.pass->draw(6, run.instance_count, 0, run.first_instance);
    }
    if (pass.draw_counter) ++*pass.draw_counter;
  }
}

}  // namespace quillmere::plugins::animation
