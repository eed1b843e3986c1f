#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QBoxLayout;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class AccountPage;

// The body of the home tab: the home, boards, projects and project boards pages, and the account page.
// A page is built anew only when what it shows changed. Long lists are built in steps: the first
// `kFirstItems` items, and more each time `show_more` is called (the scroll area calls it near the end).
class BoardsPages : public QWidget {
 public:
  static constexpr std::size_t kFirstItems = 24;

  explicit BoardsPages(Dispatch dispatch, QWidget* parent = nullptr);

  void show_state(const app::AppState& state);
  // Builds the next step of a long list; false when every item is already shown.
  bool show_more();

  app::HomePage page() const { return page_; }
  AccountPage* account_page() const { return account_; }
  QWidget* content() const { return content_; }

 private:
  // What the lists pages show; the page is rebuilt only when it differs.
  struct Shown {
    app::HomePage page = app::HomePage::Home;
    std::optional<app::ProjectChoice> open_project;
    std::string search;
    std::optional<std::vector<app::BoardSummary>> boards;
    std::optional<std::vector<app::ProjectSummary>> projects;
    std::map<std::string, app::EncodedPictureHandle> previews;
    std::optional<std::string> user_id;
    std::string board_view;
    std::string projects_view;
    app::BoardSort board_sort = app::BoardSort::NewestFirst;
    app::BoardSort projects_sort = app::BoardSort::NewestFirst;
    app::ProjectChoice board_filter;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void rebuild();
  QWidget* build_home(const Shown& shown);
  QWidget* build_boards(const Shown& shown);
  QWidget* build_projects(const Shown& shown);
  QWidget* build_project_boards(const Shown& shown);
  // The first `limit_` of `items`, counting how many there were.
  template <typename Item>
  std::vector<const Item*> first_items(const std::vector<const Item*>& items);

  Dispatch dispatch_;
  QBoxLayout* layout_;
  AccountPage* account_;
  QWidget* content_ = nullptr;
  app::HomePage page_ = app::HomePage::Home;
  std::optional<Shown> shown_;
  std::size_t limit_ = kFirstItems;
  std::size_t total_ = 0;  // items of the long list shown now
};

}  // namespace kavelo::desktop
