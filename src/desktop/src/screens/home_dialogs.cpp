/*
 * Keeps at most one home dialog on screen and makes it match the app state. show_state works out
 * which dialog the state asks for, tears down the old one and calls build when the kind or variant
 * changes, then pushes the current texts, choices and button states into the widgets. build
 * creates the widgets and wires their messages, and the member pointers it sets are what
 * show_state uses afterwards. Input flows one way: widgets send messages through dispatch, and the
 * changes return with the next show_state.
 */
#include "kavelo/desktop/screens/home_dialogs.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/app/view/texts/home_dialog_texts.hpp"
#include "kavelo/desktop/controls/pick_list.hpp"
#include "kavelo/desktop/controls/view_helpers.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace home_dialog_texts = app::texts::home_dialog;
namespace theme = app::theme;
namespace palette = app::theme::palette;
using app::HomeDialog;

// Gives the message that closes a dialog; build hands it to the Cancel button, the backdrop and
// the card, so these ways out act alike. None yields an empty factory. The switch has no default,
// so a compiler can warn when a new dialog kind is not handled.
MessageFactory cancel_of(HomeDialog dialog) {
  switch (dialog) {
    case HomeDialog::CreateBoard: return message_of(app::msg::CloseCreateBoard{});
    case HomeDialog::Import: return message_of(app::msg::CloseImportBoard{});
    case HomeDialog::CreateProject: return message_of(app::msg::CloseCreateProject{});
    case HomeDialog::DeleteBoard: return message_of(app::msg::CancelDeleteBoard{});
    case HomeDialog::Rename: return message_of(app::msg::CancelBoardAction{});
    case HomeDialog::None: break;
  }
  return {};
}

// Builds the single-line field shared by the create and rename dialogs. It starts empty;
// show_state fills in the text from the state right after build.
TextInput* name_input(std::string_view id, std::string_view placeholder, TextMessage on_change, MessageFactory submit,
                      const Dispatch& dispatch, QWidget* parent) {
  TextInput* input =
      text_input(TextInputOptions{id, placeholder, false, false, std::move(on_change), std::move(submit)}, "",
                 dispatch, parent);
  input->setTextMargins(12, 10, 12, 10);
  QFont font = input->font();
  font.setPixelSize(15);
  input->setFont(font);
  return input;
}

// One list serves two dialogs, and import decides which message a choice sends. The callback owns
// a copy of options because the vector in build is local and gone once the dialog is up.
PickList* project_pick_list(bool import, const std::vector<app::ProjectChoice>& options, const Dispatch& dispatch,
                            QWidget* parent) {
  auto* list = new PickList(home_dialog_texts::kSelectProject, [options, import](std::int32_t i) {
    // The row number is pulled into range before the lookup: with three projects, row 7 becomes 2
    // and row -1 becomes 0.
    const app::ProjectChoice chosen = options.at(static_cast<std::size_t>(
        std::clamp<std::int32_t>(i, 0, static_cast<std::int32_t>(options.size()) - 1)));
    if (import) return app::Message(std::in_place_type<app::msg::ImportProjectSelected>, app::msg::ImportProjectSelected{chosen});
    return app::Message(std::in_place_type<app::msg::NewBoardProjectSelected>, app::msg::NewBoardProjectSelected{chosen});
  }, dispatch, parent);
  list->setObjectName(QStringLiteral("project-pick-list"));
  list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return list;
}

// Turns the chosen project back into a row number, since the list works with positions. A choice
// that is not among the options leaves nothing selected.
void show_project_choice(PickList* list, const std::vector<app::ProjectChoice>& options,
                         const std::optional<app::ProjectChoice>& chosen) {
  std::optional<std::size_t> selected;
  // Testing chosen in the loop condition skips the search when nothing is picked and guards the
  // dereference below. Without a break, the last of several equal entries wins.
  for (std::size_t i = 0; chosen && i < options.size(); ++i) {
    if (options[i] == *chosen) selected = i;
  }
  list->show_options(option_labels(options, [](const app::ProjectChoice& o) { return o.name; }), selected);
}

}  // namespace

// Creates no widgets; the first show_state that asks for a dialog does. overlay_parent becomes the
// parent of each backdrop.
HomeDialogs::HomeDialogs(QWidget* overlay_parent, Dispatch dispatch)
    : parent_(overlay_parent), dispatch_(std::move(dispatch)) {}

// Safe to call with an unchanged state: the dialog then stays in place and only its contents are
// refreshed, so typing does not cost the field its focus or cursor.
void HomeDialogs::show_state(const app::AppState& state) {
  const app::HomeState& home = state.home;
  const HomeDialog wanted = app::home_dialog_of(home);
  // The variant holds what build bakes into the widgets beyond the dialog kind. Switching from
  // renaming a board to renaming a project keeps the kind Rename, yet needs another title and
  // placeholder, so the changed variant forces a rebuild.
  std::string variant;
  // Relies on home_dialog_of answering DeleteBoard only when delete_target is set.
  if (wanted == HomeDialog::DeleteBoard) variant = home.delete_target->title;
  if (wanted == HomeDialog::Rename) variant = home.rename_is_project ? "project" : "board";
  if (wanted != shown_ || variant != shown_variant_) {
    shown_ = wanted;
    shown_variant_ = std::move(variant);
    if (backdrop_ != nullptr) {
      // Hiding takes the old dialog off screen at once, while deleteLater puts off the deletion
      // until control is back in the event loop. The state change may stem from a button inside
      // this very dialog, whose handler must be able to finish.
      backdrop_->hide();
      backdrop_->deleteLater();
    }
    // These pointers lead into the dialog being dropped, and each dialog kind sets only some of
    // them. build also tests input_ to decide on focus, so a leftover would send focus to a dying
    // field.
    backdrop_ = nullptr;
    card_ = nullptr;
    primary_ = nullptr;
    input_ = nullptr;
    project_list_ = nullptr;
    visibility_list_ = nullptr;
    file_button_ = nullptr;
    if (shown_ != HomeDialog::None) build(state);
  }
  if (shown_ == HomeDialog::None) return;
  // From here on the widgets for shown_ exist, so each case may use the pointers its counterpart
  // in build has set.
  const std::vector<app::ProjectChoice> options = app::project_options(home.projects);
  switch (shown_) {
    case HomeDialog::CreateBoard:
      input_->show_value(home.new_board_name);
      show_project_choice(project_list_, options, home.new_board_project);
      // The order matters: row 0 is the label for false and row 1 the label for true, which
      // matches the i == 1 test in the list's callback.
      visibility_list_->show_options({std::string(app::visibility_label(false)), std::string(app::visibility_label(true))},
                                     home.new_board_public ? 1 : 0);
      // The label switches while the request runs, and the enabled flag comes from the shared rule
      // rather than from the widgets.
      set_form_button(primary_, home.creating_board ? home_dialog_texts::kCreating : home_dialog_texts::kCreate,
                      app::create_board_enabled(home));
      break;
    case HomeDialog::Import: {
      show_project_choice(project_list_, options, home.import_project);
      const QString label = qt_text(app::import_file_label(home.import_file));
      // Finds the text by the object name that build gives it, so the two names must stay equal.
      if (auto* text = file_button_->findChild<QLabel*>(QStringLiteral("label")); text && text->text() != label) {
        text->setText(label);
      }
      set_form_button(primary_, home.importing ? home_dialog_texts::kImporting : home_dialog_texts::kImport,
                      app::import_enabled(home));
      break;
    }
    case HomeDialog::CreateProject:
      input_->show_value(home.new_project_name);
      set_form_button(primary_, home.creating_project ? home_dialog_texts::kCreating : home_dialog_texts::kCreate,
                      app::create_project_enabled(home));
      break;
    // Nothing to refresh: the question was written by build, and a new title arrives as a new
    // variant.
    case HomeDialog::DeleteBoard: break;
    case HomeDialog::Rename:
      input_->show_value(home.rename_text);
      set_form_button(primary_, home.renaming ? home_dialog_texts::kSaving : home_dialog_texts::kSave,
                      app::rename_enabled(home));
      break;
    case HomeDialog::None: break;
  }
}

// Expects shown_ to name a real dialog and the widget pointers to be null, as show_state arranges.
// The switch fills the body and picks title and primary action; the shared tail then adds the
// buttons, the card and the backdrop.
void HomeDialogs::build(const app::AppState& state) {
  const app::HomeState& home = state.home;
  backdrop_ = new Backdrop(theme::modal_backdrop_style(), cancel_of(shown_), dispatch_, parent_);
  backdrop_->setObjectName(QStringLiteral("home-dialog-backdrop"));
  // Created without a parent; modal_dialog_card receives it further down and makes it part of the
  // card.
  auto* body = new QWidget;
  QBoxLayout* column = column_layout(body, shown_ == HomeDialog::DeleteBoard ? 16 : 14);
  std::string title;
  std::optional<std::string_view> subtitle;
  MessageFactory primary_message;
  std::string primary_label;
  const std::vector<app::ProjectChoice> options = app::project_options(home.projects);
  switch (shown_) {
    case HomeDialog::CreateBoard:
      title = home_dialog_texts::kCreateBoard;
      // The field's submit and the primary button send the same message, so both routes create the
      // board.
      input_ = name_input("new-board-name", home_dialog_texts::kBoardNamePlaceholder,
                          text_message_of<app::msg::NewBoardNameChanged>(), message_of(app::msg::CreateBoard{}),
                          dispatch_, body);
      column->addWidget(input_);
      project_list_ = project_pick_list(false, options, dispatch_, body);
      column->addWidget(project_list_);
      visibility_list_ = new PickList("", [](std::int32_t i) {
        return app::Message(std::in_place_type<app::msg::NewBoardPublicToggled>, app::msg::NewBoardPublicToggled{i == 1});
      }, dispatch_, body);
      visibility_list_->setObjectName(QStringLiteral("visibility-pick-list"));
      visibility_list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      column->addWidget(visibility_list_);
      primary_message = message_of(app::msg::CreateBoard{});
      primary_label = home_dialog_texts::kCreate;
      break;
    case HomeDialog::Import: {
      title = home_dialog_texts::kImportBoard;
      subtitle = home_dialog_texts::kImportSubtitle;
      project_list_ = project_pick_list(true, options, dispatch_, body);
      column->addWidget(project_list_);
      const theme::SurfaceButton look = theme::kBorderedSurfaceButton;
      // look is copied into the lambda because the local variable ends with this case while the
      // button lives on.
      file_button_ = new StyledButton([look](theme::ButtonStatus s) { return theme::surface_button_style(look, s); },
                                      dispatch_, body);
      file_button_->setObjectName(QStringLiteral("import-file"));
      file_button_->set_message(message_of(app::msg::PickBackupFile{}));
      QLabel* label = text_label(app::import_file_label(home.import_file), type_scale::kBodyLarge, palette::kBodyText,
                                 file_button_);
      label->setObjectName(QStringLiteral("label"));
      row_layout(file_button_, 0, spacing::kMdPlus, spacing::kXl)->addWidget(label);
      file_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      column->addWidget(file_button_);
      primary_message = message_of(app::msg::ImportBoard{});
      primary_label = home_dialog_texts::kImport;
      break;
    }
    case HomeDialog::CreateProject:
      title = home_dialog_texts::kCreateProject;
      input_ = name_input("new-project-name", home_dialog_texts::kProjectNamePlaceholder,
                          text_message_of<app::msg::NewProjectNameChanged>(), message_of(app::msg::CreateProject{}),
                          dispatch_, body);
      column->addWidget(input_);
      primary_message = message_of(app::msg::CreateProject{});
      primary_label = home_dialog_texts::kCreate;
      break;
    case HomeDialog::DeleteBoard: {
      title = home_dialog_texts::kDeleteBoard;
      QLabel* question = text_label(std::string(home_dialog_texts::kDeleteQuestionPrefix) + home.delete_target->title +
                                        std::string(home_dialog_texts::kDeleteQuestionSuffix),
                                    type_scale::kBodyLarge, palette::kBodyText, body);
      question->setObjectName(QStringLiteral("delete-question"));
      // The title can be of any length, so the question is allowed to run over several lines.
      question->setWordWrap(true);
      column->addWidget(question);
      primary_message = message_of(app::msg::ConfirmDeleteBoard{home.delete_target->id});
      primary_label = home_dialog_texts::kDelete;
      break;
    }
    case HomeDialog::Rename:
      title = home.rename_is_project ? home_dialog_texts::kRenameProject : home_dialog_texts::kRenameBoard;
      input_ = name_input(
          "rename-input", home.rename_is_project ? home_dialog_texts::kProjectName : home_dialog_texts::kBoardName,
          text_message_of<app::msg::RenameTextChanged>(), message_of(app::msg::SubmitRename{}), dispatch_, body);
      column->addWidget(input_);
      primary_message = message_of(app::msg::SubmitRename{});
      primary_label = home_dialog_texts::kSave;
      break;
    // show_state does not call build for None; the case completes the switch.
    case HomeDialog::None: return;
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(spacing::kLg);
  // The stretch takes up the free width and pushes both buttons to the right edge.
  buttons->addStretch(1);
  StyledButton* cancel = form_button(home_dialog_texts::kCancel, cancel_of(shown_), false, true, dispatch_, body);
  cancel->setObjectName(QStringLiteral("dialog-cancel"));
  buttons->addWidget(cancel);
  // The label given here is the idle one. For the dialogs with a form, show_state sets the label
  // and enabled state again before the user sees them.
  primary_ = form_button(primary_label, std::move(primary_message), true, true, dispatch_, body);
  primary_->setObjectName(QStringLiteral("dialog-primary"));
  buttons->addWidget(primary_);
  column->addLayout(buttons);
  card_ = modal_dialog_card(title, subtitle, body, cancel_of(shown_), dispatch_);
  card_->setObjectName(QStringLiteral("home-dialog"));
  backdrop_->set_content(card_);
  backdrop_->show();
  // Puts the dialog above widgets that already exist on the parent; HomeScreen repeats the raise
  // after each state to keep the full order.
  backdrop_->raise();
  // Import and delete dialogs have no text field and leave input_ null.
  if (input_ != nullptr) input_->setFocus();
}

}  // namespace kavelo::desktop
