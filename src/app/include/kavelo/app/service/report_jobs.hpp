#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/update/task.hpp"

// The problem report of the board screen: its technical context and the job that sends it to the service
// as one multipart form.
namespace kavelo::app {

inline constexpr std::string_view kavelo_app_name = "Kavelo";
inline constexpr std::string_view kavelo_app_version = "0.1.12";

// The reports never allow more files than this; later paths are not looked at.
inline constexpr std::size_t max_report_attachments = 5;

// The system the program runs on, as the report names it.
struct DesktopPlatform {
  std::string arch;    // the kernel's machine name: "x86_64", "aarch64"
  std::string family;  // "unix"
  std::string os;      // "linux"
  friend bool operator==(const DesktopPlatform&, const DesktopPlatform&) = default;
};
// This machine's, with the architecture from uname ("unknown" when it cannot be had).
DesktopPlatform current_platform();

// What the context tells about the moment of sending.
struct ReportContextInputs {
  std::string api_base;
  std::uint64_t collected_at_unix = 0;  // whole seconds
  std::optional<OpenTab> board;         // the active tab when it holds a board
  std::optional<UserProfile> user;
  std::int32_t zoom_percent = 100;
  DesktopPlatform platform;
};
// The compact JSON object of the report's "context_json", its keys (nested ones too) in byte order.
std::string support_report_context(const ReportContextInputs& inputs);

// Everything the user sends, as the dialog hands it over.
struct SupportReport {
  std::string what_did_you_do;
  std::string expected;
  std::string actual;
  bool include_board_link = false;
  std::optional<std::string> board_link;
  std::string context_json;
  std::vector<std::filesystem::path> attachments;  // in the order the user added them
};

// One attachment as it goes on the wire.
struct ReportAttachment {
  std::string file_name;
  std::string bytes;      // the content, when `file_path` is empty
  std::string file_path{};  // else the file, streamed from disk as the report is sent
};
// The readable files among the first five paths, in order, as files to stream. A path without a UTF-8 last
// component is skipped silently; a file that cannot be read is logged as "support attachment read failed: {}"
// and skipped.
std::vector<ReportAttachment> read_report_attachments(const std::vector<std::filesystem::path>& paths);

// The multipart body: "source", the three answers, "include_board_link", "context_json", "board_url" when
// the link is included and not blank (trimmed), then one "attachments" file part per attachment without a
// content type of its own.
struct ReportForm {
  std::string content_type;
  std::vector<ServiceRequest::BodyPart> parts;  // in order; a file part names its file
  std::string body;  // the whole body, when no attachment is a file
};
ReportForm support_report_form(const SupportReport& report, const std::vector<ReportAttachment>& attachments,
                               std::string_view boundary);

// The answer as the report's result: "support report request: {}" without an answer, "support report
// failed: HTTP {status}" with ": " and the body when it is not empty outside 200-299, success otherwise.
Done support_report_result(const std::expected<ServiceAnswer, std::string>& answer);

// POST "{api_base}/support/reports", the files read when the job runs: `ReportSent`.
Job send_support_report(std::string api_base, std::optional<std::string> token, SupportReport report,
                        ServiceTransport transport);

}  // namespace kavelo::app
