#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QPixmap>
#include <QWidget>

#include "kavelo/app/state/records.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;
class QScrollArea;

namespace kavelo::app {
struct BoardScreenState;
}

namespace kavelo::desktop {

class StyledButton;
class TextInput;

// The grid of a catalogue's listed entries, six to a row. Only the rows inside the scrolled view are
// painted, so a catalogue of thousands costs what a screenful does; each preview is rasterised once per
// name and size. A press sends the entry's name.
class CatalogueGrid : public QWidget {
 public:
  CatalogueGrid(Dispatch dispatch, QWidget* parent = nullptr);

  // The catalogue's names, and which of them to show, in order. The names are taken only when they differ
  // from those held; the previews are looked up by name when a cell is painted.
  void set_entries(const std::vector<std::string>& catalogue, std::vector<std::size_t> listed);
  // The shown names, in order.
  std::vector<std::string> entries() const;
  const std::string& entry(std::size_t index) const { return catalogue_names_[listed_[index]]; }
  std::size_t entry_count() const { return listed_.size(); }
  // Whether the grid holds exactly these catalogue names.
  bool holds(const std::vector<std::string>& catalogue) const;
  // Takes the documents of previews not seen yet. `catalogue_key` keeps the two catalogues' pictures apart.
  void take_previews(std::uint8_t catalogue_key, const std::map<std::string, std::vector<std::uint8_t>>& documents);
  void set_catalogue(std::uint8_t catalogue_key);

  // The rectangle of the cell at `index`, in the grid's coordinates.
  QRect cell_rect(std::size_t index) const;
  // The cell under a point; none between cells or past the last.
  std::optional<std::size_t> cell_at(QPoint point) const;
  // How many previews were rasterised so far (each is done once).
  std::size_t rasterised_count() const { return rasterised_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  const QPixmap* preview(const std::string& name);

  Dispatch dispatch_;
  std::vector<std::string> catalogue_names_;
  std::vector<std::size_t> listed_;
  std::uint8_t catalogue_ = 0;
  // Per catalogue: the documents waiting to be drawn, and the pictures drawn from them.
  std::map<std::pair<std::uint8_t, std::string>, std::vector<std::uint8_t>> documents_;
  std::map<std::pair<std::uint8_t, std::string>, QPixmap> pictures_;
  std::size_t documents_seen_[2] = {0, 0};
  std::optional<std::size_t> hovered_;
  std::size_t rasterised_ = 0;
};

// The flyout of the "svg" entry: the two catalogue tabs, the search, a status line and the grid.
class InsertPanel : public QWidget {
 public:
  explicit InsertPanel(Dispatch dispatch, QWidget* parent = nullptr);

  void show_state(const app::BoardScreenState& board);

  StyledButton* tab_button(int tab) const { return tabs_[tab]; }
  TextInput* search() const { return search_; }
  QLabel* status() const { return status_; }
  CatalogueGrid* grid() const { return grid_; }
  QScrollArea* scroll() const { return scroll_; }

 private:
  struct Shown {
    bool emoji = false;
    std::string search;
    bool loaded = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  Dispatch dispatch_;
  StyledButton* tabs_[2] = {nullptr, nullptr};
  TextInput* search_;
  QLabel* status_;
  QWidget* status_spacer_;
  QScrollArea* scroll_;
  CatalogueGrid* grid_;
  std::optional<Shown> shown_;
};

}  // namespace kavelo::desktop
