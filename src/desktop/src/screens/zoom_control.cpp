/*
 * Builds two floating control groups: the zoom row with its fold-out menu, and the share,
 * participants, cursors and report cluster with its participants panel. Both take the same path:
 * show_state reduces the app state to a Key, returns false when that equals the Key last shown,
 * and otherwise throws away the whole content_ subtree, builds a new one and returns true.
 * Whatever is drawn must therefore be reflected in the Key, or it goes stale. Clicks change
 * nothing here: the buttons send messages through dispatch_, and their effect is drawn by a later
 * show_state call.
 */
#include "kavelo/desktop/screens/zoom_control.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/board_bar_rules.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/report_rules.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace bar_texts = app::texts::board_bar;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// The parent owns the new button through Qt, so the returned pointer is valid only until that
// parent is destroyed; for the groups below that is the next rebuild.
StyledButton* styled(StyledButton::StyleFunction style, MessageFactory message, const Dispatch& dispatch,
                     QWidget* parent) {
  auto* button = new StyledButton(std::move(style), dispatch, parent);
  button->set_message(std::move(message));
  return button;
}

// A small text button: the label at `size` with the given padding, on a quiet hover button.
StyledButton* small_button(std::string_view label, int size, int vertical, int horizontal, MessageFactory message,
                           const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = styled([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietButton, s); },
                           std::move(message), dispatch, parent);
  row_layout(b, 0, vertical, horizontal)->addWidget(text_label(label, size, palette::kBodyText, b));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

// Yields an empty id when the session has no profile. build_panel compares participants with this
// value to leave the follow button off the user's own row, so with an empty id everyone whose id
// is not empty gets that button.
std::string current_user_id(const app::AppState& state) {
  return state.session.profile ? state.session.profile->id : std::string();
}

}  // namespace

// ---- Zoom

MessageFactory ZoomControl::fit_message() const {
  // The factory captures a copy of fit_area_ and dereferences it when called, not here, so
  // fit_area_ has to be filled by the time the menu is built.
  return [area = fit_area_]() { return app::Message(std::in_place_type<app::msg::ZoomToFit>, app::msg::ZoomToFit{*area}); };
}

ZoomControl::ZoomControl(Dispatch dispatch, QWidget* parent) : FloatingGroup(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("zoom-control"));
  // show_state adds its content through layout(), so the layout must be installed here, before the
  // first call.
  column_layout(this, 0);
}

bool ZoomControl::show_state(const app::AppState& state, const app::BoardScreenInputs& inputs) {
  // Without a snapshot the label shows the zoom as 100. Going from 100 to 110, or opening the
  // menu, gives a different Key and a rebuild; a second state with 100 and a closed menu does not.
  const Key key{inputs.snapshot ? inputs.snapshot->zoom_percent : 100, state.board.zoom_menu_open};
  if (key == shown_) return false;
  shown_ = key;
  // Deleting the old container destroys its row, menu and buttons with it, and Qt drops it from
  // the group's layout, so the new one added below takes its place.
  delete content_;
  content_ = new QWidget(this);
  auto* column = new CardFlowLayout(Qt::Vertical, 0, true, content_);
  // The row is made first: the group is pinned by its card's corner, which is the row's.
  auto* bar = new Card(theme::floating_panel_style(), content_);
  bar->setObjectName(QStringLiteral("zoom-row"));
  bar->set_padding(spacing::kXs, spacing::kSm, spacing::kXs, spacing::kSm);
  auto* row = new QWidget(bar);
  QBoxLayout* line = row_layout(row, spacing::kXs);
  line->addWidget(glyph_button("−", message_of(app::msg::ZoomOut{}), dispatch_, row));
  label_ = styled([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kStrongSmallButton, s); },
                  message_of(app::msg::ZoomMenuToggled{}), dispatch_, row);
  label_->setObjectName(QStringLiteral("zoom-label"));
  row_layout(label_, 0, 0, spacing::kLg)
      ->addWidget(text_label(app::zoom_label(key.percent), type_scale::kBody, palette::kStrongText2, label_));
  label_->setFixedHeight(28);
  line->addWidget(label_);
  line->addWidget(glyph_button("+", message_of(app::msg::ZoomIn{}), dispatch_, row));
  bar->content()->addWidget(row);
  if (key.menu_open) {
    auto* menu = new Card(theme::menu_card_style(), content_);
    menu->setObjectName(QStringLiteral("zoom-menu"));
    mark_as_popup(menu);
    menu->set_padding(spacing::kSm);
    menu->content()->setSpacing(spacing::k2xs);
    for (const auto& [label, message] : {std::pair{bar_texts::kZoomReset, message_of(app::msg::ZoomReset{})},
                                         std::pair{bar_texts::kZoomFit, fit_message()}}) {
      StyledButton* item = styled([](theme::ButtonStatus s) { return theme::menu_text_button_style(s); }, message,
                                  dispatch_, menu);
      row_layout(item, 0, spacing::kSmPlus, spacing::kLg)
          ->addWidget(text_label(label, type_scale::kBody, palette::kBodyText, item));
      item->setFixedWidth(200);
      menu->content()->addWidget(item);
    }
    // The menu joins the column before the bar, although it was created after it, which places it
    // above the zoom row.
    column->addWidget(menu);
  }
  column->addWidget(bar);
  layout()->addWidget(content_);
  // A widget created under an already visible parent starts hidden, so the replaced content needs
  // an explicit show.
  content_->show();
  return true;
}

// ---- Top-right cluster

TopRightCluster::TopRightCluster(Dispatch dispatch, QWidget* parent)
    : FloatingGroup(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("top-right"));
  column_layout(this, 0);
}

bool TopRightCluster::show_state(const app::AppState& state, const app::BoardScreenInputs& inputs) {
  const app::BoardSnapshot* snapshot = inputs.snapshot.get();
  Key key;
  // The id ends up inside the share button's message, so switching tabs must change the Key;
  // otherwise the button would go on naming the earlier board.
  if (const auto tab = app::active_board_tab(state.session)) key.board_id = tab->board_id;
  key.panel_open = state.board.participants_panel_open;
  key.current_user = current_user_id(state);
  if (snapshot != nullptr) {
    key.cursors_visible = snapshot->remote_cursors_visible.value_or(true);
    key.participants = snapshot->participants;
    // These values matter only to the panel, so they enter the Key only while it is open. With it
    // closed, a follower count going from 2 to 3 leaves the Key equal and nothing is rebuilt;
    // opening the panel changes panel_open, and the build then uses the current values.
    if (key.panel_open) {
      key.follow_target = snapshot->follow_target;
      key.presenter = snapshot->presenter;
      // build_panel does not read this field. It is here because the presence line is computed
      // from the whole snapshot and is redone when the count moves.
      key.followers = snapshot->follower_count;
      key.presenting = snapshot->presenting;
      key.is_owner = snapshot->is_owner;
      // Pictures are tracked by their number: when one more arrives, say 3 becoming 4, the panel
      // is rebuilt and its rows look the pictures up again.
      key.avatars = state.board.avatar_images.size();
    }
  }
  if (key == shown_) return false;
  shown_ = key;
  build(key, state, snapshot);
  return true;
}

void TopRightCluster::build(const Key& key, const app::AppState& state, const app::BoardSnapshot* snapshot) {
  delete content_;
  // The old panel was a descendant of content_ and died with it, so the pointer is cleared at
  // once; it is set again below only if the panel is open.
  panel_ = nullptr;
  content_ = new QWidget(this);
  auto* column = new CardFlowLayout(Qt::Vertical, 6, true, content_);
  auto* groups = new QWidget(content_);
  groups->setObjectName(QStringLiteral("top-right-row"));
  auto* row = new CardFlowLayout(Qt::Horizontal, 8, false, groups);

  auto* share_card = new Card(theme::menu_card_style(), groups);
  share_card->set_padding(spacing::kSm, spacing::kLg, spacing::kSm, spacing::kLg);
  StyledButton* share =
      styled([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietRounderButton, s); },
             message_of(app::msg::OpenShareDialog{key.board_id.value_or("")}), dispatch_, share_card);
  share->setObjectName(QStringLiteral("share-button"));
  QBoxLayout* share_line = row_layout(share, spacing::kSm, spacing::kSmPlus, spacing::kMdPlus);
  share_line->addWidget(new IconView(app::icons::kShareIcon, QSize(18, 18), to_qcolor(palette::kBodyText), share));
  share_line->addWidget(text_label(bar_texts::kShare, type_scale::kBody, palette::kBodyText, share, Weight::Bold));
  share_card->content()->addWidget(share);
  row->addWidget(share_card);

  auto* controls = new Card(theme::menu_card_style(), groups);
  controls->set_padding(spacing::kSm, spacing::kLg, spacing::kSm, spacing::kLg);
  auto* control_row = new QWidget(controls);
  QBoxLayout* line = row_layout(control_row, spacing::kXs);
  // A local copy lets the style function capture the flag by value: the button keeps that function
  // after this call has returned, so it must not refer to `key`.
  const bool open = key.panel_open;
  StyledButton* people = styled(
      [open](theme::ButtonStatus s) { return theme::control_button_style(open, 8, s); },
      message_of(app::msg::ParticipantsPanelToggled{}), dispatch_, control_row);
  people->setObjectName(QStringLiteral("participants-button"));
  QBoxLayout* people_line = row_layout(people, spacing::kSm, spacing::kSmPlus, spacing::kMdPlus);
  people_line->addWidget(new IconView(app::icons::kParticipantsIcon, QSize(18, 18),
                                      to_qcolor(open ? palette::kAccentBlue : palette::kBodyText), people));
  auto* badge = new Box(theme::accent_fill_style(8), people);
  badge->setObjectName(QStringLiteral("participants-badge"));
  const std::size_t count = key.participants ? key.participants->size() : 0;
  QLabel* number = text_label(std::to_string(count), type_scale::kCaption, palette::kWhite, badge);
  number->setObjectName(QStringLiteral("participants-count"));
  row_layout(badge, 0, spacing::kHairline, spacing::kSm)->addWidget(number);
  people_line->addWidget(badge);
  line->addWidget(people);
  StyledButton* cursors = icon_button(app::icons::kCursorIcon, message_of(app::msg::RemoteCursorsToggled{}),
                                      key.cursors_visible, dispatch_, control_row);
  cursors->setObjectName(QStringLiteral("cursors-toggle"));
  line->addWidget(cursors);
  StyledButton* report =
      icon_button(app::icons::kReportIcon, message_of(app::msg::ReportDialogOpened{}), false, dispatch_, control_row);
  report->setObjectName(QStringLiteral("report-button"));
  line->addWidget(report);
  controls->content()->addWidget(control_row);
  row->addWidget(controls);
  column->addWidget(groups);

  if (open) {
    panel_ = build_panel(key, state, snapshot, content_);
    mark_as_popup(panel_);
    column->addWidget(panel_);
  }
  layout()->addWidget(content_);
  content_->show();
}

// Adds to the card in display order: the header, the presence line if there is one, the
// nobody-online text for an empty list, then one row per participant. The returned card belongs to
// `parent`, so deleting content_ frees it.
QWidget* TopRightCluster::build_panel(const Key& key, const app::AppState& state, const app::BoardSnapshot* snapshot,
                                      QWidget* parent) {
  auto* card = new Card(theme::menu_card_style(), parent);
  card->setObjectName(QStringLiteral("participants-panel"));
  card->set_padding(spacing::kSm);
  card->set_card_width(240);
  static const std::vector<app::Participant> kNobody;
  const std::vector<app::Participant>& people = key.participants ? *key.participants : kNobody;

  auto* header = new QWidget(card);
  QBoxLayout* header_line = row_layout(header, 0);
  // The closing bracket is added here, so the prefix text has to bring the opening one; with three
  // people the prefix is followed by "3)".
  const std::string on_board = std::string(bar_texts::kOnBoardPrefix) + std::to_string(people.size()) + ")";
  header_line->addWidget(text_label(on_board, type_scale::kCaption, palette::kSecondaryText, header, Weight::Bold));
  if (key.is_owner) {
    header_line->addStretch(1);
    StyledButton* present =
        small_button(key.presenting ? bar_texts::kEndPresenting : bar_texts::kPresent, type_scale::kCaption,
                     spacing::k2xsPlus, spacing::kMd, message_of(app::msg::TogglePresenting{}), dispatch_, header);
    present->setObjectName(QStringLiteral("presentation-button"));
    header_line->addWidget(present);
  }
  card->content()->addWidget(header);

  if (snapshot != nullptr) {
    const app::PresenceLine status = app::presence_line(*snapshot, key.current_user);
    if (status.kind != app::PresenceLineKind::None) {
      auto* box = new QWidget(card);
      box->setObjectName(QStringLiteral("presence-line"));
      QBoxLayout* status_line = row_layout(box, spacing::kSm, spacing::k2xs, spacing::kMd);
      // The user's own presenting shows text alone, Following adds a stop button, and whatever
      // other kind is left after None adds the button to follow again. A new PresenceLineKind
      // would land in that last case unless it is handled here.
      const bool self = status.kind == app::PresenceLineKind::SelfPresenting;
      status_line->addWidget(
          text_label(status.text, type_scale::kSmall, self ? palette::kToggleBlue : palette::kStrongText2, box));
      if (!self) {
        status_line->addStretch(1);
        const bool following = status.kind == app::PresenceLineKind::Following;
        StyledButton* action =
            following ? small_button(bar_texts::kStopFollowing, type_scale::kCaption, spacing::k2xs, spacing::kMd,
                                     message_of(app::msg::StopFollowing{}), dispatch_, box)
                      : small_button(bar_texts::kFollowAgain, type_scale::kCaption, spacing::k2xs, spacing::kMd,
                                     message_of(app::msg::FollowPresenter{}), dispatch_, box);
        action->setObjectName(QStringLiteral("presence-action"));
        status_line->addWidget(action);
      }
      card->content()->addWidget(box);
    }
  }

  if (people.empty()) {
    QLabel* none = text_label(bar_texts::kNobodyOnline, type_scale::kBody, palette::kSecondaryText, card);
    none->setContentsMargins(spacing::kMd, spacing::kSm, spacing::kMd, spacing::kSm);
    card->content()->addWidget(none);
  }
  const std::string followed = key.follow_target ? *key.follow_target : std::string();
  for (const app::Participant& person : people) {
    auto* row = new QWidget(card);
    row->setObjectName(QStringLiteral("participant-row"));
    QBoxLayout* line = row_layout(row, spacing::kXs);
    const std::string name = app::participant_list_name(person);
    StyledButton* go = styled([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kStrongButton, s); },
                              message_of(app::msg::ParticipantFocused{person.user_id}), dispatch_, row);
    go->setObjectName(QStringLiteral("participant"));
    go->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QBoxLayout* go_line = row_layout(go, spacing::kLg, spacing::kXsPlus, spacing::kMd);
    // Stays default-constructed when the person has no picture URL or the map holds no image for
    // it; avatar_circle is given the name in either case.
    app::RgbaPictureHandle picture;
    if (person.profile_picture_url) {
      if (const auto found = state.board.avatar_images.find(*person.profile_picture_url);
          found != state.board.avatar_images.end()) {
        picture = found->second;
      }
    }
    // The last number is scaled from the 28 before it: 28 * 0.46 is 12.88, which qRound makes 13.
    // Change both 28s together.
    go_line->addWidget(avatar_circle(picture, name, 28, qRound(28 * 0.46), go));
    go_line->addWidget(text_label(name, type_scale::kBodyLarge, palette::kStrongText2, go), 1);
    line->addWidget(go, 1);
    if (person.user_id != key.current_user) {
      // The emptiness test matters when nobody is followed: `followed` is then empty and would
      // equal the id of a participant whose user_id is empty too.
      const bool is_followed = !followed.empty() && person.user_id == followed;
      // One button both starts and stops following. Its look, label and message are fixed from
      // is_followed at build time, so swapping them relies on follow_target being part of the Key.
      StyledButton* eye = styled(
          [is_followed](theme::ButtonStatus s) {
            theme::ButtonStyle style;
            // Followed is tested before hover, so the blue fill stays under the pointer; the other
            // buttons get a fill only on hover.
            if (is_followed) {
              style.background = palette::kToggleBlue;
            } else if (theme::is_hover(s)) {
              style.background = palette::kHoverFill;
            }
            style.text_color = is_followed ? palette::kWhite : palette::kText666;
            style.border.radius = 6;
            return style;
          },
          is_followed ? message_of(app::msg::StopFollowing{}) : message_of(app::msg::FollowUser{person.user_id}),
          dispatch_, row);
      eye->setObjectName(QStringLiteral("follow-toggle"));
      row_layout(eye, 0, spacing::kXs, spacing::kMd)
          ->addWidget(text_label(is_followed ? "👁 ✓" : "👁", type_scale::kSmall,
                                 is_followed ? palette::kWhite : palette::kText666, eye));
      line->addWidget(eye);
    }
    card->content()->addWidget(row);
  }
  return card;
}

}  // namespace kavelo::desktop
