/*
 * Collects and sends a support report. support_report_context turns the app's state into JSON
 * text, which the report carries as one of its form fields. When the job runs, it checks the
 * attachments, lays out a multipart form of text parts and file parts under a fresh boundary, and
 * gives those parts to the transport in order. The answer is then reduced to success or an error
 * text. Files are named by path in the form, so they must still be readable while the report is
 * being sent.
 */
#include "kavelo/app/service/report_jobs.hpp"

#include <sys/utsname.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/service/account_jobs.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "quillmere/utils/utf8.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

// A missing text becomes JSON null and not an empty string, so readers can tell the two apart.
json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Writes one complete text part, including the CRLF that must stand before the next boundary line.
// The format string puts no quotes around the name, so quoted_form_parameter has to supply them.
void add_field(std::string& body, std::string_view boundary, std::string_view name, std::string_view value) {
  body += fmt::format("--{}\r\nContent-Disposition: form-data; name={}\r\n\r\n", boundary, quoted_form_parameter(name));
  body += value;
  body += "\r\n";
}

}  // namespace

DesktopPlatform current_platform() {
  DesktopPlatform platform{"unknown", "unix", "linux"};
  struct utsname names{};
  // The defaults stay as they are when uname fails or reports an empty machine name.
  if (::uname(&names) == 0 && names.machine[0] != '\0') platform.arch = names.machine;
  return platform;
}

std::string support_report_context(const ReportContextInputs& inputs) {
  // The library keeps object keys sorted, which is the byte order the service and its readers expect.
  json runtime = json::object();
  // The key is present in each case: its value is null both without a board and for a board that
  // has no id. The other runtime fields likewise turn to null and are not left out.
  runtime["boardId"] = inputs.board ? text_or_null(inputs.board->board_id) : json(nullptr);
  runtime["boardTitle"] = inputs.board ? json(inputs.board->title) : json(nullptr);
  runtime["displayName"] = inputs.user ? json(inputs.user->username) : json(nullptr);
  runtime["email"] = inputs.user ? json(inputs.user->email) : json(nullptr);
  runtime["userId"] = inputs.user ? json(inputs.user->id) : json(nullptr);
  runtime["zoom"] = inputs.zoom_percent;
  json context = json::object();
  context["apiBase"] = inputs.api_base;
  context["app"] = json{{"name", kavelo_app_name}, {"version", kavelo_app_version}};
  context["collectedAtUnix"] = inputs.collected_at_unix;
  context["desktop"] =
      json{{"arch", inputs.platform.arch}, {"family", inputs.platform.family}, {"os", inputs.platform.os}};
  context["runtime"] = std::move(runtime);
  context["source"] = "desktop";
  // Texts the user typed or a board title may hold stray bytes; they are replaced rather than thrown on.
  return context.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Checks the files and lists them by path; bytes stays empty, which makes support_report_form emit
// a file part for each.
std::vector<ReportAttachment> read_report_attachments(const std::vector<std::filesystem::path>& paths) {
  std::vector<ReportAttachment> attachments;
  // The limit applies to the paths looked at, not to those accepted. A skipped file is not
  // replaced by one from beyond the limit.
  const std::size_t looked_at = std::min(paths.size(), max_report_attachments);
  for (std::size_t i = 0; i < looked_at; ++i) {
    const std::filesystem::path& path = paths[i];
    std::string file_name = path.filename().string();
    // A path ending in a slash has no file name. Such a path, or a name that is not valid UTF-8,
    // is skipped without a log line.
    if (file_name.empty() || !quillmere::utils::is_valid_utf8(file_name)) continue;
    if (auto readable = check_readable_file(path); !readable) {
      quillmere::utils::logger("kavelo").warn("support attachment read failed: {}", readable.error());
      continue;
    }
    attachments.push_back({std::move(file_name), {}, path.string()});
  }
  return attachments;
}

// Parts must be sent in the order of the list, since text and files interlock. One attachment with
// a path gives three parts: the fields plus the file's header, the file itself, and then CRLF with
// the closing boundary. Without file parts there is a single text part, and body holds the same
// bytes.
ReportForm support_report_form(const SupportReport& report, const std::vector<ReportAttachment>& attachments,
                               std::string_view boundary) {
  ReportForm form;
  form.content_type = fmt::format("multipart/form-data; boundary={}", boundary);
  std::string text;  // the texts since the last file part
  add_field(text, boundary, "source", "desktop");
  add_field(text, boundary, "what_did_you_do", report.what_did_you_do);
  add_field(text, boundary, "expected", report.expected);
  add_field(text, boundary, "actual", report.actual);
  add_field(text, boundary, "include_board_link", report.include_board_link ? "true" : "false");
  add_field(text, boundary, "context_json", report.context_json);
  // The link is sent only when the user's flag is on, and a link of nothing but spaces is dropped.
  // The flag itself is sent in either case.
  if (report.include_board_link && report.board_link) {
    const std::string_view link = trim_unicode_space(*report.board_link);
    if (!link.empty()) add_field(text, boundary, "board_url", link);
  }
  bool streamed = false;
  for (const ReportAttachment& attachment : attachments) {
    text += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"attachments\"; filename={}\r\n\r\n",
                        boundary, quoted_form_parameter(attachment.file_name));
    // An attachment without a path brings its bytes along, so they simply join the running text.
    if (attachment.file_path.empty()) {
      text += attachment.bytes;
    } else {
      // The text so far, ending in this file's header, has to come before the file's own part.
      form.parts.push_back({std::move(text), {}});
      // A moved-from string has no guaranteed contents, so it is cleared before more text is
      // added.
      text.clear();
      form.parts.push_back({{}, attachment.file_path});
      streamed = true;
    }
    // Ends the attachment's contents. After a file part this CRLF is the start of the next text
    // part.
    text += "\r\n";
  }
  text += fmt::format("--{}--\r\n", boundary);
  form.parts.push_back({std::move(text), {}});
  // body is filled only when the parts hold the whole form; with a file part it stays empty, and
  // parts is the only complete form.
  if (!streamed) {
    for (const auto& part : form.parts) form.body += part.bytes;
  }
  return form;
}

// A failed send and a refusal get different wording, and the service's own text is added to a
// refusal only when there is some.
Done support_report_result(const std::expected<ServiceAnswer, std::string>& answer) {
  if (!answer) return std::unexpected(fmt::format("support report request: {}", answer.error()));
  if (is_success_status(answer->status)) return {};
  const std::string status = quillmere::utils::http_status_text(answer->status);
  if (answer->body.empty()) return std::unexpected(fmt::format("support report failed: HTTP {}", status));
  return std::unexpected(fmt::format("support report failed: HTTP {}: {}", status, answer->body));
}

Job send_support_report(std::string api_base, std::optional<std::string> token, SupportReport report,
                        ServiceTransport transport) {
  ServiceRequest request = service_request("POST", service_url(api_base, {"support", "reports"}), token);
  // A refusal's text is shown to the user after the status.
  request.read_error_body = true;
  // Read from the report before it is moved into the closure. The attachment count is the number
  // requested, before any are skipped.
  std::vector<JobInput> inputs{{"api_base", api_base},
                               {"token", token ? "present" : "absent"},
                               {"what_did_you_do", report.what_did_you_do},
                               {"expected", report.expected},
                               {"actual", report.actual},
                               {"include_board_link", report.include_board_link ? "true" : "false"},
                               {"board_link", report.board_link.value_or("")},
                               {"context_json", report.context_json},
                               {"attachments", std::to_string(report.attachments.size())}};
  return Job{"send_support_report", std::move(inputs), {},
             [request = std::move(request), report = std::move(report), transport = std::move(transport)]() mutable {
               const std::vector<ReportAttachment> attachments = read_report_attachments(report.attachments);
               // The content type and the parts come from one form, because the boundary in the
               // header must equal the one between the parts.
               ReportForm form = support_report_form(report, attachments, random_form_boundary());
               request.content_type = std::move(form.content_type);
               // The attachments go from disk as the report is sent: the job never holds them.
               request.body_parts = std::move(form.parts);
               return make_message<msg::ReportSent>(support_report_result(transport(request)));
             }};
}

}  // namespace kavelo::app
