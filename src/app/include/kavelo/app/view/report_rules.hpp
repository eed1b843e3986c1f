#pragma once

#include <optional>
#include <string>

#include "kavelo/app/state/records.hpp"

// What the problem report dialog reads of the state besides its own fields.
namespace kavelo::app {

struct ReportState;
struct ReportStatus;
struct SessionState;

// Whether one of the three answers holds something besides Unicode white space: the send button's
// condition, and the submit handler's.
bool support_report_has_text(const ReportState& report);
// The active tab when it holds a board; none for the home tab.
std::optional<OpenTab> active_board_tab(const SessionState& session);
// The public link of the active board: the asset base without trailing "/", "/board/", the board id; none
// without a board.
std::optional<std::string> active_board_link(const SessionState& session);

// The text the dialog's status line and the board's report banner show for `status`: the thanks for a sent
// report, or the failure followed by the service's error.
std::string report_status_text(const ReportStatus& status);

}  // namespace kavelo::app
