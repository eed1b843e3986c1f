/*
 * Lists cards by the title stored in TaskCard, not by the title box, so typed text counts only
 * once pull_task_card_title has copied it over.
 */
#include "model/task_card_model.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::task_card {

std::vector<core::Entity> titled_task_cards(const core::WorldContext& world) {
  std::vector<core::Entity> cards;
  for (auto [entity, card] : world.query<const TaskCard>()) {
    if (!utils::is_blank(card.title)) cards.push_back(entity);
  }
  return cards;
}

}  // namespace quillmere::plugins::task_card
