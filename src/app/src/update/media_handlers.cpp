#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "kavelo/app/board/tool_settings.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"
#include "update/handlers.hpp"

// Media import from the tool palette: the file dialog of the picked kind, then the upload on the board's
// workers, which places the element once the service has stored the file.
namespace kavelo::app {

namespace {

// What the active board lends an upload.
struct UploadTarget {
  std::optional<BoardServiceAccess> service;
  std::string board_id;
  std::optional<quillmere::client::Sender<SpawnRequest>> spawn_requests;
  BoardUploadWorkers* workers = nullptr;
  float drop_x = 0.0f;
  float drop_y = 0.0f;
};

UploadTarget upload_target(UiThreadSlots& slots) {
  UploadTarget target;
  with_active_board(slots, [&target](BoardInstance& board) {
    target.service = board.service;
    target.board_id = board.board_id;
    target.spawn_requests = board.spawn_tx;
    target.workers = board.upload_workers.get();
    if (board.engine) {
      target.drop_x = board.engine->camera().x;
      target.drop_y = board.engine->camera().y;
    }
  });
  return target;
}

void import_media(HandlerContext& context, const std::string& kind) {
  UploadTarget target = upload_target(context.slots);
  auto& log = quillmere::utils::logger("kavelo::board");
  if (!target.service || !target.spawn_requests || target.workers == nullptr) {
    log.warn("media upload skipped: no REST connection (open a server board)");
    return;
  }
  const MediaKindTable* row = media_kind(kind);
  if (row == nullptr) return;
  FileFilter filter;
  if (!row->filter_label.empty()) {
    filter.label = std::string(row->filter_label);
    filter.extensions.assign(row->extensions.begin(), row->extensions.end());
  }
  const std::optional<std::filesystem::path> path = context.dialogs.open_file(std::string(row->dialog_title), filter);
  if (!path) return;

  // Only the size is looked at here: the file is read by the upload, off this thread, and one too large
  // for the kind is refused before anything of it is read.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(*path, error);
  if (error) {
    log.warn("media read failed: {}", fmt::format("{}: {}", path->string(), error.message()));
    return;
  }
  if (size > row->size_limit) {
    log.warn("media upload failed: {}", fmt::format("{}: {} bytes is more than the {} limit of {} bytes",
                                                    path->string(), size, kind, row->size_limit));
    shared_board_state().set_flash_message(std::string(size_refusal_message(kind)),
                                           static_cast<double>(context.clock.now_unix_ms()) + 6000.0);
    return;
  }

  MediaUpload upload;
  upload.kind = kind;
  upload.path = *path;
  upload.file_name = media_file_name(*path);
  upload.api_base = target.service->api_base;
  upload.board_id = std::move(target.board_id);
  upload.token = target.service->token;
  upload.segment = std::string(row->segment);
  upload.field_name = std::string(row->field_name);
  // A picture's type is read from its name; every other form has the one type of its kind's row.
  upload.mime = std::string(row->form == MediaUploadForm::Image ? image_mime_for(*path) : row->mime);
  upload.size_bytes = size;
  upload.drop_x = target.drop_x;
  upload.drop_y = target.drop_y;
  upload.spawn_requests = std::move(*target.spawn_requests);
  target.workers->start(std::move(upload), begin_upload(shared_board_state()));
}

}  // namespace

Task handle(HandlerContext& context, msg::MediaKindPicked&& message) {
  context.state.board.open_tool_menu.reset();
  import_media(context, message.kind);
  // Whatever became of the pick, the palette is back on the pointer.
  context.state.board.current_tool = "select";
  apply_tool_preset(context.state, context.slots);
  return Task::none();
}

}  // namespace kavelo::app
