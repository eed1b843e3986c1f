#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

namespace quillmere::renderer {

// One undo or redo step: the JSON list of one flush's actions. The list is immutable and shared with the
// commit that was sent for it, so recording a step copies nothing.
class HistoryStep {
 public:
  HistoryStep() : actions_(std::make_shared<const nlohmann::json>(nlohmann::json::array())) {}
  HistoryStep(nlohmann::json actions)  // NOLINT(google-explicit-constructor): a JSON list is a step
      : actions_(std::make_shared<const nlohmann::json>(std::move(actions))) {}
  explicit HistoryStep(std::shared_ptr<const nlohmann::json> actions)
      : actions_(actions ? std::move(actions) : std::make_shared<const nlohmann::json>(nlohmann::json::array())) {}

  const nlohmann::json& actions() const { return *actions_; }
  operator const nlohmann::json&() const { return *actions_; }  // NOLINT(google-explicit-constructor)
  const nlohmann::json& operator[](std::size_t index) const { return (*actions_)[index]; }
  std::size_t size() const { return actions_->size(); }

  friend bool operator==(const HistoryStep& a, const HistoryStep& b) { return a.actions() == b.actions(); }

 private:
  std::shared_ptr<const nlohmann::json> actions_;  // never null
};

}  // namespace quillmere::renderer
