#pragma once

#include <string_view>
#include <vector>

#include "kavelo/app/state/records.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QWidget;

namespace kavelo::desktop {

class StyledButton;

// The board and project items of the home pages. Every item is one button over its whole area that opens
// its board or project; the three-dot button inside it is a button of its own and sends only the menu message.

// The filled star tinted #FAB005, size × size.
QWidget* star_icon(int size, QWidget* parent = nullptr);
// The three-dot button (18 × 18, #888888, padding 4, hover #F2F2F2 radius 6).
StyledButton* more_button(MessageFactory message, const Dispatch& dispatch, QWidget* parent = nullptr);

// The compact row of the home page sections.
StyledButton* board_row_item(const app::BoardSummary& board, const app::EncodedPictureHandle& preview,
                             const Dispatch& dispatch, QWidget* parent = nullptr);
// The grid card of the boards and project boards pages.
StyledButton* board_card(const app::BoardSummary& board, const app::EncodedPictureHandle& preview,
                         std::string_view project_line, std::string_view owner, const Dispatch& dispatch,
                         QWidget* parent = nullptr);
// One row of the boards table.
StyledButton* board_table_row(const app::BoardSummary& board, const app::EncodedPictureHandle& preview,
                              std::string_view project_line, std::string_view owner, const Dispatch& dispatch,
                              QWidget* parent = nullptr);
// The header of the boards table (with the 56 px space over the thumbnails) or of the projects table.
QWidget* table_header(bool with_thumbnail_space, QWidget* parent = nullptr);
StyledButton* project_table_row(const app::ProjectSummary& project, const Dispatch& dispatch,
                                QWidget* parent = nullptr);
StyledButton* project_card(const app::ProjectSummary& project, const Dispatch& dispatch, QWidget* parent = nullptr);
StyledButton* home_project_card(const app::ProjectSummary& project, const Dispatch& dispatch,
                                QWidget* parent = nullptr);

// Items in rows of three, spacing 16, each a third of the width; a short last row is completed with fillers.
QWidget* grid_of_three(const std::vector<QWidget*>& items, QWidget* parent = nullptr);

}  // namespace kavelo::desktop
