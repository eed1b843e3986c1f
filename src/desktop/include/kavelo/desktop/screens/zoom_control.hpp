#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/desktop/screens/overlay_kit.hpp"

namespace kavelo::app {
struct AppState;
struct BoardScreenInputs;
}  // namespace kavelo::app

namespace kavelo::desktop {

class StyledButton;

// The zoom row in the bottom-right corner ("−", the percentage, "+") with its menu above it.
class ZoomControl : public FloatingGroup {
 public:
  explicit ZoomControl(Dispatch dispatch, QWidget* parent = nullptr);
  bool show_state(const app::AppState& state, const app::BoardScreenInputs& inputs);
  StyledButton* label_button() const { return label_; }
  // The part of the canvas no bar covers, which "Вписать в экран" fits the content into.
  void set_fit_area(std::optional<app::ScreenRect> area) { *fit_area_ = area; }

 private:
  MessageFactory fit_message() const;
  // Shared with the menu item's message, which reads it when pressed.
  std::shared_ptr<std::optional<app::ScreenRect>> fit_area_ = std::make_shared<std::optional<app::ScreenRect>>();
  struct Key {
    std::int32_t percent = 100;
    bool menu_open = false;
    friend bool operator==(const Key&, const Key&) = default;
  };
  Dispatch dispatch_;
  std::optional<Key> shown_;
  QWidget* content_ = nullptr;
  StyledButton* label_ = nullptr;
};

// The top-right cluster: share, participants with their count, the cursor toggle and the problem report
// button, and under them the participants panel while it is open.
class TopRightCluster : public FloatingGroup {
 public:
  explicit TopRightCluster(Dispatch dispatch, QWidget* parent = nullptr);
  bool show_state(const app::AppState& state, const app::BoardScreenInputs& inputs);
  QWidget* participants_panel() const { return panel_; }

 private:
  struct Key {
    std::optional<std::string> board_id;
    bool panel_open = false;
    bool cursors_visible = true;
    app::Shared<std::vector<app::Participant>> participants;
    app::Shared<std::string> follow_target;
    app::Shared<std::string> presenter;
    std::uint64_t followers = 0;
    bool presenting = false;
    bool is_owner = false;
    std::string current_user;
    std::size_t avatars = 0;  // pictures known: a new one redraws the rows
    friend bool operator==(const Key&, const Key&) = default;
  };
  void build(const Key& key, const app::AppState& state, const app::BoardSnapshot* snapshot);
  QWidget* build_panel(const Key& key, const app::AppState& state, const app::BoardSnapshot* snapshot,
                       QWidget* parent);

  Dispatch dispatch_;
  std::optional<Key> shown_;
  QWidget* content_ = nullptr;
  QWidget* panel_ = nullptr;
};

}  // namespace kavelo::desktop
