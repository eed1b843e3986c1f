/*
 * Builds the jobs that rename, delete, favourite, export and import a board, with the helpers for
 * naming and packing backup files. A job function assembles its request from the arguments
 * straight away, but the network call happens only when the job's closure runs. The closure owns
 * its request and transport, turns the transport's answer into an outcome and wraps that in a
 * message. Import does more inside the closure: it reads the file, derives names from the path,
 * builds a multipart body and only then sends.
 */
#include "kavelo/app/service/board_change_jobs.hpp"
#include "kavelo/app/service/service_call.hpp"

#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/service/account_jobs.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/texts/board_texts.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/utf8.hpp"

namespace kavelo::app {

namespace {

namespace board_texts = texts::board;

using nlohmann::json;

constexpr std::string_view fallback_upload_name = "board.kavelo";

// Both rename_board and push_board_title send this PATCH. The title has to be valid UTF-8, because
// dump() throws on other bytes, and that would happen while the job is being built, not when it
// runs.
ServiceRequest title_patch(const std::string& api_base, const std::optional<std::string>& token,
                           const std::string& board_id, const std::string& title) {
  ServiceRequest request = service_request("PATCH", service_url(api_base, {"boards", board_id}), token);
  request.json_body = json{{"title", title}}.dump();
  return request;
}

// The whole file, or the system's text of why it cannot be read (a folder included).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  // Has to come before the stream is opened. A failed open sets failbit and not badbit, so without
  // this check an unreadable path would come out as an empty string instead of an error.
  if (auto readable = check_readable_file(path); !readable) return std::unexpected(std::move(readable.error()));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return bytes;
}

}  // namespace

// Hands the outcome to the receiver in a BoardRenamed message, failure text included, whereas
// push_board_title sends the same request and keeps a failure to the log.
Job rename_board(std::string api_base, std::optional<std::string> token, std::string board_id, std::string title,
                 ServiceTransport transport) {
  std::vector<JobInput> inputs = board_job_inputs(api_base, token, board_id);
  inputs.push_back({"title", title});
  return Job{"rename_board", std::move(inputs), {},
             [request = title_patch(api_base, token, board_id, title), transport = std::move(transport)] {
               return make_message<msg::BoardRenamed>(call_done(transport(request), "board patch", "board patch"));
             }};
}

// Best-effort push: success and failure both end in a Tick, so the receiver cannot learn from the
// message that the title did not reach the service. The warning in the log is the only trace.
Job push_board_title(std::string api_base, std::optional<std::string> token, std::string board_id, std::string title,
                     ServiceTransport transport) {
  std::vector<JobInput> inputs = board_job_inputs(api_base, token, board_id);
  inputs.push_back({"title", title});
  return Job{"push_board_title", std::move(inputs), {},
             [request = title_patch(api_base, token, board_id, title), transport = std::move(transport)] {
               if (auto done = call_done(transport(request), "board patch", "board patch"); !done) {
                 quillmere::utils::logger("kavelo").warn("board title push failed: {}", done.error());
               }
               return make_message<msg::Tick>();
             }};
}

Job delete_board(std::string api_base, std::optional<std::string> token, std::string board_id,
                 ServiceTransport transport) {
  ServiceRequest request = service_request("DELETE", service_url(api_base, {"boards", board_id}), token);
  return Job{"delete_board", board_job_inputs(api_base, token, board_id), {},
             [request = std::move(request), transport = std::move(transport)] {
               return make_message<msg::BoardChangeDone>(call_done(transport(request), "delete", "delete"));
             }};
}

// The request names the board but carries no wanted value. Its message type is the one
// delete_board uses too, and it holds just the outcome, so the message alone does not tell which
// of the two changes finished.
Job toggle_board_favorite(std::string api_base, std::optional<std::string> token, std::string board_id,
                          ServiceTransport transport) {
  ServiceRequest request = service_request("POST", service_url(api_base, {"boards", board_id, "favorite"}), token);
  return Job{"toggle_board_favorite", board_job_inputs(api_base, token, board_id), {},
             [request = std::move(request), transport = std::move(transport)] {
               return make_message<msg::BoardChangeDone>(call_done(transport(request), "favorite", "favorite"));
             }};
}

Job export_board(std::string api_base, std::optional<std::string> token, std::string board_id, std::string title,
                 ServiceTransport transport) {
  ServiceRequest request = service_request("GET", service_url(api_base, {"boards", board_id, "export"}), token);
  std::vector<JobInput> inputs = board_job_inputs(api_base, token, board_id);
  // The inputs copy the title here, before the closure below takes the original by move.
  inputs.push_back({"title", title});
  return Job{"export_board", std::move(inputs), {},
             [request = std::move(request), title = std::move(title), transport = std::move(transport)] {
               auto answer = transport(request);
               Outcome<Bytes> result = std::unexpected(std::string{});
               // The answer is dereferenced only in the else branch, after call_done has accepted
               // it. The empty error that result starts with is replaced on both paths.
               if (auto done = call_done(answer, "export", "export"); !done) {
                 result = std::unexpected(std::move(done.error()));
               } else {
                 result = Bytes(answer->body.begin(), answer->body.end());
               }
               return make_message<msg::BoardExported>(std::move(result), title);
             }};
}

// Derives both names from the last path component. "plan.v2.kavelo" is uploaded under that name
// and gets the title "plan.v2". A path without a file name, or a name that is not valid UTF-8,
// gives the fallback upload name and the untitled-import title.
BackupNames backup_names(const std::filesystem::path& path) {
  BackupNames names;
  const std::string file_name = path.filename().string();
  const bool usable = !file_name.empty() && quillmere::utils::is_valid_utf8(file_name);
  names.upload_name = usable ? file_name : std::string(fallback_upload_name);
  // The usual stem: before the last "."; a name whose only "." leads is its own stem.
  const std::string stem = usable ? path.stem().string() : std::string{};
  names.title = stem.empty() ? std::string(board_texts::kUntitledImport) : stem;
  return names;
}

// Lays out two parts, project_id and then file. Each opens with "--" and the boundary, then its
// header, a blank line and the content; the last delimiter has "--" on both sides. The boundary
// must not occur inside the file's bytes, or the receiver would end the part there.
ImportForm import_form(std::string_view project_id, std::string_view upload_name, std::string_view bytes,
                       std::string_view boundary) {
  ImportForm form;
  form.content_type = fmt::format("multipart/form-data; boundary={}", boundary);
  form.body = fmt::format("--{}\r\nContent-Disposition: form-data; name=\"project_id\"\r\n\r\n{}\r\n", boundary,
                          project_id);
  form.body += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"file\"; filename={}\r\n\r\n", boundary,
                           quoted_form_parameter(upload_name));
  form.body += bytes;
  // The leading CRLF belongs to the delimiter, not to the file, so the uploaded bytes arrive
  // without an added line end.
  form.body += fmt::format("\r\n--{}--\r\n", boundary);
  return form;
}

Outcome<BoardRef> board_imported_from_answer(const std::expected<ServiceAnswer, std::string>& answer,
                                             std::string title) {
  auto parsed = call_json(answer, "import request", "import", "import json");
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // A body that is not an object gets end() as a stand-by iterator, and the test below rejects it
  // before the iterator is read.
  const auto id = parsed->is_object() ? parsed->find("id") : parsed->end();
  if (!parsed->is_object() || id == parsed->end() || !id->is_string()) {
    return std::unexpected(std::string("import: response had no id"));
  }
  return BoardRef{id->get<std::string>(), std::move(title)};
}

Job import_board_backup(std::string api_base, std::optional<std::string> token, std::string project_id,
                        std::filesystem::path path, ServiceTransport transport) {
  ServiceRequest request = service_request("POST", service_url(api_base, {"boards", "import"}), token);
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}, {"project_id", project_id},
                               {"path", path.string()}};
  // The lambda is mutable because each run fills in the captured request. The file is read at that
  // time, so changes made to it after the job was built are included.
  return Job{"import_board_backup", std::move(inputs), {},
             [request = std::move(request), project_id = std::move(project_id), path = std::move(path),
              transport = std::move(transport)]() mutable {
               auto bytes = read_whole_file(path);
               if (!bytes) {
                 return make_message<msg::BoardImported>(std::unexpected(fmt::format("read backup: {}", bytes.error())));
               }
               BackupNames names = backup_names(path);
               ImportForm form = import_form(project_id, names.upload_name, *bytes, random_form_boundary());
               // The form body already holds a copy of the file, so this buffer is given up before
               // the upload to avoid keeping a large backup in memory twice. clear() alone would
               // keep the capacity.
               bytes->clear();
               bytes->shrink_to_fit();
               request.content_type = std::move(form.content_type);
               request.raw_body = std::move(form.body);
               return make_message<msg::BoardImported>(board_imported_from_answer(transport(request), names.title));
             }};
}

// Swaps path separators and control bytes for "_" one for one, so " a/b " becomes "a_b.kavelo".
// Bytes of multi-byte UTF-8 characters are 0x80 or above and pass unchanged. A title of nothing
// but space leaves just ".kavelo".
std::string backup_file_name(std::string_view title) {
  std::string name(trim_unicode_space(title));
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) c = '_';
  }
  return fmt::format("{}.kavelo", name);
}

}  // namespace kavelo::app
