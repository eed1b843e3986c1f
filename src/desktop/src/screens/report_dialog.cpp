/*
 * Builds a report form once, in the constructor, and from then on brings its widgets in line with
 * the app state. Edits and presses leave through dispatch_ as messages; nothing here alters the
 * report itself. The result comes back through show_state, which, apart from the three text
 * inputs, compares a value with what is shown before touching a widget. The attachment rows are
 * not updated in place: show_attachments discards them and makes new ones when the list differs.
 */
#include "kavelo/desktop/screens/report_dialog.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/board_bar_rules.hpp"
#include "kavelo/app/view/report_rules.hpp"
#include "kavelo/app/view/texts/report_texts.hpp"
#include "kavelo/desktop/controls/view_helpers.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace theme = app::theme;
namespace palette = app::theme::palette;
namespace report_texts = app::texts::report;

// One text block of the form. The views do not copy their text, so the strings behind them must
// outlive the constructor's table. The place in that table decides which slot of fields_ the input
// gets.
struct Question {
  std::string_view caption;
  std::string_view placeholder;
  const char* id;
  TextMessage message;
};

}  // namespace

// The base class is initialised before the members, so Backdrop is handed dispatch while it is
// still whole, and dispatch_ takes it over afterwards. The body must use dispatch_, because the
// parameter has been moved from by then.
ReportDialog::ReportDialog(Dispatch dispatch, QWidget* parent)
    : Backdrop(theme::modal_backdrop_style(), message_of(app::msg::ReportCancelled{}), dispatch, parent),
      dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("report-dialog"));
  // Made without a parent and handed to modal_dialog_card at the end. The sections below are its
  // children, so they are destroyed with it.
  auto* body = new QWidget;
  QBoxLayout* column = column_layout(body, spacing::k2xl);

  // The order is tied to show_state, which writes report_actions to fields_[0], report_expected to
  // fields_[1] and report_actual to fields_[2]. Swapping two rows here alone would show one answer
  // under another question.
  const Question questions[] = {
      {report_texts::kActionsQuestion, report_texts::kActionsPlaceholder, "report-actions",
       text_message_of<app::msg::ReportActionsEdited>()},
      {report_texts::kExpectedQuestion, report_texts::kExpectedPlaceholder, "report-expected",
       text_message_of<app::msg::ReportExpectedEdited>()},
      {report_texts::kActualQuestion, report_texts::kActualPlaceholder, "report-actual",
       text_message_of<app::msg::ReportActualEdited>()},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const Question& q = questions[i];
    auto* block = new QWidget(body);
    QBoxLayout* lines = column_layout(block, spacing::kSm);
    QLabel* caption = text_label(q.caption, type_scale::kBody, palette::kBodyText, block, Weight::Bold);
    caption->setObjectName(QStringLiteral("report-caption"));
    lines->addWidget(caption);
    // Typing sends the question's own message, and no submit message is given. The start text is
    // empty because show_state supplies the value.
    TextInput* input = text_input({.id = q.id, .placeholder = q.placeholder, .on_change = q.message, .on_submit = {}}, "", dispatch_, block);
    QFont font = input->font();
    font.setPixelSize(14);
    input->setFont(font);
    input->setTextMargins(12, 10, 12, 10);
    lines->addWidget(input);
    fields_[i] = input;
    column->addWidget(block);
  }

  auto* link = new StyledButton([](theme::ButtonStatus s) { return theme::surface_button_style(theme::kBorderedSurfaceButton, s); },
                                dispatch_, body);
  link->setObjectName(QStringLiteral("report-link"));
  link->set_message(message_of(app::msg::ReportLinkToggled{}));
  QBoxLayout* link_lines = column_layout(link, spacing::kXs, spacing::kXl, spacing::kXl);
  // Both labels start empty, since their wording depends on the state and show_state fills them
  // in.
  link_caption_ = text_label("", type_scale::kBody, palette::kBodyText, link, Weight::Bold);
  link_line_ = text_label("", type_scale::kSmall, palette::kSecondaryText, link);
  link_line_->setObjectName(QStringLiteral("report-link-line"));
  link_lines->addWidget(link_caption_);
  link_lines->addWidget(link_line_);
  column->addWidget(link);

  auto* files = new Box(theme::bordered_panel_style(theme::BorderedPanel::White10), body);
  files->setObjectName(QStringLiteral("report-attachments"));
  QBoxLayout* file_lines = column_layout(files, spacing::kMd, spacing::kXl, spacing::kXl);
  auto* header = new QWidget(files);
  QBoxLayout* header_line = row_layout(header, spacing::kLg);
  attachments_header_ = text_label("", type_scale::kBody, palette::kBodyText, header, Weight::Bold);
  header_line->addWidget(attachments_header_);
  // The stretch takes the spare width, which keeps the add button at the right edge whatever the
  // header's length.
  header_line->addStretch(1);
  add_ = text_button(report_texts::kAddFile, message_of(app::msg::ReportAttachRequested{}), dispatch_, header);
  add_->setObjectName(QStringLiteral("report-add-file"));
  header_line->addWidget(add_);
  file_lines->addWidget(header);
  attachment_rows_ = new QWidget(files);
  // The returned layout is not kept. show_attachments reaches it through
  // attachment_rows_->layout(), so it has to be installed here before a list is shown.
  column_layout(attachment_rows_, spacing::kMd);
  file_lines->addWidget(attachment_rows_);
  column->addWidget(files);

  auto* note = new QWidget(body);
  QLabel* note_text = text_label(report_texts::kAutoContext, type_scale::kSmall, palette::kSecondaryText, note);
  note_text->setWordWrap(true);
  column_layout(note, 0, spacing::kXl, spacing::kXl)->addWidget(note_text);
  column->addWidget(note);

  status_box_ = new Box(theme::rounded_fill_style(theme::RoundedFill::Slate10), body);
  status_box_->setObjectName(QStringLiteral("report-status"));
  status_text_ = text_label("", type_scale::kBody, palette::kBodyText, status_box_);
  status_text_->setWordWrap(true);
  column_layout(status_box_, 0, spacing::kLg, spacing::kLg)->addWidget(status_text_);
  // Hidden until a state carries a status. A box layout gives a hidden widget no room, so no gap
  // shows in the column.
  status_box_->hide();
  column->addWidget(status_box_);

  auto* buttons = new QWidget(body);
  QBoxLayout* button_line = row_layout(buttons, spacing::kLg);
  button_line->addStretch(1);
  StyledButton* cancel =
      form_button(report_texts::kCancel, message_of(app::msg::ReportCancelled{}), false, true, dispatch_, buttons);
  cancel->setObjectName(QStringLiteral("report-cancel"));
  button_line->addWidget(cancel);
  // Send is primary and starts disabled; show_state enables it once report_can_send agrees. Cancel
  // above is the reverse: not primary, and enabled from the start.
  send_ = form_button(report_texts::kSend, message_of(app::msg::ReportSubmitted{}), true, false, dispatch_, buttons);
  send_->setObjectName(QStringLiteral("report-send"));
  button_line->addWidget(send_);
  column->addWidget(buttons);

  card_ = modal_dialog_card(report_texts::kTitle, report_texts::kSubtitle, body,
                            message_of(app::msg::ReportCancelled{}), dispatch_);
  // The subtitle is longer than the card is wide.
  if (auto* subtitle = card_->findChild<QLabel*>(QStringLiteral("dialog-subtitle"))) subtitle->setWordWrap(true);
  set_content(card_);
}

void ReportDialog::show_state(const app::AppState& state) {
  const app::ReportState& report = state.report;
  fields_[0]->show_value(report.report_actions);
  fields_[1]->show_value(report.report_expected);
  fields_[2]->show_value(report.report_actual);
  const QString caption = qt_text(app::report_link_caption(report.report_include_link));
  // Setting a label's text makes Qt redo layout work, so unchanged text is left alone.
  if (link_caption_->text() != caption) link_caption_->setText(caption);
  const QString line = qt_text(app::report_link_line(state));
  if (link_line_->text() != line) link_line_->setText(line);
  // The whole lists are compared, not their sizes, so swapping one file for another is noticed
  // although the count stays the same.
  if (attachments_shown_ != report.report_attachments) show_attachments(report.report_attachments);
  const bool can_add = app::report_can_add_attachment(state);
  if (add_enabled_ != can_add) {
    add_enabled_ = can_add;
    add_->setEnabled(can_add);
  }
  const std::string send_label(app::report_send_label(report.report_sending));
  const bool can_send = app::report_can_send(state);
  // Label and enabled state are folded into one key, so a single comparison covers both. With the
  // label "Send", a report that becomes ready turns "Send-" into "Send+", and the button is
  // updated although its words are the same.
  const std::string send_key = send_label + (can_send ? "+" : "-");
  if (send_shown_ != send_key) {
    send_shown_ = send_key;
    set_form_button(send_, send_label, can_send);
  }
  const bool has_status = report.report_status.has_value();
  // The text is set before the box is made visible, so an earlier status does not appear first.
  // Without a status the old text stays in the hidden box.
  if (has_status) {
    const QString text = qt_text(app::report_status_text(*report.report_status));
    if (status_text_->text() != text) status_text_->setText(text);
  }
  // isVisibleTo(this) tells whether the box would be visible if the dialog were. isVisible() is
  // false while the dialog itself is hidden, which would make this comparison wrong at that time.
  if (status_box_->isVisibleTo(this) != has_status) status_box_->setVisible(has_status);
}

void ReportDialog::show_attachments(const std::vector<std::string>& attachments) {
  attachments_shown_ = attachments;
  attachments_header_->setText(qt_text(app::report_attachments_header(attachments.size())));
  clear_layout(attachment_rows_->layout());
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    auto* row = new QWidget(attachment_rows_);
    row->setObjectName(QStringLiteral("report-attachment"));
    QBoxLayout* line = row_layout(row, spacing::kMd);
    QLabel* name =
        text_label(app::report_attachment_name(attachments[i]), type_scale::kSmall, palette::kSecondaryText, row);
    name->setObjectName(QStringLiteral("report-attachment-name"));
    line->addWidget(name, 1);
    auto* remove = new StyledButton([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietButton, s); },
                                    dispatch_, row);
    remove->setObjectName(QStringLiteral("report-attachment-remove"));
    // The row is identified by its index, so two files with the same name stay distinct. After
    // index 0 of three is removed, the old rows 1 and 2 must send 0 and 1; rebuilding the rows on
    // a changed list gives them those numbers.
    remove->set_message(message_of(app::msg::ReportAttachmentRemoved{i}));
    row_layout(remove, 0, spacing::k2xs, spacing::kSm)
        ->addWidget(text_label("×", type_scale::kBodyLarge, palette::kBodyText, remove));
    line->addWidget(remove);
    attachment_rows_->layout()->addWidget(row);
  }
  // An empty list hides the container too, so the panel keeps no spacing for it below the header.
  attachment_rows_->setVisible(!attachments.empty());
}

}  // namespace kavelo::desktop
