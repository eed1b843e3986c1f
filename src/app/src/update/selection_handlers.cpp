/*
 * Passes each command of the panel to the engine of the active board, through one helper that does
 * nothing when there is no such board or engine. Most handlers leave the application state alone;
 * deleting also clears the panel's selection and closes its link editor. Merging table cells
 * differs in its input: the element ids are read from the selection held in the panel state.
 */
#include "kavelo/app/board/selection_edits.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "update/handlers.hpp"

// The property panel's commands on the selected elements as a whole. They act on the board host's own
// selection, never on the panel's copy of it, and none of them starts a task.
namespace kavelo::app {

namespace {

// The callers pass lambdas that capture their message and locals by reference, so the edit has to
// run before this returns and must not be stored for later.
void on_active_host(HandlerContext& context, const std::function<void(quillmere::renderer::Host&)>& edit) {
  with_active_board(context.slots, [&](BoardInstance& board) {
    if (board.engine) edit(*board.engine);
  });
}

}  // namespace

Task handle(HandlerContext& context, msg::DeleteSelection&&) {
  on_active_host(context, [](quillmere::renderer::Host& host) { delete_selected_elements(host); });
  // The panel must not go on describing elements that have just been deleted, so its selection
  // goes in the same step, even when no engine was there to act.
  context.state.panel.selection.reset();
  context.state.panel.link_editor_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::SetSelectionLocked&& message) {
  on_active_host(context, [&](quillmere::renderer::Host& host) { set_selected_elements_locked(host, message.lock); });
  return Task::none();
}

Task handle(HandlerContext& context, msg::GroupSelection&&) {
  on_active_host(context, [](quillmere::renderer::Host& host) { group_selected_elements(host); });
  return Task::none();
}

Task handle(HandlerContext& context, msg::UngroupSelection&&) {
  on_active_host(context, [](quillmere::renderer::Host& host) { ungroup_selected_elements(host); });
  return Task::none();
}

Task handle(HandlerContext& context, msg::ZOrderStep&& message) {
  on_active_host(context, [&](quillmere::renderer::Host& host) { step_selected_z_order(host, message.step); });
  return Task::none();
}

Task handle(HandlerContext& context, msg::AlignSelection&& message) {
  const auto mode = align_mode_from_text(message.mode);
  // A mode text that names no alignment ends here and leaves the board untouched.
  if (!mode) return Task::none();
  on_active_host(context, [&](quillmere::renderer::Host& host) { align_selected_elements(host, *mode); });
  return Task::none();
}

Task handle(HandlerContext& context, msg::MergeTableCells&&) {
  if (!context.state.panel.selection) return Task::none();
  // Read into a local list first, so the edit works on ids that are fixed before the engine is
  // touched.
  const std::vector<std::uint64_t> ids = selection_entity_ids(*context.state.panel.selection);
  on_active_host(context, [&](quillmere::renderer::Host& host) { merge_table_cells(host, ids); });
  return Task::none();
}

}  // namespace kavelo::app
