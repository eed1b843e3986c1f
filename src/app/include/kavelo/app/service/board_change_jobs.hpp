#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/update/task.hpp"

// The home screen's changes to one board's record on the service (title, favourite mark, existence), and
// its `.kavelo` backups: the export downloads the service's archive, the import uploads one unchanged. The
// client never looks inside an archive. Board ids go into the paths as one percent-encoded segment.
namespace kavelo::app {

// PATCH "{}/boards/{}" with {"title"}: `BoardRenamed`.
Job rename_board(std::string api_base, std::optional<std::string> token, std::string board_id, std::string title,
                 ServiceTransport transport);
// The same request from the board screen's title field: `Tick` whatever the outcome; a failure is logged as a
// warning "board title push failed: {}".
Job push_board_title(std::string api_base, std::optional<std::string> token, std::string board_id, std::string title,
                     ServiceTransport transport);
// DELETE "{}/boards/{}": `BoardChangeDone`.
Job delete_board(std::string api_base, std::optional<std::string> token, std::string board_id,
                 ServiceTransport transport);
// POST "{}/boards/{}/favorite" without a body (the service flips the mark): `BoardChangeDone`.
Job toggle_board_favorite(std::string api_base, std::optional<std::string> token, std::string board_id,
                          ServiceTransport transport);

// GET "{}/boards/{}/export": `BoardExported` with the body's bytes, or "export: {}", "export failed: HTTP {}",
// and the title it was given.
Job export_board(std::string api_base, std::optional<std::string> token, std::string board_id, std::string title,
                 ServiceTransport transport);

// What an imported file is called: the upload name is the path's last component ("board.kavelo" when it
// is not UTF-8), the title its stem ("Импортированная доска" when there is none or it is not UTF-8).
struct BackupNames {
  std::string upload_name;
  std::string title;
  friend bool operator==(const BackupNames&, const BackupNames&) = default;
};
BackupNames backup_names(const std::filesystem::path& path);

// The import's multipart body: a text part "project_id", then a file part "file" with the upload name and no
// content type of its own.
struct ImportForm {
  std::string content_type;
  std::string body;
};
ImportForm import_form(std::string_view project_id, std::string_view upload_name, std::string_view bytes,
                       std::string_view boundary);

// The new board from the import's answer, titled from the file name.
Outcome<BoardRef> board_imported_from_answer(const std::expected<ServiceAnswer, std::string>& answer,
                                             std::string title);

// Reads the whole file when it runs ("read backup: {}" and nothing sent when it cannot), then POST
// "{}/boards/import": `BoardImported`.
Job import_board_backup(std::string api_base, std::optional<std::string> token, std::string project_id,
                        std::filesystem::path path, ServiceTransport transport);

// The proposed name of a saved backup: the trimmed title followed by ".kavelo", with "/", "\" and control
// characters replaced by "_" so that a title never names another folder.
std::string backup_file_name(std::string_view title);

}  // namespace kavelo::app
