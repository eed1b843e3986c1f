#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/renderer/runtime/element_renderer.hpp"

// The renderer of task cards. It draws nothing itself: in each frame in which a card, one of its parts or
// the view changed, it brings the card's own shape, its title box and its child entities (inner panel,
// badges, chips, scroll buttons) up to date, and the shape, text and image renderers draw those.
namespace quillmere::plugins::task_card {

class TaskCardElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "task-card";

  std::string_view name() const override { return renderer_name; }
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  // A card that comes into view may still wait for its title's layout.
  bool updates_on_view_change() const override { return true; }
  // The cards counted by the last prepare or pass.
  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {card_count_, 0}; }
  // Called again next frame until every titled card in view has a laid-out title, and while a card out of
  // view still waits for one.
  bool keep_animating() const override { return !layout_complete_ || waiting_; }
  std::span<const core::TypeId> watched_components() const override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;

  // Some titled card outside the view still waits for its title's layout.
  bool dirty() const { return waiting_; }
  bool layout_complete() const { return layout_complete_; }
  std::uint32_t card_count() const { return card_count_; }
  // How many times update_world ran its pass over the cards.
  std::uint64_t passes() const { return passes_; }

 private:
  // Steps of update_world, in order.
  bool fonts_loading(const core::WorldContext& world) const;
  bool relevant_change(const core::WorldContext& world) const;
  void follow_view(const core::WorldContext& world);
  bool pass_due(const core::WorldContext& world, bool changed);
  void run_pass(core::WorldContext& world);

  bool view_known_ = false;
  std::array<float, 5> view_{};
  std::uint32_t card_count_ = 0;
  bool fonts_loading_ = false;
  bool fonts_were_loading_ = false;
  bool layout_complete_ = false;
  bool waiting_ = false;
  std::uint64_t passes_ = 0;
};

}  // namespace quillmere::plugins::task_card
