/*
 * Shows who can reach a board and lets its owner change that. The constructor builds the lasting
 * parts: the card, the scrolling body and the invite input. show_state passes the query to the
 * input, then calls rebuild if anything else in its copy of the share state differs. rebuild
 * replaces the role picker, the suggestions and the sections below, using the helper functions
 * above it. Keeping the input out of the rebuild lets focus and cursor survive while results
 * arrive. Presses and picks go out as messages through dispatch_.
 */
#include "kavelo/desktop/screens/share_dialog.hpp"

#include <algorithm>

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/app/view/share_dialog_rules.hpp"
#include "kavelo/app/view/texts/share_dialog_texts.hpp"
#include "kavelo/desktop/controls/pick_list.hpp"
#include "kavelo/desktop/controls/view_helpers.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace theme = app::theme;
namespace palette = app::theme::palette;
namespace icons = app::icons;
namespace share_texts = app::texts::share;

QLabel* share_dark(std::string_view text, int size, QWidget* parent) { return text_label(text, size, palette::kBodyText, parent); }
QLabel* share_muted(std::string_view text, int size, QWidget* parent) {
  return text_label(text, size, palette::kSecondaryText, parent);
}

// The icon's colour is fixed at creation; the style function deals with the button's background
// states. The same small padding on four sides keeps the button close to the icon's size.
StyledButton* icon_only_button(std::string_view icon, int size, const theme::Color& color, MessageFactory message,
                               const Dispatch& dispatch, QWidget* parent) {
  auto* b = new StyledButton([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietButton, s); },
                             dispatch, parent);
  b->set_message(std::move(message));
  row_layout(b, 0, spacing::kXs, spacing::kXs)->addWidget(new IconView(icon, QSize(size, size), to_qcolor(color), b));
  return b;
}

PickList* role_list(const app::RolePick& roles, ValueMessage pick, const Dispatch& dispatch, QWidget* parent) {
  auto* list = new PickList("", std::move(pick), dispatch, parent);
  // The options go in before the width is measured, since minimumSizeHint depends on them. A hint
  // of 96 gives a minimum of 120, and a hint of 150 gives 150.
  list->show_options(roles.options, roles.selected);
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // At least 120, and never narrower than its longest label.
  list->setMinimumWidth(std::max(120, list->minimumSizeHint().width()));
  return list;
}

QWidget* avatar_initial_circle(const app::ShareMemberRow& member, QWidget* parent) {
  // The null picture makes avatar_circle take its initial branch, so a member row shows a letter
  // in a 28 pixel circle.
  return avatar_circle(nullptr, app::member_initial_source(member), 28, 13, parent);
}

// The users the query found, each a button that invites them.
QWidget* suggestion_list(const app::ShareState& share, const Dispatch& dispatch, QWidget* parent) {
  // The list is worked out anew on each rebuild. It is a local copy, so the buttons below must not
  // refer into it once this function returns.
  const auto found = app::invite_suggestions(share);
  auto* suggestions = new QWidget(parent);
  suggestions->setObjectName(QStringLiteral("share-suggestions"));
  QBoxLayout* list = column_layout(suggestions, spacing::k2xs, spacing::kXs, spacing::kXs);
  for (const app::InviteSuggestion& suggestion : found) {
    const theme::SurfaceButton look = theme::kSurfaceButton;
    auto* b = new StyledButton([look](theme::ButtonStatus s) { return theme::surface_button_style(look, s); },
                               dispatch, suggestions);
    b->setObjectName(QStringLiteral("share-suggestion"));
    // The message carries the user's id rather than a position, so it still names the same person
    // if the results change order.
    b->set_message(message_of(app::msg::InviteMember{suggestion.id}));
    QBoxLayout* texts = column_layout(b, spacing::kHairline, spacing::kSm, spacing::kMd);
    texts->addWidget(share_dark(suggestion.username, type_scale::kBody, b));
    texts->addWidget(share_muted(suggestion.email, type_scale::kCaption, b));
    list->addWidget(b);
  }
  return suggestions;
}

// The board's public link with its copy button.
QWidget* link_row(const app::AppState& state, const Dispatch& dispatch, QWidget* parent) {
  const app::ShareState& share = state.share;
  auto* row = new Box(theme::bordered_panel_style(theme::BorderedPanel::White10), parent);
  row->setObjectName(QStringLiteral("share-link-row"));
  QBoxLayout* link_line = row_layout(row, spacing::kMd, spacing::kMd, spacing::kLg);
  link_line->addWidget(new IconView(icons::kChainIcon, QSize(16, 16), to_qcolor(palette::kSecondaryText), row), 0,
                       Qt::AlignVCenter);
  QLabel* link =
      share_dark(app::public_board_link(state.session.asset_base, share.share_board_id), type_scale::kSmall, row);
  link->setObjectName(QStringLiteral("share-link"));
  // Ignored lets the label shrink below its text's width. A long address is then cut off at the
  // edge instead of widening the row and pushing the copy button out of view.
  link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  link_line->addWidget(link, 1, Qt::AlignVCenter);
  // The copied flag picks the icon and the object name together. The message is the same in both
  // cases, so the link can be copied again while the check mark shows.
  StyledButton* copy_icon = icon_only_button(share.link_copied ? icons::kCheckIcon : icons::kCopyIcon, 16,
                                             palette::kBodyText, message_of(app::msg::CopyBoardLink{}), dispatch, row);
  copy_icon->setObjectName(share.link_copied ? QStringLiteral("copy-link-icon-copied") : QStringLiteral("copy-link-icon"));
  link_line->addWidget(copy_icon, 0, Qt::AlignVCenter);
  return row;
}

// Who may open the public link, and the button that copies it.
void add_link_access(QBoxLayout* column, const app::ShareState& share, const Dispatch& dispatch, QWidget* parent) {
  // These layouts start without a parent and get one when added to column. Layouts do not own
  // widgets, so the labels and the list are given parent explicitly and are destroyed with it.
  auto* access = new QHBoxLayout;
  auto* access_texts = new QVBoxLayout;
  access_texts->setSpacing(spacing::k2xs);
  access_texts->addWidget(share_dark(share_texts::kPublicLinkAccess, type_scale::kBody, parent));
  access_texts->addWidget(share_muted(share_texts::kPublicLinkHint, type_scale::kCaption, parent));
  access->addLayout(access_texts, 1);
  // The picker gets a function, not a finished message, because the message depends on the option
  // chosen later.
  PickList* access_list = role_list(app::link_access_pick(share), &app::link_access_picked, dispatch, parent);
  access_list->setObjectName(QStringLiteral("link-access"));
  access->addWidget(access_list, 0, Qt::AlignVCenter);
  column->addLayout(access);
  // A second way to copy, sending the same message as the icon in link_row. Both follow
  // link_copied, so they change together.
  StyledButton* copy_text =
      text_button(app::copy_link_text(share.link_copied), message_of(app::msg::CopyBoardLink{}), dispatch, parent);
  copy_text->setObjectName(QStringLiteral("copy-link-text"));
  column->addWidget(copy_text, 0, Qt::AlignLeft);
}

// The open embed section: the snippet with its copy and revoke buttons, the embed being made, or the button
// that makes one; then the note under them.
void add_embed_body(QBoxLayout* column, const app::AppState& state, const Dispatch& dispatch, QWidget* parent) {
  const app::ShareState& share = state.share;
  // The order of the branches matters. An existing snippet wins even while share_busy is set, so
  // its copy and revoke buttons stay. Without a snippet, the busy state replaces the create
  // button, which keeps a second request from being started here.
  if (const std::optional<std::string> snippet = app::embed_snippet(state.session, share)) {
    auto* code_panel = new Box(theme::bordered_panel_style(theme::BorderedPanel::Light6), parent);
    QLabel* code = share_dark(*snippet, type_scale::kCaption, code_panel);
    code->setObjectName(QStringLiteral("embed-code"));
    // QLabel guesses the format by default and could render an HTML snippet instead of showing its
    // source. Plain text keeps the code readable as code.
    code->setTextFormat(Qt::PlainText);
    code->setWordWrap(true);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selecting text needs mouse events. With this attribute on they would pass the label by, and
    // the selection flag above would have no effect.
    code->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    column_layout(code_panel, 0, spacing::kMd, spacing::kMd)->addWidget(code);
    column->addWidget(code_panel);
    auto* actions = new QHBoxLayout;
    StyledButton* copy_code =
        text_button(app::copy_embed_text(share.embed_copied), message_of(app::msg::CopyEmbedCode{}), dispatch, parent);
    copy_code->setObjectName(QStringLiteral("copy-embed"));
    actions->addWidget(copy_code);
    StyledButton* revoke = icon_only_button(icons::kTrashIcon, 15, palette::kErrorText,
                                            message_of(app::msg::DeleteEmbed{}), dispatch, parent);
    revoke->setObjectName(QStringLiteral("revoke-embed"));
    actions->addWidget(revoke);
    // The stretch keeps the two buttons together at the left.
    actions->addStretch(1);
    column->addLayout(actions);
  } else if (share.share_busy) {
    QLabel* creating = share_muted(share_texts::kCreatingEmbed, type_scale::kBody, parent);
    creating->setObjectName(QStringLiteral("embed-creating"));
    column->addWidget(creating);
  } else {
    StyledButton* create = text_button(share_texts::kCreateEmbed, message_of(app::msg::CreateEmbed{}), dispatch, parent);
    create->setObjectName(QStringLiteral("create-embed"));
    column->addWidget(create, 0, Qt::AlignLeft);
  }
  // Added after the branches, so the note appears whether or not an embed exists.
  QLabel* note = share_muted(share_texts::kEmbedNote, type_scale::kCaption, parent);
  note->setWordWrap(true);
  column->addWidget(note);
}

// The embed heading with the toggle that opens its section, and the section when open.
void add_embed_section(QBoxLayout* column, const app::AppState& state, const Dispatch& dispatch, QWidget* parent) {
  const app::ShareState& share = state.share;
  auto* embed = new QHBoxLayout;
  embed->addWidget(share_dark(share_texts::kEmbed, type_scale::kBody, parent), 1, Qt::AlignVCenter);
  StyledButton* toggle = text_button(app::embed_toggle_text(share.embed_section_open),
                                     message_of(app::msg::ToggleEmbedSection{}), dispatch, parent);
  // text_button has already installed a layout, so it can be used without a null check. The
  // smaller vertical margin makes the toggle lower than other text buttons, to suit a heading
  // line.
  toggle->layout()->setContentsMargins(spacing::kXl, spacing::kSm, spacing::kXl, spacing::kSm);
  toggle->setObjectName(QStringLiteral("embed-toggle"));
  embed->addWidget(toggle, 0, Qt::AlignVCenter);
  column->addLayout(embed);
  column->addWidget(share_muted(share_texts::kEmbedHint, type_scale::kCaption, parent));
  // A closed section gets no body widgets at all. Opening it changes the share state, which makes
  // show_state rebuild with them in place.
  if (share.embed_section_open) add_embed_body(column, state, dispatch, parent);
}

// One member: the avatar, name and e-mail, and the role, with a pick list and a remove button where it may
// be changed.
QWidget* member_row(const app::ShareMemberRow& member, const Dispatch& dispatch, QWidget* parent) {
  auto* row_widget = new QWidget(parent);
  row_widget->setObjectName(QStringLiteral("member-row"));
  QBoxLayout* row = row_layout(row_widget, spacing::kLg, spacing::kXs, 0);
  row->addWidget(avatar_initial_circle(member, row_widget), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(spacing::kHairline);
  names->addWidget(share_dark(member.username, type_scale::kBody, row_widget));
  names->addWidget(share_muted(member.email, type_scale::kCaption, row_widget));
  row->addLayout(names, 1);
  // The early return leaves a fixed role with a plain label and no remove button, so the controls
  // below exist just for members whose role may be changed.
  if (!app::member_role_editable(member)) {
    row->addWidget(share_muted(app::member_role_label(member.role), type_scale::kSmall, row_widget), 0,
                   Qt::AlignVCenter);
    return row_widget;
  }
  // The picker's function runs long after this call, when the row data it was built from is gone.
  // Capturing a copy of the id, not the member reference, keeps it valid.
  const std::string user_id = member.user_id;
  // The function receives the position of the chosen option, and member_role_picked turns it and
  // the id into a message. With several rows, each picker thus speaks for its own member.
  PickList* role = role_list(app::member_role_pick(member),
                             [user_id](std::int32_t i) { return app::member_role_picked(user_id, i); }, dispatch,
                             row_widget);
  role->setObjectName(QStringLiteral("member-role"));
  row->addWidget(role, 0, Qt::AlignVCenter);
  StyledButton* remove = icon_only_button(icons::kTrashIcon, 15, palette::kErrorText,
                                          message_of(app::msg::RemoveMember{member.user_id}), dispatch, row_widget);
  remove->setObjectName(QStringLiteral("remove-member"));
  row->addWidget(remove, 0, Qt::AlignVCenter);
  return row_widget;
}

void add_members(QBoxLayout* column, const app::ShareState& share, const Dispatch& dispatch, QWidget* parent) {
  column->addWidget(text_label(share_texts::kMembers, type_scale::kBody, palette::kBodyText, parent, Weight::Bold));
  const auto members = app::share_member_rows(share);
  // The notice depends on share_members, not on the rows made from it. The loop below runs in
  // either case, so a row made for an empty list would still appear under the notice.
  if (share.share_members.empty()) {
    QLabel* none = share_muted(share_texts::kNoMembers, type_scale::kSmall, parent);
    none->setObjectName(QStringLiteral("no-members"));
    column->addWidget(none);
  }
  for (const app::ShareMemberRow& member : members) column->addWidget(member_row(member, dispatch, parent));
}

}  // namespace

// Builds what stays for the dialog's lifetime. The sections that depend on state are missing until
// the first show_state call.
ShareDialog::ShareDialog(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("share-dialog"));
  auto* scroll = new QScrollArea;
  // The size is fixed, so opening a section or adding members lengthens the scrolled body and
  // leaves the card as it is.
  scroll->setFixedSize(432, 560);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("share-body"));
  body_layout_ = column_layout(body, spacing::k2xl);
  // The right margin leaves a gap between the content and the vertical scroll bar. It replaces the
  // zero margins column_layout has just set.
  body_layout_->setContentsMargins(0, 0, spacing::kLg, 0);

  invite_ = new QWidget(body);
  invite_->setObjectName(QStringLiteral("share-invite"));
  invite_layout_ = column_layout(invite_, spacing::kLg);
  role_row_ = new QWidget(invite_);
  // Left empty here; rebuild fills it. The layout must exist by then, as rebuild casts and uses it
  // without a check.
  row_layout(role_row_, spacing::kMd);
  invite_layout_->addWidget(role_row_);
  invite_input_ = text_input(TextInputOptions{"share-invite-query", share_texts::kInvitePlaceholder, false, false,
                                              text_message_of<app::msg::ShareSearchChanged>(), {}},
                             "", dispatch_, invite_);
  invite_input_->setTextMargins(12, 10, 12, 10);
  QFont font = invite_input_->font();
  font.setPixelSize(14);
  invite_input_->setFont(font);
  // Font and text margins feed into the size hint, so it is read after both are set. Fixed as a
  // minimum, it keeps the layout from squeezing the input.
  invite_input_->setMinimumHeight(invite_input_->sizeHint().height());
  invite_layout_->addWidget(invite_input_);
  body_layout_->addWidget(invite_);
  // The stretch stays last and takes the leftover height, which keeps short content at the top.
  // rebuild inserts its sections at index 1, between the invite area and this stretch.
  body_layout_->addStretch(1);
  // setWidget turns the body's background filling on, so the call that turns it off has to come
  // after this one. The scroll area also takes ownership of the body.
  scroll->setWidget(body);
  // The card's white shows through: the scrolling area paints no background of its own.
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

  card_ = modal_dialog_card(share_texts::kTitle, std::nullopt, scroll, message_of(app::msg::CloseShareDialog{}),
                            dispatch_, this);
  card_->setObjectName(QStringLiteral("share-card"));
  column_layout(this, 0)->addWidget(card_);
}

void ShareDialog::show_state(const app::AppState& state) {
  // This copy is what decides on a rebuild. A change in state outside it, such as another session
  // field, does not cause one by itself, so a section that comes to depend on such a value needs
  // it added here.
  Shown wanted{state.share, state.session.asset_base};
  // The query's own edits reach only the input: the sections do not depend on it.
  wanted.share.share_search_text.clear();
  wanted.share.share_search_generation = 0;
  // Done before the early return, because a change of the query alone leaves wanted equal to
  // *shown_ and would otherwise not reach the input.
  invite_input_->show_value(state.share.share_search_text);
  // While shown_ is empty there is nothing to compare with, so the first call goes on to rebuild.
  // After that, typing "an" and then "ann" with unchanged results stops here.
  if (shown_ && *shown_ == wanted) return;
  shown_ = std::move(wanted);
  rebuild(state);
}

void ShareDialog::rebuild(const app::AppState& state) {
  const app::ShareState& share = state.share;
  const bool owner = share.share_is_owner;
  // The invite area is hidden for others, not removed, so it keeps its place at index 0 and the
  // insertion below stays correct.
  invite_->setVisible(owner);

  clear_layout(role_row_->layout());
  // The cast holds because the constructor gave this row a layout from row_layout, which is a
  // QBoxLayout. clear_layout removed its items but left it installed.
  auto* role_line = static_cast<QBoxLayout*>(role_row_->layout());
  role_line->addWidget(share_dark(share_texts::kInviteWithRole, type_scale::kBody, role_row_), 0, Qt::AlignVCenter);
  role_line->addStretch(1);
  PickList* invite_role = role_list(app::invite_role_pick(share), &app::invite_role_picked, dispatch_, role_row_);
  invite_role->setObjectName(QStringLiteral("invite-role"));
  role_line->addWidget(invite_role);

  // Deletion is deferred because a rebuild may be reached from a click on one of these buttons,
  // which must outlive its own handler. The pointer is cleared at once, so a later rebuild without
  // results does not touch the old list.
  if (suggestions_ != nullptr) suggestions_->deleteLater();
  suggestions_ = nullptr;
  // Without results no list is made, so the invite area has no blank strip under the input. A new
  // list goes to the end of the layout, below the input.
  if (!share.share_search_results.empty()) {
    suggestions_ = suggestion_list(share, dispatch_, invite_);
    invite_layout_->addWidget(suggestions_);
  }

  if (rest_ != nullptr) rest_->deleteLater();
  // Widgets of the sections are children of rest_, so deleting it on the next rebuild removes them
  // in one step.
  rest_ = new QWidget;
  rest_->setObjectName(QStringLiteral("share-sections"));
  QBoxLayout* column = column_layout(rest_, spacing::k2xl);
  column->addWidget(link_row(state, dispatch_, rest_));
  // A user who is not the owner gets the link row and nothing more. Access, embed and member
  // controls are not created, rather than hidden or disabled.
  if (owner) {
    add_link_access(column, share, dispatch_, rest_);
    add_embed_section(column, state, dispatch_, rest_);
    add_members(column, share, dispatch_, rest_);
  }
  // Inserting into the layout makes rest_ a child of the body. The previous sections may still be
  // in the layout, then just behind the new ones, until their deferred deletion takes them out.
  body_layout_->insertWidget(1, rest_);
}

}  // namespace kavelo::desktop
