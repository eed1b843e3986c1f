/*
 * Builds the task card popups from two sources: the selected cards' fields say what is chosen, and
 * the property panel state supplies the lists, the typed texts and which editor is open. Status
 * and tags share the row and editor functions, told apart by a kind of "status" or "tag" that goes
 * into keys, rules and messages. Refreshers cover the text inputs and the colour panel, but none
 * adds or removes rows, so a changed list, choice or open menu shows only when the popup is built
 * again.
 */
#include <QBoxLayout>
#include <QLabel>

#include <algorithm>
#include <tuple>

#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/screens/colour_picker.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "popup_builder.hpp"

// The task card's popups: colour, status, dates, assignee and tags, with the status and tag editors.
namespace kavelo::desktop::popups {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace task_theme = app::theme;
namespace task_palette = app::theme::palette;
namespace task_texts = app::texts::popup;

// Gives the bare row button without content; the caller installs the layout and labels. The
// selected state is captured by value and repeated as a property. The width expands to fill the
// column while the height stays that of the content.
StyledButton* list_button(bool selected, MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  auto* button = new StyledButton(
      [selected](task_theme::ButtonStatus s) { return task_theme::list_item_button_style(selected, s); }, dispatch,
      parent);
  button->setProperty("kavelo_selected", selected);
  button->set_message(std::move(message));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// A button of one text: `size` px in `color`, with the padding around it.
StyledButton* option_text_button(std::string_view text, int size, const task_theme::Color& color, int vertical,
                                 int horizontal, StyledButton::StyleFunction style, MessageFactory message,
                                 const Dispatch& dispatch, QWidget* parent) {
  auto* button = new StyledButton(std::move(style), dispatch, parent);
  button->set_message(std::move(message));
  // The text is a child label in the button's own layout, so the vertical and horizontal padding
  // are that layout's margins and not part of the style.
  row_layout(button, 0, vertical, horizontal)->addWidget(text_label(text, size, color, button));
  return button;
}

// One status or tag row: its colour, its name, "✓" when chosen and the kind shows it (tags), and the "•••"
// menu; the label menu under it while it is open.
void option_row_of_label(PopupBuilder& b, std::string_view kind, const app::TaskLabel& label, bool selected,
                         bool show_check) {
  auto* line = new QWidget(b.body());
  line->setObjectName(qt_text(label.id));
  QBoxLayout* row = row_layout(line, spacing::k2xs);
  // The row holds two separate buttons, so that opening the menu does not also choose the label.
  // This one takes the spare width through its stretch of 1, and the menu button keeps its own
  // size at the right.
  StyledButton* pick = list_button(selected, app::task_label_choice(kind, label.id), b.dispatch, line);
  pick->setObjectName(QStringLiteral("option-choose"));
  QBoxLayout* inner = row_layout(pick, spacing::kMd, spacing::kXsPlus, spacing::kLg);
  // A radius of 6 is half of the 12 px side, which turns the square box into a circle.
  auto* dot = new Box(
      task_theme::rounded_fill_style(app::parse_hex_color(label.color), task_theme::CornerRadii{6, 6, 6, 6}), pick);
  dot->setObjectName(QStringLiteral("option-dot"));
  dot->setFixedSize(12, 12);
  inner->addWidget(dot, 0, Qt::AlignVCenter);
  inner->addWidget(text_label(label.label, type_scale::kBody, task_palette::kStrongText, pick), 1);
  if (selected && show_check) {
    inner->addWidget(text_label(task_texts::kChosenMark, type_scale::kSmall, task_palette::kAccentBlue, pick));
  }
  row->addWidget(pick, 1);
  // The key is made from the kind and the id together. The same key goes into the toggle message
  // and is compared with the open menu below, so both must come from this one call.
  const std::string key = app::task_label_menu_key(kind, label.id);
  StyledButton* more = option_text_button(task_texts::kLabelMenu, type_scale::kCaption, task_palette::kMutedSlate,
                                          spacing::kXsPlus, spacing::kMd, task_theme::muted_text_button_style,
                                          message_of(app::msg::TaskLabelMenuToggled{key}), b.dispatch, line);
  more->setObjectName(QStringLiteral("option-menu"));
  more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(more);
  b.column->addWidget(line);
  const app::PropertyPanelState& panel = b.context.state.panel;
  // Only the row whose key is the open one goes on to build a menu. The row itself is already in
  // the column, so the menu added next lands directly beneath it.
  if (panel.open_label_menu != key) return;
  auto* menu = new Box(
      task_theme::rounded_fill_style(task_palette::kSurfaceF6F7F9, task_theme::CornerRadii{6, 6, 6, 6}), b.body());
  menu->setObjectName(QStringLiteral("label-menu"));
  QBoxLayout* menu_column = column_layout(menu, spacing::kSm, spacing::kMd, spacing::kMd);
  // The input starts from the text being edited in the panel state and not from label.label, so a
  // half-typed name survives when the popup is built again.
  TextInput* name = text_input(TextInputOptions{.id = "label-name-input",
                                                .placeholder = task_texts::kLabelNamePlaceholder,
                                                .on_change = text_message_of<app::msg::TaskLabelNameEdited>(),
                                                .on_submit = message_of(app::msg::TaskLabelRenamed{})},
                               panel.label_name_text, b.dispatch, menu);
  menu_column->addWidget(name);
  menu_column->addWidget(view_color_swatches(label.color, text_message_of<app::msg::TaskLabelRecolored>(), b.dispatch, menu));
  // The delete message, like the rename one, is built without a label id. Nothing sent from this
  // menu names the label, so the open menu key in the state is what ties the two to it.
  StyledButton* remove = option_text_button(task_texts::kDeleteLabel, type_scale::kSmall, task_palette::kDangerText,
                                            spacing::kXs, spacing::kMd, task_theme::danger_text_button_style,
                                            message_of(app::msg::TaskLabelDeleted{}), b.dispatch, menu);
  remove->setObjectName(QStringLiteral("label-delete"));
  menu_column->addWidget(remove, 0, Qt::AlignLeft);
  b.column->addWidget(menu);
  // Registered only while the menu is open, as the input does not exist otherwise.
  b.on_refresh([name](const PopupContext& c) { name->show_value(c.state.panel.label_name_text); });
}

// The add-status or add-tag button (`kAddStatus`, `kAddTag`), and the add form while a label of that kind is
// being added; nothing for a board of no project, where there is nowhere to add one.
void option_editor_row(PopupBuilder& b, std::string_view kind) {
  const app::PropertyPanelState& panel = b.context.state.panel;
  // Without a project the function adds neither button nor form, so callers can call it
  // unconditionally.
  if (!panel.task_project_id) return;
  const app::TaskLabelListRule rule = app::task_label_list_rule(kind);
  // One field holds the kind being added, so the form can be open for statuses or for tags but not
  // for both at once.
  const bool adding = panel.adding_label_kind == kind;
  // The button and the form exclude each other. Pressing the button sends only the start message;
  // the form appears when a later build finds the kind set in the state.
  if (!adding) {
    StyledButton* add = option_text_button(
        rule.add_text, type_scale::kBody, task_palette::kAccentBlue, spacing::kSm, spacing::kLg,
        [](task_theme::ButtonStatus s) { return task_theme::list_item_button_style(false, s); },
        message_of(app::msg::TaskLabelAddStarted{std::string(kind)}), b.dispatch, b.body());
    add->setObjectName(QStringLiteral("option-add"));
    add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b.column->addWidget(add);
    return;
  }
  auto* form = new QWidget(b.body());
  form->setObjectName(QStringLiteral("option-editor"));
  QBoxLayout* column = column_layout(form, spacing::kSm, spacing::kMd, spacing::kMd);
  // Submitting from the input sends the same message as the create button below, with the kind in
  // it, so both ways add the label alike.
  TextInput* name = text_input(TextInputOptions{.id = "new-label-input",
                                                .placeholder = rule.name_placeholder,
                                                .on_change = text_message_of<app::msg::NewTaskLabelNameEdited>(),
                                                .on_submit = message_of(app::msg::TaskLabelAddSubmitted{std::string(kind)})},
                               panel.new_label_name_text, b.dispatch, form);
  column->addWidget(name);
  column->addWidget(
      view_color_swatches(panel.new_label_color, text_message_of<app::msg::NewTaskLabelColorPicked>(), b.dispatch, form));
  auto* buttons = new QWidget(form);
  QBoxLayout* row = row_layout(buttons, spacing::kMd);
  // Both tuples must deduce to the same type to form one braced list. The ids decay to const char
  // pointers there, which is why they are converted with fromLatin1 instead of QStringLiteral,
  // which takes literals only.
  for (const auto& [text, id, message] :
       {std::tuple{task_texts::kAddLabel, "option-create", message_of(app::msg::TaskLabelAddSubmitted{std::string(kind)})},
        std::tuple{task_texts::kCancel, "option-cancel", message_of(app::msg::TaskLabelAddCancelled{})}}) {
    StyledButton* button =
        option_text_button(text, type_scale::kSmall, task_palette::kStrongText2, spacing::kXs, spacing::kLg,
                           task_theme::outline_button_style, message, b.dispatch, buttons);
    button->setObjectName(QString::fromLatin1(id));
    row->addWidget(button);
  }
  row->addStretch(1);
  column->addWidget(buttons);
  b.column->addWidget(form);
  // Keeps the input in step with the state, for example when the stored text changes by something
  // other than typing.
  b.on_refresh([name](const PopupContext& c) { name->show_value(c.state.panel.new_label_name_text); });
}

void hint(PopupBuilder& b, std::string_view text) {
  QLabel* label = text_label(text, type_scale::kSmall, task_palette::kHintText, b.body());
  label->setObjectName(QStringLiteral("hint"));
  b.column->addWidget(label);
}

void task_colour_popup(PopupBuilder& b) {
  // The card fields are read again on every call, so the panel follows the selection's colour
  // after a refresh as well.
  b.colours(app::kTaskCardPalette, text_message_of<app::msg::TaskCardColorPicked>(),
            [](const PopupContext& c) { return app::read_task_card_fields(c.items).color; });
}

void task_status_popup(PopupBuilder& b) {
  const app::TaskCardFields fields = app::read_task_card_fields(b.context.items);
  b.body()->setFixedWidth(230);
  // A card has one status, so a plain id comparison selects at most one row as long as the ids are
  // distinct.
  for (const app::TaskLabel& status : b.context.state.panel.task_statuses) {
    // The chosen status shows by its highlight alone.
    option_row_of_label(b, "status", status, status.id == fields.status, false);
  }
  if (b.context.state.panel.task_statuses.empty()) {
    // The hint is chosen with task_meta_answered, so an empty list can read differently before and
    // after the answer has arrived.
    hint(b, app::task_label_list_rule("status", b.context.state.panel.task_meta_answered).empty_hint);
  }
  // Added even when the list is empty, so a status can be cleared at any time. It is the selected
  // row when the card's status is empty.
  StyledButton* clear = list_button(fields.status.empty(), message_of(app::msg::TaskCardStatusCleared{}), b.dispatch,
                                    b.body());
  clear->setObjectName(QStringLiteral("no-status"));
  row_layout(clear, 0, spacing::kSm, spacing::kLg)
      ->addWidget(text_label(task_texts::kNoStatus, type_scale::kBody, task_palette::kStrongText, clear));
  b.column->addWidget(clear);
  option_editor_row(b, "status");
}

void task_date_popup(PopupBuilder& b) {
  // The fields show the texts held in the panel state, not the card's own dates, so unfinished
  // input is kept as typed.
  const app::PropertyPanelState& panel = b.context.state.panel;
  QWidget* from = date_field_row(task_texts::kDateFrom, panel.task_start_date_text,
                                 text_message_of<app::msg::TaskCardStartDateEdited>(), b.dispatch, b.body());
  from->setObjectName(QStringLiteral("date-from"));
  QWidget* to = date_field_row(task_texts::kDateTo, panel.task_end_date_text,
                               text_message_of<app::msg::TaskCardEndDateEdited>(), b.dispatch, b.body());
  to->setObjectName(QStringLiteral("date-to"));
  b.column->addWidget(from);
  b.column->addWidget(to);
  QBoxLayout* row = b.row(8);
  // Neither message is given the dates. The edits reach the state through the two fields' own
  // messages, and applying relies on what they left there.
  for (const auto& [label, message] :
       {std::pair{task_texts::kApplyDates, message_of(app::msg::TaskCardDatesApplied{})},
        std::pair{task_texts::kClearDates, message_of(app::msg::TaskCardDatesCleared{})}}) {
    auto* button = new StyledButton([](task_theme::ButtonStatus s) { return task_theme::outline_button_style(s); },
                                    b.dispatch, b.body());
    button->setObjectName(qt_text(label));
    button->set_message(message);
    row_layout(button, 0, spacing::kXsPlus, spacing::kXl)
        ->addWidget(text_label(label, type_scale::kSmall, task_palette::kBodyText, button));
    row->addWidget(button);
  }
  row->addStretch(1);
  // `from` and `to` are whole rows with a caption, so date_field_input is needed to reach the
  // input inside each before its text can be set.
  b.on_refresh([from, to](const PopupContext& c) {
    date_field_input(from)->show_value(c.state.panel.task_start_date_text);
    date_field_input(to)->show_value(c.state.panel.task_end_date_text);
  });
}

// The member's avatar picture, or a circle of the member's colour with the initials.
QWidget* member_avatar(const app::AssigneeCandidate& member, const app::AppState& state, QWidget* parent) {
  // The picture needs three things: a url, an entry for it in the image map and a non-empty image
  // in that entry. If one is missing, as while a picture has not been loaded, the initials are
  // drawn instead.
  if (member.avatar_url) {
    const auto found = state.board.avatar_images.find(*member.avatar_url);
    if (found != state.board.avatar_images.end() && found->second) return avatar_circle(found->second, member.name, 20, 10, parent);
  }
  // The radius of 10 is half the 20 px side, giving a circle of the same size as the one asked for
  // with a picture, so names line up in both cases.
  auto* circle = new Box(
      task_theme::rounded_fill_style(app::parse_hex_color(member.color), task_theme::CornerRadii{10, 10, 10, 10}),
      parent);
  circle->setObjectName(QStringLiteral("member-initials"));
  circle->setFixedSize(20, 20);
  QLabel* initials = text_label(app::member_initials(member.name), type_scale::kTiny, task_palette::kWhite, circle);
  initials->setAlignment(Qt::AlignCenter);
  row_layout(circle, 0)->addWidget(initials, 1);
  return circle;
}

void task_assignee_popup(PopupBuilder& b) {
  const app::TaskCardFields fields = app::read_task_card_fields(b.context.items);
  b.body()->setFixedWidth(210);
  b.column->setSpacing(spacing::k2xs);
  // Each row carries the member's user id in its message and is selected by that id, so two
  // members with the same name remain distinct.
  for (const app::AssigneeCandidate& member : b.context.state.panel.assignee_candidates) {
    StyledButton* button = list_button(member.user_id == fields.assignee,
                                       message_of(app::msg::TaskCardAssigneePicked{member.user_id}), b.dispatch, b.body());
    button->setObjectName(qt_text(member.user_id));
    QBoxLayout* row = row_layout(button, spacing::kMd, spacing::kXsPlus, spacing::kLg);
    row->addWidget(member_avatar(member, b.context.state, button));
    row->addWidget(text_label(member.name, type_scale::kBody, task_palette::kStrongText, button), 1);
    b.column->addWidget(button);
  }
  // An empty candidate list is shown as loading; the row for no assignee still follows and stays
  // usable.
  if (b.context.state.panel.assignee_candidates.empty()) hint(b, task_texts::kLoading);
  // Selected when the assignee is empty. An assignee who is not among the candidates therefore
  // leaves every row unselected, this one included.
  StyledButton* nobody = list_button(fields.assignee.empty(), message_of(app::msg::TaskCardAssigneeCleared{}),
                                     b.dispatch, b.body());
  nobody->setObjectName(QStringLiteral("no-assignee"));
  row_layout(nobody, 0, spacing::kXsPlus, spacing::kLg)
      ->addWidget(text_label(task_texts::kNoAssignee, type_scale::kBody, task_palette::kStrongText, nobody));
  b.column->addWidget(nobody);
}

void task_tags_popup(PopupBuilder& b) {
  const app::TaskCardFields fields = app::read_task_card_fields(b.context.items);
  b.body()->setFixedWidth(230);
  for (const app::TaskLabel& tag : b.context.state.panel.task_tags) {
    // A card can hold several tags, so each listed tag is searched for among them by id. With tags
    // a and c on the card and a, b, c in the list, the first and third rows are chosen. A
    // differing name or colour does not matter.
    const bool chosen = std::any_of(fields.tags.begin(), fields.tags.end(),
                                    [&](const app::TaskLabel& t) { return t.id == tag.id; });
    option_row_of_label(b, "tag", tag, chosen, true);
  }
  if (b.context.state.panel.task_tags.empty()) hint(b, app::task_label_list_rule("tag").empty_hint);
  // The editor comes last, so its button or form stays below the tag rows and any open label menu.
  option_editor_row(b, "tag");
}

}  // namespace

// The fill functions are local to this source, so these ids are the only way to reach them from
// elsewhere.
void add_task_card_popups(PopupTable& table) {
  table.add("tc-color", task_colour_popup);
  table.add("tc-status", task_status_popup);
  table.add("tc-date", task_date_popup);
  table.add("tc-assignee", task_assignee_popup);
  table.add("tc-tags", task_tags_popup);
}

}  // namespace kavelo::desktop::popups
