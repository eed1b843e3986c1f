#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/desktop/screens/overlay_kit.hpp"

class QLabel;
class QScrollArea;

namespace kavelo::app {
struct AppState;
struct BoardScreenInputs;
}  // namespace kavelo::app

namespace kavelo::desktop {

class StyledButton;
class TextInput;

// The top bar: logo, the board title (editable in place), the panel and overlay toggles, undo and redo.
// `show_state` rebuilds only when what the bar shows changed; while the title is edited the field stays
// (with its caret) and only its text and width follow the state.
class TopBar : public FloatingGroup {
 public:
  explicit TopBar(Dispatch dispatch, QWidget* parent = nullptr);
  // True when the bar's size may have changed.
  bool show_state(const app::AppState& state, const app::BoardScreenInputs& inputs);

  TextInput* title_field() const { return title_field_; }
  QWidget* title_box() const { return title_box_; }
  StyledButton* undo_button() const { return undo_; }
  StyledButton* redo_button() const { return redo_; }

 private:
  struct Key {
    bool editing = false;
    std::string title;
    std::optional<std::string> panel;
    bool timer_open = false;
    bool vote_open = false;
    bool can_undo = false;
    bool can_redo = false;
    friend bool operator==(const Key&, const Key&) = default;
  };
  void build(const Key& key);

  Dispatch dispatch_;
  std::optional<Key> shown_;
  float width_shown_ = 0.0F;
  QWidget* content_ = nullptr;
  TextInput* title_field_ = nullptr;
  QWidget* title_box_ = nullptr;
  StyledButton* undo_ = nullptr;
  StyledButton* redo_ = nullptr;
};

// The rows of the objects panel: painted, not one widget per row, so a long list costs only the rows in
// view. A press on a row selects its element.
class ObjectsList : public QWidget {
 public:
  static constexpr int kRowHeight = 29;  // padding 6 + 17 (13 px text at line height 1.3) + 6
  explicit ObjectsList(Dispatch dispatch, QWidget* parent = nullptr);
  // Shows the first rows of `elements`; nothing when it is the list already shown.
  void show_elements(const app::Shared<std::vector<app::ElementSummary>>& elements);
  int row_count() const { return static_cast<int>(rows_.size()); }
  // The label and the element id of a row.
  const std::string& row_label(int row) const { return rows_[static_cast<std::size_t>(row)].label; }
  std::uint64_t row_element(int row) const { return rows_[static_cast<std::size_t>(row)].element; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Row {
    std::string label;
    std::string_view icon;
    std::uint64_t element = 0;
  };
  int row_at(int y) const;

  Dispatch dispatch_;
  app::Shared<std::vector<app::ElementSummary>> shown_;
  std::vector<Row> rows_;
  int hovered_ = -1;
};

// The one open board panel under the top bar: objects, board settings (with its grid and colour
// submenus) or summon. The screen pins it at (`panel_x`, 58).
class BoardPanels : public FloatingGroup {
 public:
  explicit BoardPanels(Dispatch dispatch, QWidget* parent = nullptr);
  bool show_state(const app::AppState& state, const app::BoardScreenInputs& inputs);
  float panel_x() const { return panel_x_; }
  bool has_panel() const { return open_.has_value(); }

  ObjectsList* objects() const { return objects_; }
  QWidget* submenu() const { return submenu_; }
  TextInput* summon_search() const { return summon_search_; }

 private:
  struct SettingsKey {
    std::optional<std::string> section;
    std::string grid_type;
    std::array<std::uint8_t, 3> background{};
    bool authors = false;
    bool privacy = false;
    friend bool operator==(const SettingsKey&, const SettingsKey&) = default;
  };
  struct SummonKey {
    app::Shared<std::vector<app::Participant>> participants;
    std::string query;
    friend bool operator==(const SummonKey&, const SummonKey&) = default;
  };
  void clear();
  void build_objects(const app::BoardScreenInputs& inputs);
  void build_settings(const SettingsKey& key);
  void build_summon(const app::AppState& state, const app::BoardScreenInputs& inputs);
  void fill_summon_list(const SummonKey& key);

  Dispatch dispatch_;
  std::optional<std::string> open_;
  float panel_x_ = 0.0F;
  QWidget* panel_ = nullptr;
  ObjectsList* objects_ = nullptr;
  QWidget* submenu_ = nullptr;
  std::optional<SettingsKey> settings_shown_;
  std::optional<bool> summon_picking_;
  std::optional<SummonKey> summon_shown_;
  TextInput* summon_search_ = nullptr;
  QWidget* summon_list_ = nullptr;
};

}  // namespace kavelo::desktop
