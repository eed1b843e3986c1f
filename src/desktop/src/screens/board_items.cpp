/*
 * Builds the items that show boards and projects as list rows, table rows and cards, plus the
 * table header and a three-column grid. Each item is one large button that opens its board or
 * project, with labels, a thumbnail and sometimes a smaller menu button laid out inside it. The
 * private helpers supply the shared parts: the item button, the title with its star, the preview
 * box and the fixed table cells. Items are built from a summary and have no update path here, so
 * changed data calls for a new item. Ownership follows the Qt parent passed in.
 */
#include "kavelo/desktop/screens/board_items.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPixmap>

#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/texts/home_texts.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace home_texts = app::texts::home;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// The picture at the start of a board row.
constexpr QSize kRowThumbnail(44, 32);

// Makes the button that forms a whole card. The look is captured by value because the style
// function is kept by the button and runs after this call has returned. The size policy lets the
// card grow in width while its height stays at what the content asks for.
StyledButton* surface_item(const theme::SurfaceButton& look, MessageFactory open, const Dispatch& dispatch,
                           QWidget* parent) {
  auto* b = new StyledButton([look](theme::ButtonStatus s) { return theme::surface_button_style(look, s); }, dispatch,
                             parent);
  b->set_message(std::move(open));
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

// The counterpart of surface_item for list and table rows: the same message and size handling, but
// with the hover style.
StyledButton* hover_item(const theme::HoverButton& look, MessageFactory open, const Dispatch& dispatch,
                         QWidget* parent) {
  auto* b = new StyledButton([look](theme::ButtonStatus s) { return theme::hover_button_style(look, s); }, dispatch,
                             parent);
  b->set_message(std::move(open));
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

// Packs the board's id and title into the message when the item is built, so a press needs no
// lookup of the board.
MessageFactory open_board(const app::BoardSummary& board) {
  return message_of(app::msg::OpenBoard{app::BoardRef{board.id, board.title}});
}
MessageFactory open_project(const app::ProjectSummary& project) {
  return message_of(app::msg::ProjectOpened{app::ProjectChoice{project.id, project.name}});
}
// The menu button sits inside an item that is itself a button. Qt delivers a press to the
// innermost widget first, so this one gets its press before the item around it, and it carries a
// different message.
StyledButton* board_more(const app::BoardSummary& board, const Dispatch& dispatch, QWidget* parent) {
  return more_button(message_of(app::msg::OpenBoardMenu{app::BoardRef{board.id, board.title}}), dispatch, parent);
}
StyledButton* project_more(const app::ProjectSummary& project, const Dispatch& dispatch, QWidget* parent) {
  return more_button(message_of(app::msg::ProjectMenuOpened{app::ProjectChoice{project.id, project.name}}), dispatch,
                     parent);
}

QLabel* muted(std::string_view text, int size, QWidget* parent) {
  return text_label(text, size, palette::kSecondaryText, parent);
}

QLabel* title_text(std::string_view text, int size, QWidget* parent) {
  QLabel* label = text_label(text, size, palette::kStrongText2, parent, Weight::Bold);
  label->setObjectName(QStringLiteral("item-title"));
  return label;
}

// The star (for a favourite) and the title, spacing 6.
QBoxLayout* title_row(std::string_view title, int title_size, bool favorite, int star_size, QWidget* parent) {
  // The layout has no parent yet, so each caller must add it to a layout of the item. The star and
  // the label already belong to `parent`. Without a star no space is kept for it, and the title
  // starts at the left edge.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing::kSm);
  if (favorite) row->addWidget(star_icon(star_size, parent), 0, Qt::AlignVCenter);
  row->addWidget(title_text(title, title_size, parent), 0, Qt::AlignVCenter);
  return row;
}

// A thumbnail of a fixed size with padding 2: the preview filling it, or an empty placeholder.
QWidget* thumbnail(const app::EncodedPictureHandle& preview, QSize size, QWidget* parent) {
  // A preview counts only when the handle is set and holds bytes. Testing the handle first keeps
  // the bytes from being read through a null handle.
  const bool has_preview = preview && !preview->bytes.empty();
  auto* box = new Box(theme::bordered_panel_style(has_preview ? theme::BorderedPanel::Grey4 : theme::BorderedPanel::Grey4Dark),
                      parent);
  box->setObjectName(QStringLiteral("thumbnail"));
  box->setFixedSize(size);
  // Lets presses pass through the picture to the item button under it, so a click on the thumbnail
  // opens the board as well.
  box->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  if (has_preview) {
    QPixmap picture;
    // Bytes that cannot be decoded leave the box without an image, but its size is fixed, so the
    // row keeps its layout.
    if (picture.loadFromData(preview->bytes.data(), static_cast<uint>(preview->bytes.size()))) {
      auto* image = new QLabel(box);
      image->setPixmap(picture);
      // Stretches the picture to the label without keeping its proportions. In a 44 by 32 box with
      // padding 2 the image fills 40 by 28.
      image->setScaledContents(true);
      row_layout(box, 0, spacing::k2xs, spacing::k2xs)->addWidget(image);
    }
  }
  return box;
}

// Wraps content in a cell of a set width, so that a long or short text cannot shift the columns
// beside it. A null content gives an empty cell that still holds its width. Content is reparented
// to the cell, which is why callers create it without a parent.
QWidget* fixed_cell(QWidget* content, int width, Qt::Alignment align, QWidget* parent) {
  auto* cell = new QWidget(parent);
  cell->setFixedWidth(width);
  QBoxLayout* row = row_layout(cell, 0);
  if (content != nullptr) {
    content->setParent(cell);
    row->addWidget(content, 0, align | Qt::AlignVCenter);
  }
  return cell;
}

// The owner, date and actions cells that end every table row and the header, at the widths the columns
// share.
void add_table_cells(QBoxLayout* row, QWidget* owner, QWidget* changed, QWidget* actions, QWidget* parent) {
  // The three cells take 160 + 130 + 44 = 334 pixels plus the gaps. The name part before them has
  // the only stretch in the row, so it absorbs each change of width and these columns keep their
  // distance from the right edge.
  row->addWidget(fixed_cell(owner, 160, Qt::AlignLeft, parent));
  row->addWidget(fixed_cell(changed, 130, Qt::AlignLeft, parent));
  row->addWidget(fixed_cell(actions, 44, Qt::AlignRight, parent));
}

}  // namespace

// Makes the favourite mark at the requested size. It ignores the mouse, so a press on it reaches
// the item underneath.
QWidget* star_icon(int size, QWidget* parent) {
  auto* star = new IconView(app::icons::kFilledStarIcon, QSize(size, size), to_qcolor(palette::kFavouriteStar), parent);
  star->setObjectName(QStringLiteral("star"));
  star->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  return star;
}

// Makes the small menu button shared by boards and projects; the caller's message decides which
// menu is asked for. The padding around the 18 pixel icon makes the area that can be pressed
// larger than the icon.
StyledButton* more_button(MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  auto* b = new StyledButton([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietButton, s); },
                             dispatch, parent);
  b->setObjectName(QStringLiteral("more-button"));
  b->set_message(std::move(message));
  row_layout(b, 0, spacing::kXs, spacing::kXs)
      ->addWidget(new IconView(app::icons::kMoreIcon, QSize(18, 18), to_qcolor(palette::kSecondaryText), b));
  return b;
}

// Builds the compact list row: thumbnail, then title over creation date, then the menu button. The
// stretch after the texts pushes the menu button to the right edge, whatever the length of the
// title.
StyledButton* board_row_item(const app::BoardSummary& board, const app::EncodedPictureHandle& preview,
                             const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = hover_item(theme::kQuietRounderButton, open_board(board), dispatch, parent);
  b->setObjectName(QStringLiteral("board-row"));
  QBoxLayout* row = row_layout(b, spacing::kXl, spacing::kSm, spacing::kSm);
  row->addWidget(thumbnail(preview, kRowThumbnail, b), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(spacing::kHairline);
  texts->addLayout(title_row(board.title, type_scale::kBodyLarge, board.is_favorite, 14, b));
  texts->addWidget(muted(std::string(home_texts::kCreatedPrefix) + board.created_date, type_scale::kSmall, b));
  row->addLayout(texts);
  row->addStretch(1);
  row->addWidget(board_more(board, dispatch, b), 0, Qt::AlignVCenter);
  return b;
}

// Builds the large board card, with a preview area on top and the text lines under it. The caller
// supplies the project and owner texts because they are passed separately from the board summary.
StyledButton* board_card(const app::BoardSummary& board, const app::EncodedPictureHandle& preview,
                         std::string_view project_line, std::string_view owner, const Dispatch& dispatch,
                         QWidget* parent) {
  StyledButton* b = surface_item(theme::kLargeCardSurfaceButton, open_board(board), dispatch, parent);
  b->setObjectName(QStringLiteral("board-card"));
  QBoxLayout* column = column_layout(b, spacing::kLg, spacing::kLg, spacing::kLg);
  auto* area = new Box(theme::rounded_fill_style(theme::RoundedFill::SoftGrey8), b);
  area->setObjectName(QStringLiteral("preview-area"));
  // The height is fixed whether or not a preview exists, so the texts of neighbouring cards start
  // at the same level.
  area->setFixedHeight(170);
  area->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  // Follows the same steps as thumbnail: a missing, empty or undecodable preview leaves the plain
  // grey area, and a decoded one is stretched to fill it inside the padding.
  if (preview && !preview->bytes.empty()) {
    QPixmap picture;
    if (picture.loadFromData(preview->bytes.data(), static_cast<uint>(preview->bytes.size()))) {
      auto* image = new QLabel(area);
      image->setPixmap(picture);
      image->setScaledContents(true);
      row_layout(area, 0, spacing::kSm, spacing::kSm)->addWidget(image);
    }
  }
  column->addWidget(area);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(spacing::k2xs);
  QBoxLayout* top = title_row(board.title, type_scale::kLead, board.is_favorite, 15, b);
  // title_row returns an open layout, so the card can extend it with a stretch and the menu
  // button, which puts the button on the title's line at the far right.
  top->addStretch(1);
  top->addWidget(board_more(board, dispatch, b), 0, Qt::AlignVCenter);
  texts->addLayout(top);
  QLabel* project = muted(project_line, type_scale::kSmall, b);
  project->setObjectName(QStringLiteral("project-line"));
  // Reserves one line of text even when project_line is empty. Without it, the owner and date
  // lines of a board outside a project would sit higher than those of the card next to it.
  project->setMinimumHeight(project->fontMetrics().height());
  texts->addWidget(project);
  QLabel* owner_line = muted(std::string(home_texts::kOwnerPrefix) + std::string(owner), type_scale::kSmall, b);
  owner_line->setObjectName(QStringLiteral("owner-line"));
  texts->addWidget(owner_line);
  texts->addWidget(muted(std::string(home_texts::kChangedPrefix) + board.changed_date, type_scale::kSmall, b));
  column->addLayout(texts);
  return b;
}

// Builds the column names above a table. It uses the same gap and side padding as the table rows
// and the same add_table_cells, so the owner, date and actions columns fall in line with the cells
// below. A change to the widths or padding must be made for header and rows together.
QWidget* table_header(bool with_thumbnail_space, QWidget* parent) {
  auto* header = new QWidget(parent);
  QBoxLayout* row = row_layout(header, spacing::kXl, spacing::kMd, spacing::kSm);
  // The names line up with the rows' titles: past a thumbnail and the gap after it.
  if (with_thumbnail_space) row->addSpacing(kRowThumbnail.width() + spacing::kXl);
  row->addWidget(muted(home_texts::kNameColumn, type_scale::kSmall, header), 1);
  add_table_cells(row, muted(home_texts::kOwnerColumn, type_scale::kSmall, nullptr),
                  muted(home_texts::kChangedColumn, type_scale::kSmall, nullptr),
                  muted(home_texts::kActionsColumn, type_scale::kSmall, nullptr), header);
  return header;
}

// Builds a table row for a board. The title and project line share the stretching name column,
// while the owner, date and menu button are created without a parent because fixed_cell adopts
// them.
StyledButton* board_table_row(const app::BoardSummary& board, const app::EncodedPictureHandle& preview,
                              std::string_view project_line, std::string_view owner, const Dispatch& dispatch,
                              QWidget* parent) {
  StyledButton* b = hover_item(theme::kListRowButton, open_board(board), dispatch, parent);
  b->setObjectName(QStringLiteral("board-table-row"));
  QBoxLayout* row = row_layout(b, spacing::kXl, spacing::kMd, spacing::kSm);
  row->addWidget(thumbnail(preview, QSize(56, 40), b), 0, Qt::AlignVCenter);
  auto* name = new QVBoxLayout;
  name->setSpacing(spacing::kHairline);
  name->addLayout(title_row(board.title, type_scale::kBodyLarge, board.is_favorite, 15, b));
  name->addWidget(muted(project_line, type_scale::kSmall, b));
  row->addLayout(name, 1);
  add_table_cells(row, muted(owner, type_scale::kBody, nullptr), muted(board.changed_date, type_scale::kBody, nullptr),
                  board_more(board, dispatch, nullptr), b);
  return b;
}

// Builds a table row for a project. It has no thumbnail and no second line, so it uses a larger
// vertical padding than a board row. The owner cell holds a fixed text because the summary's own
// fields are not used for it.
StyledButton* project_table_row(const app::ProjectSummary& project, const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = hover_item(theme::kListRowButton, open_project(project), dispatch, parent);
  b->setObjectName(QStringLiteral("project-table-row"));
  QBoxLayout* row = row_layout(b, spacing::kXl, spacing::kLg, spacing::kSm);
  QBoxLayout* name = title_row(project.name, type_scale::kBodyLarge, project.is_favorite, 15, b);
  row->addLayout(name, 1);
  add_table_cells(row, muted("You", type_scale::kBody, nullptr),
                  muted(project.created_date, type_scale::kBody, nullptr), project_more(project, dispatch, nullptr), b);
  return b;
}

// Builds the project card with a menu button on the title line and a fixed owner line below it.
StyledButton* project_card(const app::ProjectSummary& project, const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = surface_item(theme::kCardSurfaceButton, open_project(project), dispatch, parent);
  b->setObjectName(QStringLiteral("project-card"));
  QBoxLayout* column = column_layout(b, spacing::k2xs, spacing::k3xl, spacing::k3xl);
  QBoxLayout* top = title_row(project.name, type_scale::kLead, project.is_favorite, 15, b);
  top->addStretch(1);
  top->addWidget(project_more(project, dispatch, b), 0, Qt::AlignVCenter);
  column->addLayout(top);
  column->addWidget(muted(home_texts::kOwnedByYou, type_scale::kSmall, b));
  column->addWidget(muted(std::string(home_texts::kChangedPrefix) + project.created_date, type_scale::kSmall, b));
  return b;
}

// Builds the shorter project card: title and creation date, with no owner line and no menu button,
// so a press on it can only open the project.
StyledButton* home_project_card(const app::ProjectSummary& project, const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = surface_item(theme::kCardSurfaceButton, open_project(project), dispatch, parent);
  b->setObjectName(QStringLiteral("home-project-card"));
  QBoxLayout* column = column_layout(b, spacing::k2xs, spacing::k3xl, spacing::k3xl);
  column->addLayout(title_row(project.name, type_scale::kLead, project.is_favorite, 14, b));
  column->addWidget(muted(std::string(home_texts::kCreatedPrefix) + project.created_date, type_scale::kSmall, b));
  return b;
}

// Arranges the items three to a row and takes them over by reparenting each to its row, so
// deleting the grid deletes them too. Pointers to them must not be deleted separately while the
// grid is being torn down. An empty list gives a grid without rows.
QWidget* grid_of_three(const std::vector<QWidget*>& items, QWidget* parent) {
  auto* grid = new QWidget(parent);
  grid->setObjectName(QStringLiteral("grid"));
  QBoxLayout* rows = column_layout(grid, spacing::k3xl);
  // With 7 items the rows start at 0, 3 and 6. The last row holds item 6, and positions 7 and 8
  // lie past the end and become fillers.
  for (std::size_t start = 0; start < items.size(); start += 3) {
    auto* line = new QWidget(grid);
    line->setObjectName(QStringLiteral("grid-row"));
    QBoxLayout* row = row_layout(line, spacing::k3xl);
    for (std::size_t i = start; i < start + 3; ++i) {
      QWidget* cell = i < items.size() ? items[i] : nullptr;
      if (cell == nullptr) {
        // A short row is filled up with empty widgets, because a single item with stretch 1 would
        // otherwise spread over the full width. A null entry in the list is replaced the same way.
        cell = new QWidget(line);
        cell->setObjectName(QStringLiteral("grid-filler"));
      } else {
        cell->setParent(line);
      }
      // Ignored: the stretch alone decides the width, so every cell keeps a third whatever its content.
      cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
      // Equal stretch gives the three cells equal widths. Aligning to the top lets a low card keep
      // its own height instead of being stretched to the tallest one in the row.
      row->addWidget(cell, 1, Qt::AlignTop);
    }
    rows->addWidget(line);
  }
  return grid;
}

}  // namespace kavelo::desktop
