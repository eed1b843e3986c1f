#pragma once

// The renderer of animation elements. Its set-up makes the camera objects, the instance buffer and the
// signed-distance pipeline every baked animation draws with. Each prepare takes in the documents the loads
// fetched (read, converted, sized and baked once per file), advances the playback clock of every visible
// element while the window is focused and the tab visible, and builds the per-file instance lists; the
// draw uploads those lists when they changed and draws one instanced quad run per file.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "loader/animation_loader.hpp"
#include "document/model/layers.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "render/animation_gpu_records.hpp"
#include "render/animation_pipeline.hpp"
#include "render/instance_slot_table.hpp"

namespace quillmere::plugins::animation {

struct PlaybackState {
  core::Entity entity;
  std::string file_path;
  float frame = 0.0f;        // document frame numbers
  float speed = 1.0f;
  float frame_rate = 1.0f;   // steps per second, at least 1
  float accumulated = 0.0f;  // seconds since the last step
  bool playing = false;
  bool looping = false;
  // The prepares that last visited the element and last found it naming a file; bookkeeping only.
  std::uint64_t visited_in = 0;
  std::uint64_t seen_in = 0;
};

struct AnimationBatch {
  std::string file_path;
  std::uint32_t first_instance = 0;
  std::uint32_t instance_count = 0;
};

// One instanced draw of a draw-list item: consecutive instances of one batch.
struct AnimationRun {
  std::uint64_t batch = 0;
  std::uint32_t first_instance = 0;
  std::uint32_t instance_count = 0;

  friend bool operator==(const AnimationRun&, const AnimationRun&) = default;
};

// The ordered runs of one draw-list item, valid while the item holds the same members in the same order and
// the instance slots are the ones they were found in.
struct ItemRuns {
  std::vector<std::uint64_t> members;  // the members' entities, in their 64-bit form
  std::vector<AnimationRun> runs;
  std::uint64_t slots_generation = 0;
  std::uint64_t used_in = 0;  // the prepare that last drew it
};

// After a prepare in which this many elements played, each one steps at most `capped_frame_rate` a second.
inline constexpr std::uint32_t frame_rate_cap_threshold = 17;
inline constexpr float capped_frame_rate = 30.0f;
// A failed load is not asked for again within this time.
inline constexpr double failed_load_retry_ms = 60'000.0;

class AnimationElementRenderer : public renderer::ElementRenderer {
 public:
  AnimationElementRenderer();
  explicit AnimationElementRenderer(std::unique_ptr<AnimationLoads> loads,
                                    const utils::Clock& clock = utils::system_clock());
  ~AnimationElementRenderer() override;

  std::string_view name() const override { return "animation"; }
  std::span<const core::TypeId> watched_components() const override;

  // Replaces the camera objects and the pipeline state. A step that fails is logged once; the pipeline state
  // then stays absent and nothing is drawn.
  void init(const renderer::GpuState& gpu) override;
  // Runs the loads that are ready, so that what finished lands in the lists before the next prepare.
  void begin_frame() override;
  // "tabVisible" and "windowFocused", each only when it holds a JSON boolean.
  void configure(const nlohmann::json& settings) override;
  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {prepared_instances_, element_count_}; }
  bool keep_animating() const override { return playing_count_ != 0 || has_pending_loads(); }
  std::vector<core::Entity> live_entities() const override { return playing_entities_; }
  std::optional<double> redraw_delay_ms() const override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& pass) override;

  bool has_pending_loads() const;

  const std::optional<AnimationPipelineState>& pipeline_state() const { return pipeline_state_; }
  const std::shared_ptr<gpu::BindGroupLayout>& camera_layout() const { return camera_layout_; }
  const std::shared_ptr<gpu::Buffer>& camera_buffer() const { return camera_buffer_; }
  const std::shared_ptr<gpu::BindGroup>& camera_bind_group() const { return camera_bind_group_; }
  gpu::TextureFormat color_format() const { return color_format_; }
  std::uint32_t sample_count() const { return sample_count_; }

  AnimationLoads& loads() { return *loads_; }
  const std::map<std::string, lottie::ParsedAnimation, std::less<>>& documents() const { return documents_; }
  const std::map<std::string, LoadedAnimation, std::less<>>& loaded_animations() const { return loaded_; }
  std::map<std::string, LoadedAnimation, std::less<>>& loaded_animations_mut() { return loaded_; }
  const auto& pending_loads() const { return pending_loads_; }
  const std::unordered_map<core::Entity, PlaybackState>& playback_states() const { return playback_states_; }
  const std::map<std::string, std::vector<SdfAnimationInstance>, std::less<>>& instances_by_file() const {
    return instances_by_file_;
  }
  const std::map<std::string, std::vector<core::Entity>, std::less<>>& entities_by_file() const {
    return entities_by_file_;
  }
  const std::vector<SdfAnimationInstance>& instances() const { return instances_; }
  const std::vector<AnimationBatch>& batches() const { return batches_; }
  const InstanceSlotTable& instance_slots() const { return instance_slots_; }
  const std::unordered_map<std::uint64_t, ItemRuns>& item_runs() const { return item_runs_; }
  std::uint64_t slots_generation() const { return slots_generation_; }
  bool instances_changed() const { return instances_changed_; }
  bool tab_visible() const { return tab_visible_; }
  bool window_focused() const { return window_focused_; }
  std::uint32_t playing_count() const { return playing_count_; }
  bool load_failed(std::string_view file_path) const;

 private:
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const noexcept { return std::hash<std::string_view>{}(path); }
  };
  struct Candidate {
    core::Entity entity;
    float x = 0.0f, y = 0.0f, frame = 0.0f, width = 0.0f, height = 0.0f, rotation = 0.0f;
  };

  gpu::Result<void> set_up(const renderer::GpuState& gpu);
  // Rebuilds the pipeline and the own camera bind group for the board's shared camera layout, so that the
  // shared camera bind group can be bound with the pipeline: a group of another layout fails the draw and,
  // with it, the whole board pass. A failure is logged once and keeps what was there.
  void adopt_camera_layout(const renderer::GpuState& gpu, const std::shared_ptr<gpu::BindGroupLayout>& layout);
  void take_in_fetched(const renderer::GpuState& gpu);
  void take_in_failures(double now);
  void start_loads(double now);
  void build_instance_lists();
  bool rebuild_instances(gpu::Device& device, gpu::Queue& queue);
  void order_draw_list();
  const std::vector<AnimationRun>& runs_of(const renderer::DrawGroup& group);

  std::unique_ptr<AnimationLoads> loads_;
  const utils::Clock* clock_;

  std::optional<double> next_frame_delay_ms_;
  std::vector<core::Entity> playing_entities_;

  std::vector<SdfAnimationInstance> instances_;
  std::vector<AnimationBatch> batches_;
  InstanceSlotTable instance_slots_;
  std::vector<InstanceSlot> draw_list_;
  std::vector<std::uint64_t> drawn_marks_;
  // Keyed by the first member's entity (an entity is in one item of a frame); an entry that no draw of the
  // last two prepares used is dropped by the next prepare.
  std::unordered_map<std::uint64_t, ItemRuns> item_runs_;
  // Counts every change of `instance_slots_`, so that runs found before it are not used after.
  std::uint64_t slots_generation_ = 1;
  // Per batch, its owner count (or `no_owner_list`) and then its owners' entities in their 64-bit form: what
  // the slots were made from, and the same for the rebuild under way.
  static constexpr std::uint64_t no_owner_list = ~std::uint64_t{0};
  std::vector<std::uint64_t> slotted_owners_;
  std::vector<std::uint64_t> slot_owners_;

  std::optional<AnimationPipelineState> pipeline_state_;
  std::map<std::string, lottie::ParsedAnimation, std::less<>> documents_;
  std::map<std::string, LoadedAnimation, std::less<>> loaded_;
  std::unordered_set<std::string, PathHash, std::equal_to<>> pending_loads_;
  // Paths whose load failed, with when; asked for again only after failed_load_retry_ms.
  std::unordered_map<std::string, double> failed_loads_;
  // Paths whose text could not be read once: their cache file is gone and they were fetched anew.
  std::unordered_set<std::string> refetched_after_read_failure_;
  // Paths that make no request at all, logged once.
  std::unordered_set<std::string> refused_paths_;
  std::unordered_map<core::Entity, PlaybackState> playback_states_;
  std::map<std::string, std::vector<SdfAnimationInstance>, std::less<>> instances_by_file_;
  std::map<std::string, std::vector<core::Entity>, std::less<>> entities_by_file_;

  // Kept between prepares so that a steady frame allocates nothing.
  std::map<std::string, std::vector<Candidate>, std::less<>> candidates_;
  std::unordered_set<std::string, PathHash, std::equal_to<>> paths_in_use_;
  std::vector<core::Entity> extra_entities_;
  std::uint64_t prepare_epoch_ = 0;

  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  gpu::TextureFormat color_format_ = gpu::TextureFormat::rgba8unorm;
  std::uint32_t sample_count_ = 1;
  bool set_up_failure_logged_ = false;
  bool adopt_failure_logged_ = false;

  double last_prepare_ms_ = 0.0;
  std::uint64_t instance_hash_ = 0;
  std::uint32_t element_count_ = 0;
  std::uint32_t prepared_instances_ = 0;
  std::uint32_t playing_count_ = 0;
  bool instances_changed_ = true;
  bool tab_visible_ = true;
  bool window_focused_ = true;
};

}  // namespace quillmere::plugins::animation
