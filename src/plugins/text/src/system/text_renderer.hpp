#pragma once

// The renderer object of the "text" plug-in. It draws nothing: every text box is drawn through the entities
// its layout attaches to it. Its world update keeps those entities in step: it applies scroll requests,
// reacts to the owner filter being switched, lays out changed boxes (the ones being edited and the visible
// ones first, the rest within a frame budget, the remainder carried to later frames) and blinks the caret.
// A carried box that is out of view waits in a grid of board cells and costs nothing per frame: it is laid
// out when a view change brings it into view, or from a pass that has time left and no view change.
//
// The renderer operations and the ElementRenderer members that carry them: name -> name ("text"); preload
// -> entities_changed; on world -> init_world; update world -> update_world (sync_all_textboxes); fonts
// loaded -> is_world_ready; font progress -> font_progress (a public member); keep animating ->
// keep_animating; owns -> owns; trigger component types -> watched_components; every other operation keeps
// the shared default.

#include <cstddef>
#include <cstdint>
#include <array>
#include <deque>
#include <optional>
#include <unordered_map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::text {

class FontSource;

// What one pass of sync_all_textboxes did, for the statistics line and for callers that measure it.
struct TextSyncPass {
  bool ran_main_pass = false;
  std::size_t dirty = 0;
  std::size_t parented = 0;
  std::size_t synced = 0;
  std::size_t deferred = 0;
  std::size_t skipped = 0;
  bool over_time = false;
  double elapsed_ms = 0.0;
};

class TextRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "text";
  // Off-screen boxes laid out per frame at most, and the time after which the off-screen loop stops.
  static constexpr std::size_t offscreen_per_frame = 64;
  static constexpr double frame_budget_ms = 8.0;
  // A pass or a preload that takes this long is reported at debug level.
  static constexpr double slow_pass_ms = 4.0;
  static constexpr std::string_view system_log_target = "quillmere_plugin_text::system";
  static constexpr std::string_view plugin_log_target = "quillmere_plugin_text::plugin";

  // Reads the board's fonts from the font store that the text-element renderer publishes in the world.
  TextRenderer() = default;
  // Reads the fonts from the given source instead (it must outlive the renderer), whether or not a store is
  // published: for boards whose fonts come from elsewhere.
  explicit TextRenderer(FontSource& fonts) : fixed_fonts_(&fonts) {}

  std::string_view name() const override { return renderer_name; }
  void entities_changed(core::WorldContext& world, std::span<const core::Entity> entities) override;
  void init_world(core::WorldContext& world) override;
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  bool is_world_ready(const core::WorldContext& world) const override;
  // Only boxes that must be retried keep frames coming; boxes waiting out of view do not.
  bool keep_animating() const override { return !pending_.empty(); }
  // While boxes wait out of view, a view change runs the pass to lay out those it brings into view.
  bool updates_on_view_change() const override { return !waiting_.empty(); }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  // Boxes are drawn by the text elements they lay out, never by draw items of this renderer: a box coming
  // into view has nothing to prepare here (the pass above lays it out), so a pan does not hand every box
  // in view back to it frame after frame for want of items it never makes.
  bool prepares_newly_visible() const override { return false; }
  std::span<const core::TypeId> watched_components() const override;

  // The per-frame synchronisation; update_world runs it.
  void sync_all_textboxes(core::WorldContext& world);
  // (preloaded font ids that are ready, preloaded font ids); (0, n) without fonts.
  std::pair<std::size_t, std::size_t> font_progress(const core::WorldContext& world) const;

  // The boxes still to lay out: those to retry, then those waiting out of view in the order they were put off.
  std::vector<core::Entity> pending() const;
  std::size_t waiting_count() const { return waiting_.size(); }
  const std::set<std::string>& preloaded_fonts() const { return preloaded_fonts_; }
  bool preloaded() const { return preloaded_; }
  bool owner_filter_applied() const { return owner_filter_applied_; }
  const TextSyncPass& last_pass() const { return last_pass_; }

 private:
  void apply_scroll_requests(core::WorldContext& world);
  void follow_owner_filter(core::WorldContext& world);
  void main_pass(core::WorldContext& world);
  void blink_carets(core::WorldContext& world) const;
  // Out-of-view waiting: put a box off, take one back, and the boxes a view brings into view.
  void wait(core::Entity entity, const TextBoxExtent& extent);
  bool take_back(core::Entity entity);
  void come_into_view(const core::WorldContext& world, const renderer::ViewResource& view,
                      std::vector<core::Entity>& out);

  struct WaitingBox {
    std::uint64_t cell = 0;
    float centre_x = 0, centre_y = 0, half_x = 0, half_y = 0;
  };
  static constexpr float waiting_cell_size = 2048.0f;

  FontSource* fixed_fonts_ = nullptr;
  // Boxes to retry every frame (no fonts yet, a font still loading).
  std::vector<core::Entity> pending_;
  // Boxes out of view: where each lies, the boxes of each grid cell, and the order they were put off in
  // (entries for boxes taken back are skipped when met). The largest half sizes bound the cells to search.
  std::unordered_map<core::Entity, WaitingBox> waiting_;
  std::unordered_map<std::uint64_t, std::vector<core::Entity>> waiting_cells_;
  std::deque<core::Entity> waiting_order_;
  float waiting_half_x_ = 0, waiting_half_y_ = 0;
  std::optional<std::array<float, 5>> last_view_;
  std::set<std::string> preloaded_fonts_;
  bool preloaded_ = false;
  bool owner_filter_applied_ = false;
  TextSyncPass last_pass_;
};

}  // namespace quillmere::plugins::text
