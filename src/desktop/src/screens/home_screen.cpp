/*
 * Lays out the home screen and keeps it in step with the app state. The constructor builds the
 * lasting frame: sidebar, search bar, scrolling pages and the dialog helper. show_state then
 * passes each new state to these parts and opens, rebuilds or closes the account, board and
 * project menus. Each menu is a layer over the whole screen with a card on it, and is remembered
 * by the values it was built from, so an unchanged state leaves it untouched. Clicks and typing
 * leave as messages through dispatch.
 */
#include "kavelo/desktop/screens/home_screen.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/home_texts.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/controls/view_helpers.hpp"
#include "kavelo/desktop/screens/boards_pages.hpp"
#include "kavelo/desktop/screens/home_dialogs.hpp"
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
namespace home_texts = app::texts::home;
namespace theme = app::theme;
namespace palette = app::theme::palette;
namespace icons = app::icons;

// How close to the end of a long page the next items are built, in pixels.
constexpr int kBuildAhead = 600;

QWidget* menu_separator(QWidget* parent) { return solid_bar(-1, 1, palette::kBorderECECEC, parent); }

// Content spacing is zero, so the gaps between entries come from explicit addSpacing calls in the
// menus. The parent may be null when the card is to be handed to menu_layer.
Card* menu_card(int width, QWidget* parent) {
  auto* card = new Card(theme::menu_card_style(), parent);
  card->set_padding(spacing::kSm);
  card->set_card_width(width);
  card->content()->setSpacing(0);
  return card;
}

// Null means that the state holds no board list. The pointer leads into home and is good only as
// long as that state is.
const std::vector<app::BoardSummary>* boards_list(const app::HomeState& home) {
  return home.boards ? &*home.boards : nullptr;
}

}  // namespace

// Sets up what stays for the screen's lifetime. Anything that depends on the state is left empty
// or at a default until the first show_state.
HomeScreen::HomeScreen(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("home-screen"));
  auto* base = new Box(theme::white_fill_style(), this);
  column_layout(this, 0)->addWidget(base);
  QBoxLayout* row = row_layout(base, 0);

  auto* sidebar = new QWidget(base);
  sidebar->setObjectName(QStringLiteral("sidebar"));
  sidebar->setFixedWidth(232);
  QBoxLayout* side = column_layout(sidebar, 0);
  auto* header = new QWidget(sidebar);
  header->setFixedHeight(60);
  QBoxLayout* header_row = row_layout(header, 0);
  header_row->setContentsMargins(spacing::k5xl, 0, 0, 0);
  header_row->addWidget(logo_image(header), 0, Qt::AlignVCenter | Qt::AlignLeft);
  side->addWidget(header);
  side->addWidget(horizontal_rule(sidebar));
  auto* nav = new QWidget(sidebar);
  QBoxLayout* nav_column = column_layout(nav, spacing::kXs, spacing::kXl, spacing::kXl);
  // Each entry pairs an icon with its label and a page name. The page name also forms the object
  // name, as in "nav-boards".
  const std::pair<std::string_view, std::pair<std::string_view, const char*>> entries[] = {
      {icons::kHouseIcon, {home_texts::kDashboard, "dashboard"}},
      {icons::kGridIcon, {home_texts::kBoards, "boards"}},
      {icons::kFolderIcon, {home_texts::kProjects, "projects"}}};
  for (const auto& [icon, entry] : entries) {
    // "dashboard" is only the starting highlight; show_state marks the real page through
    // set_nav_item_current.
    StyledButton* item = nav_item(icon, entry.first, entry.second, "dashboard", dispatch_, nav);
    item->setObjectName(QString::fromLatin1("nav-%1").arg(QString::fromLatin1(entry.second)));
    nav_.push_back(item);
    nav_column->addWidget(item);
  }
  side->addWidget(nav);
  side->addStretch(1);
  side->addWidget(horizontal_rule(sidebar));
  auto* account = new QWidget(sidebar);
  QBoxLayout* account_box = column_layout(account, 0, spacing::kLg, spacing::kLg);
  account_button_ = new StyledButton(
      [](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietRounderButton, s); }, dispatch_, account);
  account_button_->setObjectName(QStringLiteral("account-button"));
  account_button_->set_message(message_of(app::msg::ToggleAccountMenu{}));
  account_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The button gets an empty row here, since show_account_block fetches this layout and fills it
  // with avatar and name.
  row_layout(account_button_, spacing::kMd, spacing::kMd, spacing::kLg);
  account_box->addWidget(account_button_);
  side->addWidget(account);
  row->addWidget(sidebar);

  row->addWidget(solid_bar(1, -1, palette::kBorder, base));

  auto* area = new QWidget(base);
  QBoxLayout* area_column = column_layout(area, 0);
  auto* search_bar = new QWidget(area);
  search_bar->setObjectName(QStringLiteral("search-bar"));
  // Same height as the sidebar header, so both sides of the screen start their content at the same
  // level.
  search_bar->setFixedHeight(60);
  QBoxLayout* search_row = row_layout(search_bar, 0);
  search_row->setContentsMargins(spacing::k7xl, 0, 0, 0);
  search_field_ = new Box(theme::search_field_style(), search_bar);
  search_field_->setObjectName(QStringLiteral("search-field"));
  search_field_->setFixedWidth(420);
  QBoxLayout* field_row = row_layout(search_field_, spacing::kMd, spacing::kSmPlus, spacing::kXl);
  field_row->addWidget(new IconView(icons::kSearchIcon, QSize(16, 16), to_qcolor(palette::kSecondaryText), search_field_),
                       0, Qt::AlignVCenter);
  search_ = text_input(
      TextInputOptions{
          "home-search", home_texts::kSearch, false, true, text_message_of<app::msg::HomeSearchChanged>(), {}},
      "", dispatch_, search_field_);
  QFont font = search_->font();
  font.setPixelSize(14);
  search_->setFont(font);
  field_row->addWidget(search_, 1);
  search_row->addWidget(search_field_, 0, Qt::AlignVCenter);
  search_row->addStretch(1);
  area_column->addWidget(search_bar);

  scroll_ = new QScrollArea(area);
  scroll_->setObjectName(QStringLiteral("page-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // Lets the page follow the width of the scroll area, which is why the horizontal scroll bar can
  // be switched off.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Needs no parent, because setWidget makes the scroll area its owner.
  auto* padded = new QWidget;
  padded->setObjectName(QStringLiteral("page-padding"));
  pages_ = new BoardsPages(dispatch_, padded);
  column_layout(padded, 0, spacing::k7xl, spacing::k7xl)->addWidget(pages_);
  scroll_->setWidget(padded);
  scroll_->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns auto fill on for the widget it is given. Done earlier,
  // it would be undone and the page would paint its own background.
  padded->setAutoFillBackground(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // Builds further items before the user reaches the end. With a maximum of 2000 this starts at
  // value 1400. If the maximum is below 600, the limit is negative and any scroll movement asks
  // for more.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value >= scroll_->verticalScrollBar()->maximum() - kBuildAhead) pages_->show_more();
  });
  area_column->addWidget(scroll_, 1);
  row->addWidget(area, 1);

  // The dialogs use the screen as parent of their backdrops, so a dialog covers sidebar and pages
  // alike.
  dialogs_ = new HomeDialogs(this, dispatch_);
}

// The helper is held by a plain pointer and gets no owner of its own, so it is deleted here. This
// runs before the QWidget base destroys the child widgets.
HomeScreen::~HomeScreen() { delete dialogs_; }

void HomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_layers();
}

// Fits open menu layers to the screen after a resize and puts the account card in its corner.
// Board and project cards are not moved here; menu_layer pins them when they are built.
void HomeScreen::place_layers() {
  for (QWidget* layer : {account_menu_, board_menu_, project_menu_}) {
    if (layer != nullptr) layer->setGeometry(rect());
  }
  if (account_menu_ != nullptr) {
    if (auto* card = account_menu_->findChild<Card*>()) {
      // The height used below is only right once the card has taken the size its content needs.
      card->adjustSize();
      const QMargins m = card->shadow_margins();
      // Shadow margins are part of the card widget, so they are taken out to place the visible
      // edge. With a screen height of 800, a card 190 high and margins of 10, y is 800 - 58 - 190
      // + 10 = 562; the visible bottom is then at 742, which is 58 above the screen's lower edge.
      card->move(12 - m.left(), height() - 58 - card->height() + m.bottom());
    }
  }
}

// Entry point for each new state. The helpers compare before they rebuild, so repeated calls are
// cheap for the menus and the account block. Stacking comes last, because any step before it may
// have created a new layer.
void HomeScreen::show_state(const app::AppState& state) {
  const app::HomeState& home = state.home;
  for (StyledButton* item : nav_) set_nav_item_current(item, home.home_page);
  show_account_block(state);
  // The settings page has no search, but the bar around the field stays, so the page below does
  // not shift.
  search_field_->setVisible(home.home_page != "settings");
  search_->show_value(home.home_search);
  pages_->show_state(state);
  show_account_menu(state);
  show_board_menu(state);
  show_project_menu(state);
  dialogs_->show_state(state);
  // Bottom to top: the account menu, the board menu, the project menu, the dialog.
  for (QWidget* layer : {account_menu_, board_menu_, project_menu_, static_cast<QWidget*>(dialogs_->backdrop())}) {
    if (layer != nullptr) layer->raise();
  }
}

void HomeScreen::show_account_block(const app::AppState& state) {
  const std::string name = app::display_name_or_guest(state.session.profile);
  // The avatar is compared by address, not by content. A new picture must therefore arrive as a
  // new object; one changed in place would not be noticed.
  std::pair<std::string, const void*> wanted{name, state.home.profile_avatar.get()};
  if (account_shown_ == wanted) return;
  account_shown_ = wanted;
  // Empties the row but keeps the layout object, which is filled again below.
  clear_layout(account_button_->layout());
  auto* row = static_cast<QBoxLayout*>(account_button_->layout());
  const std::string initial_source = state.session.profile ? state.session.profile->username : std::string();
  row->addWidget(avatar_circle(state.home.profile_avatar, initial_source, 28, 13, account_button_), 0, Qt::AlignVCenter);
  QLabel* label = text_label(name, type_scale::kBody, palette::kBodyText, account_button_);
  label->setObjectName(QStringLiteral("account-name"));
  row->addWidget(label, 1, Qt::AlignVCenter);
}

// Wraps a ready card in a layer that covers the screen, and takes the card over by making it a
// child. origin is in window coordinates. The caller stores the returned layer and drops it with
// deleteLater.
QWidget* HomeScreen::menu_layer(MessageFactory backdrop_message, Card* card, app::Point origin) {
  auto* layer = new PressArea(std::move(backdrop_message), dispatch_, this);
  layer->setGeometry(rect());
  card->setParent(layer);
  card->adjustSize();
  const QMargins m = card->shadow_margins();
  // Converts from window to layer coordinates: if the screen begins 40 pixels below the window's
  // top, y = 300 becomes 260. Fractions are cut off.
  const QPoint at = layer->mapFrom(window(), QPoint(static_cast<int>(origin.x), static_cast<int>(origin.y)));
  // Moves the card back by its shadow margins, so that the visible corner, not the shadow's, lands
  // on the requested point.
  pin_at(card, at.x() - m.left(), at.y() - m.top());
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  layer->show();
  layer->raise();
  return layer;
}

// wanted is empty while the menu is closed, otherwise it holds the name and email on display. One
// comparison thus covers opening, closing and a profile change while the menu is open.
void HomeScreen::show_account_menu(const app::AppState& state) {
  std::optional<std::pair<std::string, std::string>> wanted;
  if (state.home.account_menu_open) {
    wanted.emplace(app::display_name_or_guest(state.session.profile),
                   state.session.profile ? state.session.profile->email : std::string());
  }
  if (wanted == account_menu_shown_) return;
  account_menu_shown_ = wanted;
  // Deletion is deferred because the change may come from an entry inside this menu, whose click
  // handler is still running.
  if (account_menu_ != nullptr) account_menu_->deleteLater();
  account_menu_ = nullptr;
  if (!wanted) return;
  // The layer carries the same message as the account button, so a press on it toggles the menu
  // state too.
  auto* layer = new PressArea(message_of(app::msg::ToggleAccountMenu{}), dispatch_, this);
  layer->setObjectName(QStringLiteral("account-menu"));
  Card* card = menu_card(208, layer);
  QVBoxLayout* column = card->content();
  column->addWidget(text_label(wanted->first, type_scale::kBody, palette::kStrongText2, card, Weight::Bold));
  column->addSpacing(spacing::k2xs);
  column->addWidget(text_label(wanted->second, type_scale::kCaption, palette::kSecondaryText, card));
  column->addSpacing(spacing::kSm);
  column->addWidget(menu_separator(card));
  column->addSpacing(spacing::kXs);
  column->addWidget(account_menu_item(icons::kPersonIcon, home_texts::kAccountSettings,
                                      message_of(app::msg::OpenSettings{}), dispatch_, card));
  column->addWidget(
      account_menu_item(icons::kExitIcon, home_texts::kSignOut, message_of(app::msg::SignOut{}), dispatch_, card));
  // The member has to be set before place_layers, which looks the card up through it.
  account_menu_ = layer;
  place_layers();
  layer->show();
  layer->raise();
}

// Shows the context menu for one board. The values that shape the menu are gathered in wanted
// first; the menu is rebuilt only when one of them differs from what is shown.
void HomeScreen::show_board_menu(const app::AppState& state) {
  const app::HomeState& home = state.home;
  std::optional<MenuShown> wanted;
  if (home.board_menu) {
    // The menu state has only id and title, so the flag is looked up in the board list by id. It
    // stays false if the list is absent or lacks the board.
    bool favorite = false;
    if (const auto* boards = boards_list(home)) {
      for (const app::BoardSummary& board : *boards) {
        if (board.id == home.board_menu->id) {
          favorite = board.is_favorite;
          break;
        }
      }
    }
    // favorite is part of the comparison, so toggling it swaps the menu entry, and a new window
    // size makes the card find its place again.
    wanted = MenuShown{home.board_menu->id, home.board_menu->title, home.board_menu_position, favorite,
                       state.session.window_size};
  }
  if (wanted == board_menu_shown_) return;
  board_menu_shown_ = wanted;
  if (board_menu_ != nullptr) board_menu_->deleteLater();
  board_menu_ = nullptr;
  board_menu_card_ = nullptr;
  if (!wanted) return;
  // A copy of id and title that the entries below put into their messages, independent of later
  // changes to the state.
  const app::BoardRef board{wanted->id, wanted->title};
  // Starts without a parent, since its layer is made last; menu_layer then adopts it.
  Card* card = menu_card(220, nullptr);
  card->setObjectName(QStringLiteral("board-menu"));
  QVBoxLayout* column = card->content();
  // The rename message carries no id, unlike the other entries, so the board meant has to be found
  // in the state.
  column->addWidget(menu_item(icons::kPencilIcon, home_texts::kRename, message_of(app::msg::StartRenameBoard{}), false,
                              dispatch_, card));
  column->addWidget(favorite_menu_item(wanted->favorite, message_of(app::msg::ToggleBoardFavorite{board.id}),
                                       dispatch_, card));
  column->addWidget(menu_item(app::icons::kDownloadIcon, home_texts::kExport, message_of(app::msg::ExportBoard{board}),
                              false, dispatch_, card));
  column->addWidget(menu_item(icons::kShareIcon, home_texts::kShare, message_of(app::msg::OpenShareDialog{board.id}),
                              false, dispatch_, card));
  column->addSpacing(spacing::kXs);
  column->addWidget(menu_separator(card));
  column->addSpacing(spacing::kXs);
  column->addWidget(menu_item(icons::kTrashIcon, home_texts::kDelete, message_of(app::msg::AskDeleteBoard{board}), true,
                              dispatch_, card));
  board_menu_card_ = card;
  // The origin is worked out from both the click position and the window size, then turned into
  // layer coordinates by menu_layer.
  board_menu_ = menu_layer(message_of(app::msg::CancelBoardAction{}), card,
                           app::context_menu_origin(wanted->position, wanted->window));
  board_menu_->setObjectName(QStringLiteral("board-menu-layer"));
}

// Follows the same steps as show_board_menu, with the project list as the source of the favorite
// flag. Changes to the comparison or the teardown usually belong in both methods.
void HomeScreen::show_project_menu(const app::AppState& state) {
  const app::HomeState& home = state.home;
  std::optional<MenuShown> wanted;
  if (home.project_menu) {
    bool favorite = false;
    if (home.projects) {
      for (const app::ProjectSummary& project : *home.projects) {
        if (project.id == home.project_menu->id) {
          favorite = project.is_favorite;
          break;
        }
      }
    }
    wanted = MenuShown{home.project_menu->id, home.project_menu->name, home.project_menu_position, favorite,
                       state.session.window_size};
  }
  if (wanted == project_menu_shown_) return;
  project_menu_shown_ = wanted;
  if (project_menu_ != nullptr) project_menu_->deleteLater();
  // The card pointer is cleared along with the layer, because the card is the layer's child and
  // goes away with it.
  project_menu_ = nullptr;
  project_menu_card_ = nullptr;
  if (!wanted) return;
  Card* card = menu_card(220, nullptr);
  card->setObjectName(QStringLiteral("project-menu"));
  QVBoxLayout* column = card->content();
  column->addWidget(menu_item(icons::kPencilIcon, home_texts::kRename, message_of(app::msg::ProjectRenameRequested{}),
                              false, dispatch_, card));
  column->addWidget(favorite_menu_item(wanted->favorite, message_of(app::msg::ToggleProjectFavorite{wanted->id}),
                                       dispatch_, card));
  column->addSpacing(spacing::kXs);
  column->addWidget(menu_separator(card));
  column->addSpacing(spacing::kXs);
  column->addWidget(menu_item(icons::kTrashIcon, home_texts::kDelete, message_of(app::msg::DeleteProject{wanted->id}),
                              true, dispatch_, card));
  project_menu_card_ = card;
  // A press on this layer sends ProjectMenuClosed, where the board menu's layer sends
  // CancelBoardAction.
  project_menu_ = menu_layer(message_of(app::msg::ProjectMenuClosed{}), card,
                             app::context_menu_origin(wanted->position, wanted->window));
  project_menu_->setObjectName(QStringLiteral("project-menu-layer"));
}

}  // namespace kavelo::desktop
