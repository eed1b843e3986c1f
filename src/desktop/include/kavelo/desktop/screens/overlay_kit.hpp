#pragma once

#include <functional>
#include <string_view>

#include <QLayout>
#include <QList>
#include <QMargins>
#include <QWidget>

#include "kavelo/app/theme/style_records.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;

// Pieces shared by the board screen's floating bars and overlays.
namespace kavelo::desktop {

class StyledButton;

// A group of cards floating over the board at its preferred size. Its cards carry transparent shadow
// margins; `shadow_margins` is how far the first card's visible edge lies inside the group, so that the
// screen pins the visible card, not its shadow, where the layout wants it.
class FloatingGroup : public QWidget {
 public:
  explicit FloatingGroup(QWidget* parent = nullptr);
  QMargins shadow_margins() const;
};

// A layer over the whole board area that holds floating pieces at positions of its own. Outside its
// pieces it lets presses through to the board: its mask is the union of its visible children, unless it
// is modal (a backdrop over everything).
class OverlayLayer : public QWidget {
 public:
  explicit OverlayLayer(QWidget* parent = nullptr);
  void set_modal(bool modal);
  bool is_modal() const { return modal_; }
  // Recomputes the mask from the children's geometry; called after the pieces move.
  void refresh_mask();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Places the pieces inside the layer's current size.
  virtual void place() {}

 private:
  bool modal_ = false;
};

// Lays cards side by side (or one under the other) with `spacing` between their visible edges: the
// transparent shadow margins of neighbours overlap instead of adding to the gap. Items line up at the top
// (rows) or at the trailing or leading edge (columns, by `align_right`).
class CardFlowLayout : public QLayout {
 public:
  CardFlowLayout(Qt::Orientation orientation, int spacing, bool align_right, QWidget* parent = nullptr);
  ~CardFlowLayout() override;
  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QSize sizeHint() const override;
  QSize minimumSize() const override { return sizeHint(); }
  void setGeometry(const QRect& rect) override;

 private:
  QSize layout_items(const QRect* into) const;

  Qt::Orientation orientation_;
  int gap_;
  bool align_right_;
  QList<QLayoutItem*> items_;
};

// How far a widget's visible card lies inside it: its own shadow margins when it is a card, else those
// of the first card in it.
QMargins card_margins_of(const QWidget* widget);

// Brings every layout under `root` up to date at once, deepest first, so that a size asked for right
// after a change (a new title width) is the new one rather than the one before.
void settle_layouts(QWidget* root);

// Sends `message` each time the pointer enters `widget`.
void send_on_enter(QWidget* widget, MessageFactory message, const Dispatch& dispatch);

// A round button `diameter` across filled with `fill`, at alpha 0.85 while hovered or pressed (a fill
// without colour stays transparent).
StyledButton* round_button(int diameter, app::theme::Color fill, MessageFactory message, const Dispatch& dispatch,
                           QWidget* parent = nullptr);

// A label's text colour.
void set_text_colour(QLabel* label, const app::theme::Color& colour);

}  // namespace kavelo::desktop
