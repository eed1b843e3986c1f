#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QBoxLayout;

namespace kavelo::desktop {

class Card;
class TextInput;

// The share dialog: the invitation (owner only), the public link row, and for the owner the access by link,
// the embed code and the members. The invitation input lives as long as the dialog; the sections around
// it are built anew when what they show changed.
class ShareDialog : public QWidget {
 public:
  explicit ShareDialog(Dispatch dispatch, QWidget* parent = nullptr);

  void show_state(const app::AppState& state);

  Card* card() const { return card_; }
  QWidget* invite_section() const { return invite_; }
  TextInput* invite_input() const { return invite_input_; }
  QWidget* sections() const { return rest_; }

 private:
  struct Shown {
    app::ShareState share;
    std::string asset_base;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void rebuild(const app::AppState& state);

  Dispatch dispatch_;
  Card* card_;
  QWidget* invite_;
  QWidget* role_row_;
  TextInput* invite_input_;
  QWidget* suggestions_ = nullptr;
  QWidget* rest_ = nullptr;
  QBoxLayout* invite_layout_;
  QBoxLayout* body_layout_;
  std::optional<Shown> shown_;
};

}  // namespace kavelo::desktop
