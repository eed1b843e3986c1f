// The renderer's prepare: intake of fetched documents, the playback clocks, the per-file instance lists and
// the starting of loads.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "document/read/document.hpp"
#include "model/animation_size_cache.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/animation/components.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/net/fetch.hpp"
#include "render/animation_renderer.hpp"
#include "render/frame_bake.hpp"

namespace quillmere::plugins::animation {

namespace {

constexpr std::string_view prepare_log_target = "quillmere_plugin_animation::plugin";
constexpr float first_step_seconds = 0.016f;
// A longer gap between two prepares moves a clip on by this much at most.
constexpr float longest_step_seconds = 0.1f;
// Side of the square that an element without a bounding box gets, before its scale is applied.
constexpr float default_element_side = 200.0f;

// The instance data's fingerprint: only equality between two prepares matters.
struct InstanceHasher {
  std::uint64_t state = 0x6a09e667f3bcc908ULL;

  void word(std::uint64_t value) {
    // Each word goes into the running state, so order counts as well as content. The
    // multiplication carries bits only upwards; the shift brings high ones back down.
    state = (state ^ value) * 0x9E3779B97F4A7C15ULL;
    state ^= state >> 29;
  }
  void text(std::string_view bytes) {
    for (const char c : bytes) word(static_cast<unsigned char>(c));
    // UTF-8 text holds no byte of 255, so this marks the end of the path and keeps it apart from
    // the words that follow.
    word(255);
  }
  // Hashes the bit pattern: 0.0 and -0.0 count as different, an unchanged NaN as the same.
  void number(float value) { word(std::bit_cast<std::uint32_t>(value)); }
};

// Frame counts as unsigned 32-bit: truncated, negative and NaN as 0, saturating above.
std::uint32_t frame_count_of(float range) {
  // The negated test catches NaN too. Both guards must come before the cast, which is undefined
  // for values the target type cannot hold. A range of 59.9 gives 59.
  if (!(range > 0.0f)) return 0;
  if (range >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(range);
}

// One playback step's position kept inside the document's range. A looping clip wraps into [in, out); a
// clip whose range is empty or reversed holds its in point, as does a position that is no number any more.
void keep_in_range(PlaybackState& state, float in_point, float out_point) {
  if (!std::isfinite(state.frame)) {
    state.frame = std::isfinite(in_point) ? in_point : 0.0f;
    return;
  }
  if (state.looping) {
    const float range = out_point - in_point;
    // The wrap below needs a positive, finite length: fmod by zero gives NaN.
    if (!(range > 0.0f) || !std::isfinite(range)) {
      state.frame = in_point;
      return;
    }
    if (state.frame >= out_point || state.frame < in_point) {
      // With a range of [10, 70), frame 75 is 65 past the in point, which leaves 5 and gives 15.
      // Frame 4 leaves -6, since fmod keeps the sign of its first argument; adding 60 makes 54 and
      // gives 64.
      float offset = std::fmod(state.frame - in_point, range);
      if (offset < 0.0f) offset += range;
      state.frame = in_point + offset;
      // Rounding can put the sum exactly on the out point, which is outside the range, so the
      // result is tested once more.
      if (!(state.frame < out_point) || state.frame < in_point) state.frame = in_point;
    }
    return;
  }
  if (state.frame >= out_point) {
    // The out point is exclusive: a clip that ends at 60 rests on frame 59. Clearing the flag here
    // also tells the caller to ask for no further redraw for this step.
    state.frame = out_point - 1.0f;
    state.playing = false;
  }
}

}  // namespace

void AnimationElementRenderer::take_in_fetched(const renderer::GpuState& gpu) {
  std::vector<FetchedAnimation> fetched;
  // The swap empties the shared list in one statement, so the borrow is over before the slow
  // reading and baking starts.
  fetched.swap(*loads_->fetched().borrow_mut());
  for (FetchedAnimation& item : fetched) {
    // The first document taken in for a path stays; a later text for it is ignored.
    if (documents_.contains(item.file_path)) continue;
    auto read = lottie::read_lottie_json(item.json_text);
    if (!read) {
      utils::logger(prepare_log_target)
          .error("Failed to parse animation {}: JSON parse error: {}", item.file_path, read.error().message);
      pending_loads_.erase(item.file_path);
      // A copy that cannot be read is not served again: its cache file goes and the file is fetched anew,
      // once; a second unreadable text counts as a failed load.
      if (auto request = animation_request(item.file_path)) utils::forget_cached_url(utils::resolve_url(*request));
      if (!refetched_after_read_failure_.insert(item.file_path).second) {
        failed_loads_[item.file_path] = static_cast<double>(clock_->now_unix_ms());
      }
      continue;
    }
    lottie::ParsedAnimation document = lottie::parse_lottie_document(*read);
    utils::logger(prepare_log_target)
        .info("Parsed animation: {} ({}x{}, {} layers, frames {}-{})", item.file_path, document.width,
              document.height, document.layers.size(), document.in_point, document.out_point);
    AnimationSizeCache::global().record(item.file_path, CompositionSize{document.width, document.height});
    if (pipeline_state_) {
      const std::int32_t in_frame = integer_frame(document.in_point);
      const std::int32_t out_frame = integer_frame(document.out_point);
      // A reversed range has no frames to bake; it is kept as an equal pair is, unbaked.
      if (out_frame > in_frame) {
        loaded_.insert_or_assign(item.file_path,
                                 bake_animation(document, *pipeline_state_, *gpu.device, *gpu.queue, item.file_path));
      }
    }
    // A readable document clears every mark of an earlier failure. These erasures need the path,
    // so they stand before the line that moves it into the map, and the bake above needs the
    // document for the same reason.
    pending_loads_.erase(item.file_path);
    failed_loads_.erase(item.file_path);
    refetched_after_read_failure_.erase(item.file_path);
    documents_.insert_or_assign(std::move(item.file_path), std::move(document));
  }
}

void AnimationElementRenderer::take_in_failures(double now) {
  std::vector<std::string> failed;
  failed.swap(*loads_->failed().borrow_mut());
  for (std::string& path : failed) {
    // The path leaves the pending set first because the next line moves it away. A path that
    // failed before gets the new time, which starts its wait afresh.
    pending_loads_.erase(path);
    failed_loads_[std::move(path)] = now;
  }
}

void AnimationElementRenderer::start_loads(double now) {
  bool started = false;
  // The set holds each path once, however many elements name it, and includes those of elements
  // outside the view.
  for (const std::string& path : paths_in_use_) {
    if (documents_.contains(path) || pending_loads_.contains(path) || refused_paths_.contains(path)) continue;
    if (const auto failed = failed_loads_.find(path); failed != failed_loads_.end()) {
      // For a load that failed at 100,000 ms, a prepare at 130,000 ms skips the path and one at
      // 160,000 ms asks again.
      if (now - failed->second < failed_load_retry_ms) continue;
      failed_loads_.erase(failed);
    }
    auto request = animation_request(path);
    if (!request) {
      utils::logger(prepare_log_target).error("Failed to load animation {}: not a usable file path", path);
      refused_paths_.insert(path);
      continue;
    }
    // The mark stays until the intake takes in a result or a failure, which keeps later prepares
    // from asking for the file twice.
    pending_loads_.insert(path);
    loads_->load_animation(std::move(*request), path);
    started = true;
  }
  // The tasks send their requests now rather than at the next frame's poll.
  if (started) loads_->poll();
}

// Works in a fixed order: finished loads are taken in, the clock is read, each element is visited,
// then loads are started and instance lists built from what the visits collected. Without a device
// or queue it returns at once, adding no draw items and leaving the earlier state as it was.
void AnimationElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                       renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  adopt_camera_layout(*frame.gpu, frame.camera_bind_group_layout);

  // Intake.
  const double intake_now = static_cast<double>(clock_->now_unix_ms());
  // Failures go first, so that when a path is in both lists a document read afterwards clears the
  // failure.
  take_in_failures(intake_now);
  take_in_fetched(*frame.gpu);

  // Clock.
  const double now = static_cast<double>(clock_->now_unix_ms());
  float dt = first_step_seconds;
  if (last_prepare_ms_ > 0.0) {
    // Prepares at 1000 and 1050 ms give 0.05 s. A clock that was set back gives 0, so it never
    // plays a clip backwards.
    dt = static_cast<float>((now - last_prepare_ms_) / 1000.0);
    dt = std::min(std::max(dt, 0.0f), longest_step_seconds);
  }
  last_prepare_ms_ = now;
  const bool playback_allowed = window_focused_ && tab_visible_;
  const core::Rect view = frame.camera.visible_world_rect();
  // Must be read before the reset below, as it rests on the count of the previous prepare: 17
  // playing elements bring the cap, 16 leave each its own rate.
  const float cap = playing_count_ >= frame_rate_cap_threshold ? capped_frame_rate
                                                               : std::numeric_limits<float>::infinity();

  // Reset.
  element_count_ = 0;
  playing_count_ = 0;
  playing_entities_.clear();
  std::optional<double> next_delay;
  bool advanced = false;
  paths_in_use_.clear();
  for (auto& [path, list] : candidates_) list.clear();
  const std::uint64_t epoch = ++prepare_epoch_;
  // At epoch 10 an entry last used in 7 goes and one used in 8 stays. Adding on the left avoids
  // the wrap that an unsigned epoch minus 2 would have in the first prepare.
  std::erase_if(item_runs_, [epoch](const auto& entry) { return entry.second.used_in + 2 < epoch; });

  // Handles one element and may add or erase its playback state. Without the component the state
  // goes at once; with an empty path it is left unmarked for the sweep below. An element outside
  // the view keeps its state but gets no time, so it goes on from the same frame when it returns.
  const auto visit = [&](core::Entity entity) {
    const auto animation = world.get<Animation>(entity);
    auto found = playback_states_.find(entity);
    if (!animation) {
      if (found != playback_states_.end()) playback_states_.erase(found);
      return;
    }
    if (found != playback_states_.end()) found->second.visited_in = epoch;
    if (animation->file_path.empty()) return;
    if (!paths_in_use_.contains(std::string_view(animation->file_path))) paths_in_use_.insert(animation->file_path);
    ++element_count_;
    if (found != playback_states_.end()) found->second.seen_in = epoch;

    // Placement: a tool's preview first, then the element's own transform.
    core::Vec2 position{0.0f, 0.0f};
    core::Vec2 scale{1.0f, 1.0f};
    float rotation = 0.0f;
    std::optional<core::Transform> preview;
    if (frame.interaction && !frame.interaction->transform_overrides.empty()) {
      preview = frame.interaction->transform_override(entity);
    }
    if (preview) {
      position = preview->position;
      scale = preview->scale;
      rotation = preview->rotation;
    } else if (const auto transform = world.get<core::Transform>(entity)) {
      position = transform->position;
      scale = transform->scale;
      rotation = transform->rotation;
    }
    float base_width = default_element_side;
    float base_height = default_element_side;
    if (const auto bounds = world.get<core::BoundingBox>(entity)) {
      base_width = bounds->max.x - bounds->min.x;
      base_height = bounds->max.y - bounds->min.y;
    }
    const float width = base_width * scale.x;
    const float height = base_height * scale.y;
    const float x = position.x;
    const float y = position.y;
    // The position is the centre of the box: x 100 and width 200 cover 0 to 200. A box that just
    // touches the view's edge still counts as visible.
    if (view.min_x > x + width / 2.0f || x - width / 2.0f > view.max_x || view.min_y > y + height / 2.0f ||
        y - height / 2.0f > view.max_y) {
      return;
    }

    // The component's frame is read only here, when the state is made. From then on the state's
    // own frame counts, while the fields below follow the component at every visit in view.
    if (found == playback_states_.end()) {
      PlaybackState created;
      created.entity = entity;
      created.file_path = animation->file_path;
      created.frame = animation->frame;
      created.speed = animation->speed;
      created.visited_in = epoch;
      created.seen_in = epoch;
      found = playback_states_.emplace(entity, std::move(created)).first;
    }
    PlaybackState& state = found->second;
    state.playing = animation->playing;
    state.looping = animation->looping;
    state.speed = animation->speed;
    state.frame_rate = animation->target_fps > 1.0f ? animation->target_fps : 1.0f;  // NaN gives 1
    if (state.file_path != animation->file_path) state.file_path = animation->file_path;

    // A target of 60 under a cap of 30 gives 30 and an interval of a thirtieth of a second;
    // without a cap the infinity leaves 60.
    float rate = std::min(state.frame_rate, cap);
    if (std::isnan(rate)) rate = state.frame_rate;
    if (!(rate >= 1.0f)) rate = 1.0f;
    const float interval = 1.0f / rate;

    if (playback_allowed && state.playing) {
      ++playing_count_;
      playing_entities_.push_back(entity);
      state.accumulated += dt;
      if (state.accumulated >= interval) {
        if (const auto document = documents_.find(std::string_view(state.file_path)); document != documents_.end()) {
          // Time also gathers while the document is still loading, so the minimum holds the first
          // step to one interval. At 10 steps a second, a document of 30 frames a second and speed
          // 2, a step is 0.1 * 30 * 2 = 6 frames.
          float step = std::min(state.accumulated, interval);
          if (std::isnan(step)) step = state.accumulated;
          step = step * document->second.frame_rate * state.speed;
          state.accumulated = 0.0f;
          state.frame += step;
          advanced = true;
          keep_in_range(state, document->second.in_point, document->second.out_point);
        }
      }
      // Tested again because keep_in_range may just have stopped the clip.
      if (state.playing) {
        // With an interval of 0.05 s and 0.02 s gathered, the next step is due in 30 ms. The
        // shortest delay of all visited elements wins.
        const double delay = static_cast<double>(std::max(interval - state.accumulated, 0.0f)) * 1000.0;
        if (!std::isnan(delay) && (!next_delay || delay < *next_delay)) next_delay = delay;
      }
    }

    auto list = candidates_.find(std::string_view(state.file_path));
    if (list == candidates_.end()) list = candidates_.emplace(state.file_path, std::vector<Candidate>{}).first;
    list->second.push_back(Candidate{entity, x, y, state.frame, width, height, rotation});

    renderer::DrawItem item;
    item.entity = entity;
    item.renderer = name();
    item.bounds = {x - width / 2.0f, y - height / 2.0f, x + width / 2.0f, y + height / 2.0f};
    out.push_back(item);
  };

  for (const core::Entity entity : entities) visit(entity);
  // The states are listed first because a visit can erase from the map, which must not happen
  // while it is being walked. These are elements with a state that the caller did not pass in.
  extra_entities_.clear();
  for (const auto& [entity, state] : playback_states_) {
    if (state.visited_in != epoch) extra_entities_.push_back(entity);
  }
  for (const core::Entity entity : extra_entities_) visit(entity);

  // Has to follow both rounds of visits; before them, elements missing from the caller's list
  // would lose their position.
  std::erase_if(playback_states_, [epoch](const auto& entry) { return entry.second.seen_in != epoch; });

  // Both calls depend on the finished visits: one reads the paths in use, the other the
  // candidates.
  start_loads(now);
  build_instance_lists();

  next_frame_delay_ms_ = next_delay;
  if (advanced) instances_changed_ = true;
}

// Turns the candidates into two parallel lists per file: the owner at a position in one belongs to
// the instance at the same position in the other, so both must grow together.
void AnimationElementRenderer::build_instance_lists() {
  for (auto& [path, list] : instances_by_file_) list.clear();
  for (auto& [path, list] : entities_by_file_) list.clear();
  InstanceHasher hash;
  for (const auto& [path, candidates] : candidates_) {
    if (candidates.empty()) continue;
    const auto document = documents_.find(path);
    const auto loaded = loaded_.find(path);
    // Elements whose file has no document or no bake yet get no instance, though their draw items
    // are already out.
    if (document == documents_.end() || loaded == loaded_.end()) continue;
    const std::int32_t in_frame = integer_frame(document->second.in_point);
    // Never past the frames the bake made: a fractional range counts one more than it bakes.
    const std::uint32_t count =
        std::min(frame_count_of(document->second.out_point - document->second.in_point), loaded->second.frame_count);
    // A height of zero gives infinity or NaN; the element's whole box is then used.
    const float aspect = document->second.width / document->second.height;
    const bool usable_aspect = std::isfinite(aspect) && aspect > 0.0f;

    auto instances = instances_by_file_.find(path);
    if (instances == instances_by_file_.end()) instances = instances_by_file_.emplace(path, std::vector<SdfAnimationInstance>{}).first;
    auto owners = entities_by_file_.find(path);
    if (owners == entities_by_file_.end()) owners = entities_by_file_.emplace(path, std::vector<core::Entity>{}).first;
    hash.text(path);
    for (const Candidate& candidate : candidates) {
      std::uint32_t index = 0;
      if (count != 0) {
        // The difference is taken in 64 bits so that it cannot overflow. With an in point of 10
        // and 50 frames, frame 25 gives 15, frame 65 gives 55 % 50 = 5, and a frame before 10
        // gives 0.
        const std::int64_t relative = std::int64_t{integer_frame(candidate.frame)} - in_frame;
        index = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(relative, 0)) % count);
      }
      float drawn_width = candidate.width;
      float drawn_height = candidate.height;
      if (usable_aspect) {
        // Fits the document inside the box without distortion. At an aspect of 2, a box of 600x200
        // is drawn 400x200 and one of 300x300 is drawn 300x150.
        if (candidate.width / candidate.height > aspect) {
          drawn_width = aspect * candidate.height;
        } else {
          drawn_height = candidate.width / aspect;
        }
      }
      // The owner is hashed too, so that two elements trading places in the list count as a change
      // even if their instances look alike.
      hash.word((std::uint64_t{candidate.entity.index} << 32) | candidate.entity.generation);
      hash.word(index);
      hash.number(candidate.x);
      hash.number(candidate.y);
      hash.number(drawn_width);
      hash.number(drawn_height);
      hash.number(candidate.rotation);
      owners->second.push_back(candidate.entity);
      SdfAnimationInstance instance;
      // The offset is the corner of the fitted size, which keeps the drawing centred on the
      // element.
      instance.offset = {candidate.x - drawn_width / 2.0f, candidate.y - drawn_height / 2.0f};
      instance.size = {drawn_width, drawn_height};
      instance.frame_index = index;
      instance.rotation = candidate.rotation;
      instances->second.push_back(instance);
    }
  }
  // An empty list is dropped only when its file has no candidates left either.
  const auto unused = [this](const auto& entry) {
    if (!entry.second.empty()) return false;
    const auto candidates = candidates_.find(entry.first);
    return candidates == candidates_.end() || candidates->second.empty();
  };
  std::erase_if(instances_by_file_, unused);
  std::erase_if(entities_by_file_, unused);

  std::size_t total = 0;
  for (const auto& [path, list] : instances_by_file_) total += list.size();
  prepared_instances_ = static_cast<std::uint32_t>(total);
  // Only ever raises the flag, so a change from an earlier prepare that is still marked is not
  // lost.
  if (hash.state != instance_hash_) instances_changed_ = true;
  instance_hash_ = hash.state;
}

}  // namespace quillmere::plugins::animation
