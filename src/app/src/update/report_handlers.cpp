/*
 * Turns the dialog's messages into changes of one ReportState, which outlives the dialog, so a
 * draft survives closing it. The small handlers store answers and files as they come. Submitting
 * trims the answers, adds facts about the session, the board and the platform, and hands copies of
 * it all to a job. The ReportSent that follows either records the error and keeps the draft, or
 * clears the text and files. The report_sending flag spans the time between the two and holds back
 * a second send.
 */
#include <filesystem>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/service/report_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/report_rules.hpp"
#include "kavelo/app/view/texts/file_dialog_texts.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/utils/clock.hpp"
#include "update/handlers.hpp"

// The problem report dialog of the board screen: its form, the files attached to it, and the send.
namespace kavelo::app {

namespace {

namespace dialog_texts = texts::file_dialog;

// Compares spelling only and never looks at the disk, so one file reached as "a/./b" and as "a/b"
// counts as two.
bool holds_path(const std::vector<std::string>& paths, const std::filesystem::path& path) {
  // Component by component: "a//b" and "a/b" are one file.
  for (const std::string& held : paths) {
    if (std::filesystem::path(held) == path) return true;
  }
  return false;
}

}  // namespace

Task handle(HandlerContext& context, msg::ReportDialogOpened&&) {
  ReportState& report = context.state.report;
  // The answers and files of an unsent report stay for this opening.
  report.report_dialog_open = true;
  // Without this the result of an earlier send would still show when the dialog opens again.
  report.report_status.reset();
  context.state.board.participants_panel_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportCancelled&&) {
  ReportState& report = context.state.report;
  // A report on its way still goes; its answer arrives as usual.
  report.report_dialog_open = false;
  report.report_sending = false;
  report.report_status.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportActionsEdited&& message) {
  context.state.report.report_actions = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportExpectedEdited&& message) {
  context.state.report.report_expected = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportActualEdited&& message) {
  context.state.report.report_actual = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportLinkToggled&&) {
  context.state.report.report_include_link = !context.state.report.report_include_link;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportAttachRequested&&) {
  // Any kind of file: screenshots and videos come in too many formats to list. The dialog names its title.
  const std::vector<std::filesystem::path> chosen =
      context.dialogs.open_files(std::string(dialog_texts::kAttachScreenshotOrVideo), FileFilter{});
  std::vector<std::string>& attachments = context.state.report.report_attachments;
  for (const std::filesystem::path& path : chosen) {
    // The limit is checked before each file, so a large choice fills the free places in the order
    // chosen and the rest is dropped. With one place left and two new files chosen, only the first
    // is attached.
    if (attachments.size() >= max_report_attachments) break;
    // The list grows inside this loop, so a path that comes twice in one choice is also caught. A
    // skipped path uses up no place.
    if (holds_path(attachments, path)) continue;
    attachments.push_back(path.string());
  }
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportAttachmentRemoved&& message) {
  std::vector<std::string>& attachments = context.state.report.report_attachments;
  // An index at or past the end is ignored, because erasing there would be undefined behaviour.
  if (message.index < attachments.size()) {
    attachments.erase(attachments.begin() + static_cast<std::ptrdiff_t>(message.index));
  }
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportSubmitted&&) {
  ReportState& report = context.state.report;
  const SessionState& session = context.state.session;
  if (report.report_sending || !support_report_has_text(report)) return Task::none();
  // Raised before the job is handed out, so that another submit stops at the check above until
  // ReportSent or ReportCancelled lowers the flag.
  report.report_sending = true;
  report.report_status.reset();

  ReportContextInputs facts;
  facts.api_base = session.api_base;
  // Whole seconds, with the fraction cut off: 5999 ms becomes 5.
  facts.collected_at_unix = context.clock.now_unix_ms() / 1000;
  facts.board = active_board_tab(session);
  facts.user = session.profile;
  facts.zoom_percent = board_zoom_percent(context.slots);
  facts.platform = current_platform();

  // The report is built from copies. The form keeps its text as typed and its list of files, so a
  // failed send can be repeated without entering anything again.
  SupportReport sent;
  sent.what_did_you_do = std::string(trim_unicode_space(report.report_actions));
  sent.expected = std::string(trim_unicode_space(report.report_expected));
  sent.actual = std::string(trim_unicode_space(report.report_actual));
  sent.include_board_link = report.report_include_link;
  sent.board_link = active_board_link(session);
  sent.context_json = support_report_context(facts);
  sent.attachments.assign(report.report_attachments.begin(), report.report_attachments.end());
  // Videos make large bodies: the upload time-outs apply.
  return Task::job(send_support_report(session.api_base, session.auth_token, std::move(sent),
                                       rest_transport(session.api_base, quillmere::client::upload_http_settings())));
}

Task handle(HandlerContext& context, msg::ReportSent&& message) {
  ReportState& report = context.state.report;
  report.report_sending = false;
  if (!message.result) {
    // Everything the user entered stays, to be sent again.
    report.report_status = ReportStatus{ReportOutcome::SendFailed, std::move(message.result.error())};
    return Task::none();
  }
  report.report_dialog_open = false;
  report.report_status = ReportStatus{ReportOutcome::Sent, {}};
  // Cleared only after a successful send, so the next report starts empty. The choice to include
  // the board link is not reset and carries over.
  report.report_actions.clear();
  report.report_expected.clear();
  report.report_actual.clear();
  report.report_attachments.clear();
  return Task::none();
}

Task handle(HandlerContext& context, msg::ReportStatusDismissed&&) {
  context.state.report.report_status.reset();
  return Task::none();
}

}  // namespace kavelo::app
