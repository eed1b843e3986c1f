/*
 * Works out what a support report shows from the session and report state: whether any text was
 * entered, which board it can link to, and the line shown after sending. The link starts from the
 * active tab, so no board there means no link.
 */
#include "kavelo/app/view/report_rules.hpp"

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "kavelo/app/view/texts/report_texts.hpp"

namespace kavelo::app {

bool support_report_has_text(const ReportState& report) {
  for (const std::string* text : {&report.report_actions, &report.report_expected, &report.report_actual}) {
    if (!trim_unicode_space(*text).empty()) return true;
  }
  return false;
}

std::optional<OpenTab> active_board_tab(const SessionState& session) {
  // Also covers an empty tab list, as index 0 is not below size 0.
  if (session.active_tab >= session.tabs.size()) return std::nullopt;
  const OpenTab& tab = session.tabs[session.active_tab];
  if (!tab.board_id) return std::nullopt;
  return tab;
}

std::optional<std::string> active_board_link(const SessionState& session) {
  const auto tab = active_board_tab(session);
  if (!tab) return std::nullopt;
  std::string_view base = session.asset_base;
  while (base.ends_with('/')) base.remove_suffix(1);
  return public_board_link(base, *tab->board_id);
}

std::string report_status_text(const ReportStatus& status) {
  switch (status.outcome) {
    case ReportOutcome::Sent: return std::string(texts::report::kSent);
    // Leaves the switch for the failure return below, which a value outside the enum reaches too.
    case ReportOutcome::SendFailed: break;
  }
  return std::string(texts::report::kSendFailedPrefix) + status.error;
}

}  // namespace kavelo::app
