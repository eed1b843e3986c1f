#pragma once

#include <memory>
#include <vector>

#include <QWidget>

#include "kavelo/app/board/board_snapshot.hpp"

class QPainter;

namespace kavelo::desktop {

// Draws the collaborators' cursors of a snapshot into `bounds`: each arrow stroked white at 3 px and then
// filled in its colour, and beside a named one a pill in that colour with the name in white. Nothing for
// bounds under one pixel, no snapshot, or a snapshot whose cursors are switched off.
void paint_remote_cursors(QPainter& painter, QSizeF bounds, const app::BoardSnapshot* snapshot);

// The transparent layer over the canvas that shows the cursors. It takes no input: presses, moves and the
// wheel go to the board under it. It repaints when the snapshot's cursors or their visibility change.
class RemoteCursorsOverlay : public QWidget {
 public:
  explicit RemoteCursorsOverlay(QWidget* parent = nullptr);

  void show_snapshot(const app::Shared<app::BoardSnapshot>& snapshot);
  std::size_t repaint_requests() const { return repaint_requests_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  app::Shared<app::BoardSnapshot> snapshot_;
  const void* labels_shown_ = nullptr;
  bool visible_shown_ = false;
  std::size_t repaint_requests_ = 0;
};

}  // namespace kavelo::desktop
