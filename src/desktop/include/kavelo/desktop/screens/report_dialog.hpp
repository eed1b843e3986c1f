#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/desktop/widgets/card.hpp"

class QLabel;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class StyledButton;
class TextInput;

// The problem report dialog on its dimmed backdrop: three answers, the board link choice, up to five
// attachments, the context note, the result of the last send and the buttons. Built once; `show_state`
// changes only what differs, so typing in a field never rebuilds it.
class ReportDialog : public Backdrop {
 public:
  explicit ReportDialog(Dispatch dispatch, QWidget* parent = nullptr);
  void show_state(const app::AppState& state);

  Card* card() const { return card_; }
  TextInput* field(int index) const { return fields_[static_cast<std::size_t>(index)]; }
  QLabel* link_caption() const { return link_caption_; }
  QLabel* link_line() const { return link_line_; }
  QLabel* attachments_header() const { return attachments_header_; }
  StyledButton* add_button() const { return add_; }
  StyledButton* send_button() const { return send_; }
  QWidget* status_box() const { return status_box_; }

 private:
  void show_attachments(const std::vector<std::string>& attachments);

  Dispatch dispatch_;
  Card* card_ = nullptr;
  std::array<TextInput*, 3> fields_{};
  QLabel* link_caption_ = nullptr;
  QLabel* link_line_ = nullptr;
  QLabel* attachments_header_ = nullptr;
  StyledButton* add_ = nullptr;
  QWidget* attachment_rows_ = nullptr;
  QWidget* status_box_ = nullptr;
  QLabel* status_text_ = nullptr;
  StyledButton* send_ = nullptr;
  std::optional<std::vector<std::string>> attachments_shown_;
  std::optional<bool> add_enabled_;
  std::optional<std::string> send_shown_;
};

}  // namespace kavelo::desktop
