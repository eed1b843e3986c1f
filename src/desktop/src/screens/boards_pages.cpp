/*
 * Builds the home, boards, projects and single-project pages as Qt widgets from the application
 * state. show_state compares the new state with the copy kept in shown_ and, when something
 * displayed differs, stores a new copy and has rebuild replace the whole page through the matching
 * build function. The listing builders search or filter first, then sort, then cut the result to
 * limit_, which show_more raises before building again. Buttons and pick lists send messages
 * through dispatch_ and do not touch the page themselves, so what is on screen follows the next
 * show_state call. The account page is one lasting widget that is shown or hidden instead of
 * rebuilt.
 */
#include "kavelo/desktop/screens/boards_pages.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/app/view/texts/home_texts.hpp"
#include "kavelo/desktop/controls/pick_list.hpp"
#include "kavelo/desktop/screens/account_page.hpp"
#include "kavelo/desktop/screens/board_items.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "kavelo/app/theme/button_styles.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace home_texts = app::texts::home;
namespace theme = app::theme;
namespace palette = app::theme::palette;
namespace icons = app::icons;

// Treats a list that is not there as an empty one. The fallback is static because a reference is
// returned, and the builders go on using pointers to elements after the call.
const std::vector<app::BoardSummary>& boards_of(const std::optional<std::vector<app::BoardSummary>>& boards) {
  static const std::vector<app::BoardSummary> none;
  return boards ? *boards : none;
}
const std::vector<app::ProjectSummary>& projects_of(const std::optional<std::vector<app::ProjectSummary>>& projects) {
  static const std::vector<app::ProjectSummary> none;
  return projects ? *projects : none;
}

// Uses find because the map is const and a board may have no preview; the result is then a null
// handle.
app::EncodedPictureHandle preview_of(const std::map<std::string, app::EncodedPictureHandle>& previews,
                                     const std::string& id) {
  const auto found = previews.find(id);
  return found == previews.end() ? nullptr : found->second;
}

QLabel* empty_text(std::string_view text, QWidget* parent) {
  QLabel* label = text_label(text, type_scale::kBody, palette::kSecondaryText, parent);
  label->setObjectName(QStringLiteral("empty-text"));
  label->setContentsMargins(0, spacing::kXl, 0, spacing::kXl);
  return label;
}

// Stacks the items and makes the new column their parent, so items created without a parent get an
// owner here. With a null parent the caller must place the returned column in another widget, or
// nothing owns it. Inside this function spacing is the gap passed in, not the theme namespace.
QWidget* column_of(const std::vector<QWidget*>& items, int spacing, QWidget* parent) {
  auto* column = new QWidget(parent);
  QBoxLayout* layout = column_layout(column, spacing);
  for (QWidget* item : items) {
    item->setParent(column);
    layout->addWidget(item);
  }
  return column;
}

// The position in the list is the index into kBoardSorts, both when showing the choice and when
// reporting a pick. The clamp keeps the index within the first three entries: -1 becomes 0 and 7
// becomes 2. If kBoardSorts changes length, the bound in both lambdas has to change with it.
PickList* sort_pick_list(app::BoardSort selected, bool projects, const Dispatch& dispatch, QWidget* parent) {
  // Both lambdas are wrapped in ValueMessage because two lambdas have different types and the
  // conditional needs a common one.
  ValueMessage pick = projects ? ValueMessage([](std::int32_t i) {
    return app::Message(std::in_place_type<app::msg::ProjectsSortSelected>,
                        app::msg::ProjectsSortSelected{app::kBoardSorts[std::clamp(i, 0, 2)]});
  })
                               : ValueMessage([](std::int32_t i) {
                                   return app::Message(std::in_place_type<app::msg::BoardSortChanged>,
                                                       app::msg::BoardSortChanged{app::kBoardSorts[std::clamp(i, 0, 2)]});
                                 });
  auto* list = new PickList("", std::move(pick), dispatch, parent);
  list->setObjectName(projects ? QStringLiteral("projects-sort") : QStringLiteral("boards-sort"));
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  std::vector<std::string> labels;
  for (const app::BoardSort sort : app::kBoardSorts) labels.emplace_back(app::sort_order_label(sort));
  // The cast works only while the BoardSort values run from 0 in the same order as kBoardSorts,
  // since the labels were added in that order.
  list->show_options(labels, static_cast<std::size_t>(selected));
  return list;
}

// Takes over a header that was created without a parent. The stretch comes right after it, so
// buttons the caller adds later end up at the far side. The row itself has no owner until the
// caller adds it to the page's column.
QBoxLayout* top_row(QWidget* header, QWidget* owner) {
  auto* row = new QHBoxLayout;
  row->setSpacing(spacing::kLg);
  header->setParent(owner);
  row->addWidget(header);
  row->addStretch(1);
  return row;
}

// The tool row under a listing's header, the sort choice first.
QHBoxLayout* sort_tools(app::BoardSort selected, bool projects, const Dispatch& dispatch, QWidget* page) {
  auto* tools = new QHBoxLayout;
  tools->setSpacing(spacing::kLg);
  tools->addWidget(text_label(home_texts::kSorting, type_scale::kBody, palette::kSecondaryText, page));
  tools->addWidget(sort_pick_list(selected, projects, dispatch, page));
  return tools;
}

// Ends the tool row with the grid and list switches pushed to its far side and puts it under the header.
void add_view_tools(QBoxLayout* column, QHBoxLayout* tools, std::string_view view, MessageFactory grid,
                    MessageFactory list, const Dispatch& dispatch, QWidget* page) {
  // Whatever is in the row by now stays on the near side, so further tools, such as the project
  // filter of the boards page, must be added before this function is called.
  tools->addStretch(1);
  tools->addWidget(view_toggle_button("grid", view, icons::kGridIcon, std::move(grid), dispatch, page));
  tools->addWidget(view_toggle_button("list", view, icons::kListIcon, std::move(list), dispatch, page));
  column->addLayout(tools);
}

// A listing shown as a table named `name`: its header, a hairline under it, then the rows `add_rows(rows,
// table)` adds.
template <typename AddRows>
QWidget* listing_table(const QString& name, bool with_thumbnail_space, QWidget* page, AddRows add_rows) {
  auto* table = new QWidget(page);
  table->setObjectName(name);
  QBoxLayout* rows = column_layout(table, 0);
  rows->addWidget(table_header(with_thumbnail_space, table));
  rows->addWidget(solid_bar(-1, 1, palette::kBorder, table));
  // Runs before the function returns and is not kept, so callers may capture their local variables
  // by reference.
  add_rows(rows, table);
  return table;
}

// The signed-in user as the owner texts need it: only the id is known here.
std::optional<app::UserProfile> viewer(const std::optional<std::string>& user_id) {
  if (!user_id) return std::nullopt;
  return app::UserProfile{*user_id, "", "", "", "", std::nullopt};
}

}  // namespace

BoardsPages::BoardsPages(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("boards-pages"));
  layout_ = column_layout(this, 0);
  // Uses the member dispatch_, because the parameter was already moved from in the initializer
  // list. The account page stays hidden until show_state selects it.
  account_ = new AccountPage(dispatch_, this);
  account_->hide();
  layout_->addWidget(account_, 0, Qt::AlignLeft | Qt::AlignTop);
}

// Cuts a listing to limit_ items and records the full count in total_, which show_more needs to
// tell whether anything is left. With 45 items and a limit of 30, total_ becomes 45 and the first
// 30 pointers come back in order. Call it after filtering and sorting, otherwise the wrong items
// are cut off.
template <typename Item>
std::vector<const Item*> BoardsPages::first_items(const std::vector<const Item*>& items) {
  total_ = items.size();
  if (items.size() <= limit_) return items;
  return std::vector<const Item*>(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(limit_));
}

void BoardsPages::show_state(const app::AppState& state) {
  const app::HomeState& home = state.home;
  page_ = app::home_page_of(home);
  account_->setVisible(page_ == app::HomePage::Account);
  // Done before the comparison below, which covers only the profile's id and would let other
  // account changes pass unnoticed.
  if (page_ == app::HomePage::Account) account_->show_state(state);
  std::optional<std::string> user_id;
  if (state.session.profile) user_id = state.session.profile->id;
  // Compared in place first: most messages change nothing shown here, and copying the lists costs more.
  if (shown_ && shown_->page == page_ && shown_->open_project == home.open_project &&
      shown_->search == home.home_search && shown_->user_id == user_id && shown_->board_view == home.board_view &&
      shown_->projects_view == home.projects_view && shown_->board_sort == home.board_sort &&
      shown_->projects_sort == home.projects_sort && shown_->board_filter == home.board_filter &&
      shown_->previews == home.board_previews && shown_->projects == home.projects && shown_->boards == home.boards) {
    // Leaves limit_ and the widgets alone, so items revealed by show_more stay visible.
    return;
  }
  // The values are taken by position, so their order must follow the members of Shown. user_id is
  // moved only here, after the comparison has read it.
  Shown wanted{page_,         home.open_project, home.home_search,  home.boards,      home.projects,
               home.board_previews, std::move(user_id), home.board_view, home.projects_view, home.board_sort,
               home.projects_sort,  home.board_filter};
  shown_ = std::move(wanted);
  // A difference in any compared value takes the listing back to its first batch.
  limit_ = kFirstItems;
  rebuild();
}

// Raises the limit by one batch and builds the page again; returns false when there is nothing
// more to show. With batches of 30 and 45 items, the first call sets the limit to 60 and returns
// true, and the next returns false because 45 is within 60. It is also false before the first
// show_state, and on the home and account pages, where total_ stays 0.
bool BoardsPages::show_more() {
  if (!shown_ || total_ <= limit_) return false;
  limit_ += kFirstItems;
  rebuild();
  return true;
}

// Needs shown_ to be set, since it is dereferenced below; show_state stores it first and show_more
// checks it.
void BoardsPages::rebuild() {
  if (content_ != nullptr) {
    // deleteLater removes the old page only once control is back in the event loop, so a button in
    // it that is still handling its click stays valid. Until then the page must be hidden, or it
    // would appear together with the new one.
    content_->hide();
    content_->deleteLater();
    content_ = nullptr;
  }
  // Only the listing builders set this again through first_items; without the reset, the home page
  // would keep the count of the listing shown before it.
  total_ = 0;
  switch (shown_->page) {
    // Returns with content_ null, because the account page is already in the layout and there is
    // nothing to add.
    case app::HomePage::Account: return;
    case app::HomePage::Home: content_ = build_home(*shown_); break;
    case app::HomePage::Boards: content_ = build_boards(*shown_); break;
    case app::HomePage::Projects: content_ = build_projects(*shown_); break;
    case app::HomePage::ProjectBoards: content_ = build_project_boards(*shown_); break;
  }
  layout_->addWidget(content_);
}

// The search text narrows all three sections. They have fixed maximums of six, six and two items
// and do not go through first_items. Boards and projects are not sorted here, so they keep the
// order the search functions return.
QWidget* BoardsPages::build_home(const Shown& shown) {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("home-page"));
  QBoxLayout* column = column_layout(page, spacing::k3xl);
  column->addWidget(page_header(home_texts::kDashboard, home_texts::kDashboardSubtitle, page));
  const std::string query = app::search_query(shown.search);
  const auto boards = app::search_boards(query, boards_of(shown.boards));
  const auto projects = app::search_projects(query, projects_of(shown.projects));

  std::vector<QWidget*> recent;
  // With four matching boards the loop ends after four rows. The rows get no parent here;
  // column_of adopts them.
  for (std::size_t i = 0; i < boards.size() && i < 6; ++i) {
    recent.push_back(board_row_item(*boards[i], preview_of(shown.previews, boards[i]->id), dispatch_));
  }
  std::vector<QWidget*> favorites;
  // Looks through all matching boards, not just the six rows above, so a favorite further down is
  // still found. A board that appears in both sections gets a separate widget in each.
  for (const app::BoardSummary* board : app::favorite_boards(boards)) {
    if (favorites.size() == 6) break;
    favorites.push_back(board_row_item(*board, preview_of(shown.previews, board->id), dispatch_));
  }
  auto* sections = new QHBoxLayout;
  sections->setSpacing(spacing::k3xl);
  QWidget* recent_card =
      section_card(home_texts::kRecent, home_texts::kRecentSubtitle, column_of(recent, 2, nullptr), page);
  recent_card->setObjectName(QStringLiteral("recent-section"));
  QWidget* favorite_content = nullptr;
  // Also true when favorites exist but the search matches none of them.
  if (favorites.empty()) {
    QLabel* hint = text_label(home_texts::kNoFavorites, type_scale::kBody, palette::kSecondaryText, nullptr);
    hint->setObjectName(QStringLiteral("favorites-hint"));
    hint->setWordWrap(true);
    hint->setContentsMargins(0, spacing::kMd, 0, spacing::kMd);
    favorite_content = hint;
  } else {
    favorite_content = column_of(favorites, 2, nullptr);
  }
  QWidget* favorite_card = section_card(home_texts::kFavorites, home_texts::kFavoritesSubtitle, favorite_content, page);
  favorite_card->setObjectName(QStringLiteral("favorites-section"));
  for (QWidget* card : {recent_card, favorite_card}) {
    // Ignored makes the layout disregard the card's preferred width, so the equal stretch factors
    // alone divide the row: 1000 free pixels give 500 to each card, however long the texts are.
    // AlignTop below keeps the shorter card from being stretched to the height of the taller one.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sections->addWidget(card, 1, Qt::AlignTop);
  }
  column->addLayout(sections);

  auto* project_row = new QWidget(nullptr);
  project_row->setObjectName(QStringLiteral("recent-projects"));
  QBoxLayout* row = row_layout(project_row, spacing::k3xl);
  // A single project gets the full row width, since its card is then the only item with a stretch.
  for (std::size_t i = 0; i < projects.size() && i < 2; ++i) {
    StyledButton* card = home_project_card(*projects[i], dispatch_, project_row);
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(card, 1);
  }
  column->addWidget(section_card(home_texts::kRecentProjects, home_texts::kRecentProjectsSubtitle, project_row, page));
  // Takes up the spare height, so the sections stay together at the top.
  column->addStretch(1);
  return page;
}

QWidget* BoardsPages::build_boards(const Shown& shown) {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("boards-page"));
  QBoxLayout* column = column_layout(page, spacing::k3xl);
  QBoxLayout* top = top_row(page_header(home_texts::kBoards, home_texts::kBoardsSubtitle), page);
  top->addWidget(icon_label_button(icons::kUploadIcon, home_texts::kImport, message_of(app::msg::OpenImportBoard{}),
                                   false, dispatch_, page),
                 0, Qt::AlignVCenter);
  top->addWidget(icon_label_button(icons::kPlusIcon, home_texts::kCreateBoard, message_of(app::msg::OpenCreateBoard{}),
                                   true, dispatch_, page),
                 0, Qt::AlignVCenter);
  column->addLayout(top);

  QHBoxLayout* tools = sort_tools(shown.board_sort, false, dispatch_, page);
  tools->addWidget(text_label(home_texts::kProject, type_scale::kBody, palette::kSecondaryText, page));
  const std::vector<app::ProjectChoice> options = app::project_options(shown.projects);
  // The options are captured by value because the lambda is called long after this function has
  // returned. The pick is clamped to a valid position: with four options, -1 becomes 0 and 9
  // becomes 3. There must be at least one option, as the upper bound is the size minus one.
  auto* filter = new PickList("", [options](std::int32_t i) {
    const app::ProjectChoice chosen = options.at(static_cast<std::size_t>(std::clamp<std::int32_t>(
        i, 0, static_cast<std::int32_t>(options.size()) - 1)));
    return app::Message(std::in_place_type<app::msg::BoardProjectFilterChanged>, app::msg::BoardProjectFilterChanged{chosen});
  }, dispatch_, page);
  filter->setObjectName(QStringLiteral("boards-project-filter"));
  filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  filter->setMinimumWidth(150);
  // Stays empty when the current filter is not among the options, and the list is then shown
  // without a selected entry being given.
  std::optional<std::size_t> selected;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] == shown.board_filter) selected = i;
  }
  filter->show_options(option_labels(options, [](const app::ProjectChoice& o) { return o.name; }), selected);
  tools->addWidget(filter);
  add_view_tools(column, tools, shown.board_view, message_of(app::msg::SetBoardView{"grid"}),
                 message_of(app::msg::SetBoardView{"list"}), dispatch_, page);

  // The pointers refer to the boards held in shown, which must stay unchanged while the page is
  // being built.
  std::vector<const app::BoardSummary*> boards = app::filter_by_project(
      shown.board_filter, app::search_boards(app::search_query(shown.search), boards_of(shown.boards)));
  // Sorting comes before the cut, so the first batch is the top of the whole order and not a
  // sorted part of an arbitrary one.
  app::sort_boards(shown.board_sort, boards);
  boards = first_items(boards);
  const std::optional<app::UserProfile> user = viewer(shown.user_id);
  // Checked before the view, so both views show the same text when nothing matches. Any view value
  // other than "list" gives the grid.
  if (boards.empty()) {
    column->addWidget(empty_text(home_texts::kNoBoards, page));
  } else if (shown.board_view == "list") {
    column->addWidget(listing_table(QStringLiteral("boards-table"), true, page, [&](QBoxLayout* rows, QWidget* table) {
      for (const app::BoardSummary* board : boards) {
        rows->addWidget(board_table_row(*board, preview_of(shown.previews, board->id),
                                        app::project_name_of(shown.projects, board->project_id),
                                        app::owner_text(*board, user), dispatch_, table));
      }
    }));
  } else {
    std::vector<QWidget*> cards;
    for (const app::BoardSummary* board : boards) {
      cards.push_back(board_card(*board, preview_of(shown.previews, board->id),
                                 app::project_name_of(shown.projects, board->project_id), app::owner_text(*board, user),
                                 dispatch_));
    }
    column->addWidget(grid_of_three(cards, page));
  }
  column->addStretch(1);
  return page;
}

QWidget* BoardsPages::build_projects(const Shown& shown) {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("projects-page"));
  QBoxLayout* column = column_layout(page, spacing::k3xl);
  QBoxLayout* top = top_row(page_header(home_texts::kProjects, home_texts::kProjectsSubtitle), page);
  top->addWidget(icon_label_button(icons::kPlusIcon, home_texts::kCreateProject,
                                   message_of(app::msg::OpenCreateProject{}), true, dispatch_, page),
                 0, Qt::AlignVCenter);
  column->addLayout(top);
  // Unlike the boards page, nothing is added between the sort choice and the view switches, so the
  // tool row is passed straight on.
  add_view_tools(column, sort_tools(shown.projects_sort, true, dispatch_, page), shown.projects_view,
                 message_of(app::msg::ProjectsViewSelected{"grid"}), message_of(app::msg::ProjectsViewSelected{"list"}),
                 dispatch_, page);

  std::vector<const app::ProjectSummary*> projects =
      app::search_projects(app::search_query(shown.search), projects_of(shown.projects));
  app::sort_projects(shown.projects_sort, projects);
  // Replaces the list with its first batch; total_ keeps the count from before the cut.
  projects = first_items(projects);
  if (projects.empty()) {
    column->addWidget(empty_text(home_texts::kNoProjects, page));
  } else if (shown.projects_view == "list") {
    column->addWidget(listing_table(QStringLiteral("projects-table"), false, page, [&](QBoxLayout* rows, QWidget* table) {
      for (const app::ProjectSummary* project : projects) rows->addWidget(project_table_row(*project, dispatch_, table));
    }));
  } else {
    std::vector<QWidget*> cards;
    for (const app::ProjectSummary* project : projects) cards.push_back(project_card(*project, dispatch_));
    column->addWidget(grid_of_three(cards, page));
  }
  column->addStretch(1);
  return page;
}

// Dereferences shown.open_project, so this page may be selected only while a project is open. It
// has no tool row, and its boards appear as a grid whatever view is chosen for the boards page.
QWidget* BoardsPages::build_project_boards(const Shown& shown) {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("project-boards-page"));
  QBoxLayout* column = column_layout(page, spacing::k3xl);
  auto* top = new QHBoxLayout;
  top->setSpacing(spacing::kXl);
  auto* back = new StyledButton(
      [](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietRounderButton, s); }, dispatch_, page);
  back->setObjectName(QStringLiteral("project-back"));
  back->set_message(message_of(app::msg::ProjectClosed{}));
  // The icon sits in a layout set on the button itself, as a child widget of it.
  row_layout(back, 0, spacing::kSm, spacing::kSm)
      ->addWidget(new IconView(icons::kBackIcon, QSize(20, 20), to_qcolor(palette::kBodyText), back));
  top->addWidget(back, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(spacing::k2xs);
  titles->addWidget(
      text_label(shown.open_project->name, type_scale::kDisplay, palette::kStrongText2, page, Weight::Bold));
  titles->addWidget(text_label(home_texts::kProjectBoards, type_scale::kBody, palette::kSecondaryText, page));
  top->addLayout(titles);
  top->addStretch(1);
  column->addLayout(top);

  // The whole list, not the search-filtered one: the search box does not narrow a project's page.
  std::vector<const app::BoardSummary*> boards = app::boards_of_project(shown.open_project->id, boards_of(shown.boards));
  // The order is fixed here; the sort chosen on the boards page has no effect.
  app::sort_boards(app::BoardSort::NewestFirst, boards);
  boards = first_items(boards);
  const std::optional<app::UserProfile> user = viewer(shown.user_id);
  if (boards.empty()) {
    column->addWidget(empty_text(home_texts::kNoProjectBoards, page));
  } else {
    std::vector<QWidget*> cards;
    for (const app::BoardSummary* board : boards) {
      // The open project's name serves for every card, since the list holds just that project's
      // boards and no lookup by id is needed.
      cards.push_back(board_card(*board, preview_of(shown.previews, board->id), shown.open_project->name,
                                 app::owner_text(*board, user), dispatch_));
    }
    column->addWidget(grid_of_three(cards, page));
  }
  column->addStretch(1);
  return page;
}

}  // namespace kavelo::desktop
