#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "quillmere/renderer/host/history_step.hpp"

namespace quillmere::renderer {

struct HostTestAccess;

// The undo and redo lists of one board, the oldest step first. The undo list never holds more than
// `max_steps` (the oldest go first); a newly recorded step clears the redo list; while a step is being
// replayed nothing is recorded, so a replay never turns into a step of its own.
class History {
 public:
  static constexpr std::size_t max_steps = 200;

  const std::deque<HistoryStep>& undo_list() const { return undo_; }
  const std::deque<HistoryStep>& redo_list() const { return redo_; }
  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  bool replaying() const { return replaying_; }

  // A new step of local edits becomes the newest undo step and the redo list is cleared; ignored while
  // replaying.
  void record(HistoryStep step);
  // The newest undo step grows by the step's actions (an edit joining the step that created its element);
  // the redo list is cleared. False, with nothing changed, while replaying or when there is no undo step.
  bool join_newest(const HistoryStep& step);
  // Takes the newest step of the undo list (`undo`) or of the redo list; none when that list is empty.
  std::optional<HistoryStep> take_newest(bool undo);
  // Puts a step that was replayed onto the other list: an undone step onto the redo list, a redone one onto
  // the undo list (keeping its size limit).
  void push_replayed(HistoryStep step, bool undone);
  // Both lists emptied.
  void clear();

  // Marks a replay for as long as it lives; replays do not nest.
  class Replay {
   public:
    explicit Replay(History& history) : history_(history) { history_.replaying_ = true; }
    ~Replay() { history_.replaying_ = false; }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

   private:
    History& history_;
  };

 private:
  friend struct HostTestAccess;

  void trim_undo();

  std::deque<HistoryStep> undo_;
  std::deque<HistoryStep> redo_;
  bool replaying_ = false;
};

}  // namespace quillmere::renderer
