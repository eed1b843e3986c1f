/*
 * Lets the user pick an icon or emoji through two tabs, a search field, a status line and a
 * scrolled grid that paints its own cells instead of holding a widget for each. State comes in
 * through show_state, which passes the SVG documents to the grid, filters the names by the search
 * text and hands over the full name list with the indices to show. The grid turns a document into
 * a pixmap only when its cell is first painted. Tab presses, typing and picks leave as messages
 * through the dispatch function, and the tabs and grid follow at the next show_state.
 */
#include "kavelo/desktop/screens/insert_panel.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QSvgRenderer>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/insert_panel_rules.hpp"
#include "kavelo/app/view/texts/insert_panel_texts.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/theme_sheet.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace insert_texts = app::texts::insert_panel;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// Distance from the start of one cell to the start of the next, the same across and down. Painting
// and hit testing both use it, so they agree on where a cell lies.
constexpr int kStride = app::kInsertCell + app::kInsertSpacing;

// Renders at physical resolution: a size of 20 at a ratio of 1.5 gives a picture 30 pixels square
// that still draws as 20. A document the renderer can't read gives a transparent picture, not a
// null one.
QPixmap rasterise(const std::vector<std::uint8_t>& document, int size, qreal ratio) {
  QSvgRenderer renderer(QByteArray(reinterpret_cast<const char*>(document.data()),
                                   static_cast<qsizetype>(document.size())));
  const int side = qRound(size * ratio);
  QPixmap picture(side, side);
  picture.fill(Qt::transparent);
  if (renderer.isValid()) {
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(0, 0, side, side));
  }
  // Set only after painting. A painter opened on a picture that already had the ratio would scale
  // by it again, and the drawing would run past the edges.
  picture.setDevicePixelRatio(ratio);
  return picture;
}

StyledButton::StyleFunction tab_style(bool selected) {
  return [selected](theme::ButtonStatus s) { return theme::tool_option_button_style(selected, s); };
}

}  // namespace

CatalogueGrid::CatalogueGrid(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("catalogue-grid"));
  // Without tracking, Qt reports moves only while a button is held, and the hover highlight would
  // not follow the pointer.
  setMouseTracking(true);
  // A row has one gap fewer than it has cells: three cells of 10 with gaps of 2 would take 3 * 12
  // - 2 = 34.
  const int width = static_cast<int>(app::kInsertRowLength) * kStride - app::kInsertSpacing;
  setFixedSize(width, 0);
}

// The listed values are indices into the catalogue and are read later without a bounds check, so
// both must come from the same name list.
void CatalogueGrid::set_entries(const std::vector<std::string>& catalogue, std::vector<std::size_t> listed) {
  if (catalogue != catalogue_names_) catalogue_names_ = catalogue;
  listed_ = std::move(listed);
  // After a new filter the same index can stand for another name, so the old hover no longer
  // holds.
  hovered_.reset();
  setFixedHeight(app::insert_grid_height(listed_.size()));
  update();
}

std::vector<std::string> CatalogueGrid::entries() const {
  std::vector<std::string> names;
  names.reserve(listed_.size());
  for (std::size_t index : listed_) names.push_back(catalogue_names_[index]);
  return names;
}

// Compares the whole list by value, which lets show_state notice changed names even when the tab
// and search text are the same.
bool CatalogueGrid::holds(const std::vector<std::string>& catalogue) const { return catalogue == catalogue_names_; }

// The key is half of each picture's cache key, so a name found in both sets keeps two separate
// pictures.
void CatalogueGrid::set_catalogue(std::uint8_t catalogue_key) {
  if (catalogue_ == catalogue_key) return;
  catalogue_ = catalogue_key;
  update();
}

void CatalogueGrid::take_previews(std::uint8_t catalogue_key,
                                  const std::map<std::string, std::vector<std::uint8_t>>& documents) {
  // Documents only ever arrive: a count that did not move means nothing new.
  std::size_t& seen = documents_seen_[catalogue_key & 1U];
  if (documents.size() == seen) return;
  seen = documents.size();
  for (const auto& [name, bytes] : documents) {
    std::pair key{catalogue_key, name};
    // The first document for a name stays: one already drawn or still waiting is not replaced.
    if (pictures_.contains(key) || documents_.contains(key)) continue;
    documents_.emplace(std::move(key), bytes);
  }
  // Cells painted before their document arrived have no picture yet, so they need another paint.
  update();
}

// Moves a document from waiting to drawn on first use. Null means no document has arrived, so a
// later paint asks again; an empty document is stored as a null pixmap and is not tried again.
const QPixmap* CatalogueGrid::preview(const std::string& name) {
  std::pair key{catalogue_, name};
  if (auto found = pictures_.find(key); found != pictures_.end()) return &found->second;
  auto waiting = documents_.find(key);
  if (waiting == documents_.end()) return nullptr;
  QPixmap picture;
  if (!waiting->second.empty()) picture = rasterise(waiting->second, app::kInsertPicture, devicePixelRatioF());
  ++rasterised_;
  documents_.erase(waiting);
  auto [placed, inserted] = pictures_.emplace(std::move(key), std::move(picture));
  return &placed->second;
}

// Cells fill row by row: with 4 to a row, index 9 would be row 2, column 1, counting from zero.
QRect CatalogueGrid::cell_rect(std::size_t index) const {
  const auto row = static_cast<int>(index / app::kInsertRowLength);
  const auto col = static_cast<int>(index % app::kInsertRowLength);
  return {col * kStride, row * kStride, app::kInsertCell, app::kInsertCell};
}

// The inverse of cell_rect, giving nothing for a point in a gap, beyond the last column or past
// the last entry.
std::optional<std::size_t> CatalogueGrid::cell_at(QPoint point) const {
  // Integer division rounds towards zero, so a point just left of or above the grid would
  // otherwise count as column or row 0.
  if (point.x() < 0 || point.y() < 0) return std::nullopt;
  const int col = point.x() / kStride;
  const int row = point.y() / kStride;
  if (col >= static_cast<int>(app::kInsertRowLength)) return std::nullopt;
  // The remainder is the offset within one stride; from kInsertCell upwards it falls in the gap
  // after the cell.
  if (point.x() % kStride >= app::kInsertCell || point.y() % kStride >= app::kInsertCell) return std::nullopt;
  const std::size_t index = static_cast<std::size_t>(row) * app::kInsertRowLength + static_cast<std::size_t>(col);
  if (index >= listed_.size()) return std::nullopt;
  return index;
}

QSize CatalogueGrid::sizeHint() const { return size(); }

// Walks only the rows that touch the area to repaint, which also keeps preview from rasterising
// documents for rows that have not been scrolled into view.
void CatalogueGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRect area = event->rect();
  const int first_row = std::max(0, area.top() / kStride);
  const int last_row = area.bottom() / kStride;
  for (int row = first_row; row <= last_row; ++row) {
    for (std::size_t col = 0; col < app::kInsertRowLength; ++col) {
      const std::size_t index = static_cast<std::size_t>(row) * app::kInsertRowLength + col;
      // Indices rise along the walk, so nothing after the first one out of range needs drawing.
      if (index >= listed_.size()) return;
      const QRect cell = cell_rect(index);
      const theme::ButtonStyle style = theme::tool_option_button_style(
          false, hovered_ == index ? theme::ButtonStatus::Hovered : theme::ButtonStatus::Active);
      paint_box(painter, QRectF(cell), style.background, style.border, style.snap);
      if (const QPixmap* picture = preview(entry(index)); picture != nullptr && !picture->isNull()) {
        const int inset = (app::kInsertCell - app::kInsertPicture) / 2;
        painter.drawPixmap(cell.left() + inset, cell.top() + inset, *picture);
      }
    }
  }
}

void CatalogueGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (const auto index = cell_at(event->position().toPoint())) {
    send_message(dispatch_, message_of(app::msg::IconPicked{entry(*index)}));
  }
  // A left press in a gap is accepted too, so it does not travel on to the parent widget.
  event->accept();
}

void CatalogueGrid::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<std::size_t> hovered = cell_at(event->position().toPoint());
  if (hovered == hovered_) return;
  // Only the cell left and the cell entered are repainted, not the whole grid.
  if (hovered_) update(cell_rect(*hovered_));
  hovered_ = hovered;
  if (hovered_) update(cell_rect(*hovered_));
}

void CatalogueGrid::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // The repaint must be asked for before the reset, while the index is still known.
  if (hovered_) update(cell_rect(*hovered_));
  hovered_.reset();
}

InsertPanel::InsertPanel(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("insert-panel"));
  setFixedWidth(app::kInsertPanelWidth);
  QBoxLayout* column = column_layout(this, spacing::kMd);
  auto* tabs = new QWidget(this);
  QBoxLayout* tab_row = row_layout(tabs, spacing::kXs);
  const std::string_view labels[] = {insert_texts::kIcons, insert_texts::kEmoji};
  for (int tab = 0; tab < 2; ++tab) {
    auto* button = new StyledButton(tab_style(false), dispatch_, tabs);
    button->setObjectName(QStringLiteral("insert-tab"));
    button->set_message(message_of(app::msg::IconSetSelected{tab == 1}));
    row_layout(button, 0, spacing::kXsPlus, spacing::k2xl)
        ->addWidget(text_label(labels[tab], type_scale::kBody, palette::kBodyText, button));
    tab_row->addWidget(button);
    tabs_[tab] = button;
  }
  tab_row->addStretch(1);
  column->addWidget(tabs);
  search_ = text_input(
      TextInputOptions{
          "insert-search", insert_texts::kSearch, false, false, text_message_of<app::msg::IconSearchEdited>(), {}},
      "", dispatch_, this);
  search_->setFixedWidth(228);
  search_->setTextMargins(6, 6, 6, 6);
  column->addWidget(search_);
  status_ = text_label("", type_scale::kSmall, palette::kSecondaryText, this);
  status_->setObjectName(QStringLiteral("insert-status"));
  column->addWidget(status_);
  status_spacer_ = new QWidget(this);
  // Takes the place of the hidden status line. A box layout drops a hidden widget along with its
  // spacing, so one of the two stays visible to keep the gap above the grid the same.
  status_spacer_->setFixedHeight(0);
  column->addWidget(status_spacer_);
  grid_ = new CatalogueGrid(dispatch_);
  scroll_ = scroll_area(grid_, this);
  // The scroll area gives its content the window's background; the grid lies on the white card.
  grid_->setAutoFillBackground(false);
  scroll_->setObjectName(QStringLiteral("insert-scroll"));
  scroll_->setFixedHeight(app::kInsertGridHeight);
  column->addWidget(scroll_);
}

void InsertPanel::show_state(const app::BoardScreenState& board) {
  const bool emoji = board.icon_set_emoji;
  const app::IconCatalogue& catalogue = emoji ? board.emoji_catalogue : board.icon_catalogue;
  const auto key = static_cast<std::uint8_t>(emoji ? 1 : 0);
  // Taken before the early return below, since documents can arrive while the tab, search and
  // names stay the same.
  grid_->take_previews(key, catalogue.svgs);
  search_->show_value(board.icon_search);
  // Gives the reference below something that outlives the call when there are no names, and avoids
  // copying the list when there are.
  static const std::vector<std::string> no_names;
  const std::vector<std::string>& names = catalogue.names ? *catalogue.names : no_names;
  // The last flag tells names that have not arrived from a list that is empty; the lists alone
  // would compare equal.
  const Shown wanted{emoji, board.icon_search, catalogue.names.has_value()};
  if (shown_ == wanted && grid_->holds(names)) return;
  // On the first call shown_ is empty, which counts as a change, so the tabs get their selected
  // look then as well.
  const bool tab_changed = !shown_ || shown_->emoji != emoji;
  shown_ = wanted;
  if (tab_changed) {
    for (int tab = 0; tab < 2; ++tab) {
      const bool selected = (tab == 1) == emoji;
      tabs_[tab]->setProperty("kavelo_selected", selected);
      tabs_[tab]->set_style(tab_style(selected));
    }
  }
  std::vector<std::size_t> listed = app::filter_insert_names(names, board.icon_search);
  const std::optional<std::string_view> status = app::insert_status(catalogue.names.has_value(), listed.size());
  status_->setText(status ? qt_text(*status) : QString());
  status_->setVisible(status.has_value());
  status_spacer_->setVisible(!status.has_value());
  // The key and the names must change together, because preview looks pictures up by both.
  grid_->set_catalogue(key);
  grid_->set_entries(names, std::move(listed));
}

}  // namespace kavelo::desktop
