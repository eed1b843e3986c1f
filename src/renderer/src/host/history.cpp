/*
 * Keeps the undo and redo steps, newest at the back. A replay takes a step with take_newest and
 * gives it back through push_replayed, which files it on the opposite list.
 */
#include "quillmere/renderer/host/history.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace quillmere::renderer {

void History::record(HistoryStep step) {
  if (replaying_) return;
  undo_.push_back(std::move(step));
  trim_undo();
  redo_.clear();
}

// Appends the step's actions to the newest undo step, so one undo covers both. Returns false,
// changing nothing, during a replay or when there is no step to join.
bool History::join_newest(const HistoryStep& step) {
  if (replaying_ || undo_.empty()) return false;
  nlohmann::json::array_t joined = undo_.back().actions().get<nlohmann::json::array_t>();
  joined.reserve(joined.size() + step.size());
  for (const nlohmann::json& action : step.actions()) joined.push_back(action);
  undo_.back() = HistoryStep(nlohmann::json(std::move(joined)));
  redo_.clear();
  return true;
}

std::optional<HistoryStep> History::take_newest(bool undo) {
  std::deque<HistoryStep>& from = undo ? undo_ : redo_;
  if (from.empty()) return std::nullopt;
  HistoryStep step = std::move(from.back());
  from.pop_back();
  return step;
}

// Unlike record, this leaves the redo list alone when a step is redone, so the remaining steps can
// still be redone.
void History::push_replayed(HistoryStep step, bool undone) {
  if (undone) {
    redo_.push_back(std::move(step));
    return;
  }
  undo_.push_back(std::move(step));
  trim_undo();
}

void History::clear() {
  undo_.clear();
  redo_.clear();
}

void History::trim_undo() {
  while (undo_.size() > max_steps) undo_.pop_front();
}

}  // namespace quillmere::renderer
