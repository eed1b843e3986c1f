#include <string>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/tasks/timer_tasks.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "update/handlers.hpp"

// Undo and redo from the board screen's buttons and shortcuts. Both go through the host's own history, the
// one every edit of the board is recorded in: the host replays the step, sends exactly what it applied to
// the service, and drops a step of which nothing applied, so the step before it is the next one reached.
// A dropped step is told in a short notice; the host has logged why.
namespace kavelo::app {

namespace {

using quillmere::renderer::HistoryReplay;
using quillmere::renderer::Host;

Task replay(HandlerContext& context, bool undo) {
  HistoryReplay outcome = HistoryReplay::nothing;
  with_active_board(context.slots, [&](BoardInstance& board) {
    if (Host* host = board.engine.get()) outcome = undo ? host->undo_step() : host->redo_step();
  });
  if (outcome != HistoryReplay::dropped) return Task::none();
  BoardScreenState& screen = context.state.board;
  screen.save_notice = SaveNotice{undo ? SaveNoticeKind::UndoFailed : SaveNoticeKind::RedoFailed, {}};
  return Task::job(expire_save_notice());
}

}  // namespace

Task handle(HandlerContext& context, msg::Undo&&) { return replay(context, true); }

Task handle(HandlerContext& context, msg::Redo&&) { return replay(context, false); }

}  // namespace kavelo::app
