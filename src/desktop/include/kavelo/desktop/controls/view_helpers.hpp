#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;
class QPixmap;
class QWidget;

namespace kavelo::desktop {

class Card;
class StyledButton;

// The modal dialog card: the title at 20 px bold, a filler and the close cross (16 × 16, #888888, padding 4)
// in one row; under it, with spacing 4, the subtitle at 13 px in #888888 when there is one; then, with spacing
// 18, the body. 480 wide, padding 28, in the dialog card style. The caller puts it on a backdrop.
Card* modal_dialog_card(std::string_view title, std::optional<std::string_view> subtitle, QWidget* body,
                        MessageFactory close, const Dispatch& dispatch, QWidget* parent = nullptr);

// The wordmark, loaded once per process from the embedded picture.
const QPixmap& wordmark_pixmap();
// The wordmark shown 120 × 34.
QLabel* logo_image(QWidget* parent = nullptr);

// A sidebar entry: the icon (18 × 18, #444444) and the label at 14 px, spacing 10; fills the width, padding
// 8/10, selected when `page` equals `current_page`. Shows the home page `page`.
StyledButton* nav_item(std::string_view icon, std::string_view label, std::string page, std::string_view current_page,
                       const Dispatch& dispatch, QWidget* parent = nullptr);
// Re-marks a sidebar entry for the page now shown; nothing when its selection is unchanged.
void set_nav_item_current(StyledButton* item, std::string_view current_page);

// A context-menu entry: icon 16 × 16 and label at 13 px in #D03333 when `danger`, else #444444; padding 7/10.
StyledButton* menu_item(std::string_view icon, std::string_view label, MessageFactory message, bool danger,
                        const Dispatch& dispatch, QWidget* parent = nullptr);
// An account-menu entry: as a menu item in #444444, padding 7/8.
StyledButton* account_menu_item(std::string_view icon, std::string_view label, MessageFactory message,
                                const Dispatch& dispatch, QWidget* parent = nullptr);
// The favourite toggle: a filled star; "Убрать из избранного" in #FAB005 when a favourite, else "В избранное".
StyledButton* favorite_menu_item(bool is_favorite, MessageFactory message, const Dispatch& dispatch,
                                 QWidget* parent = nullptr);

// A full-width 1 px line in #E2E2E2.
QWidget* horizontal_rule(QWidget* parent = nullptr);
// A 1 × 38 vertical bar in #D8D8D8.
QWidget* tab_divider(QWidget* parent = nullptr);

// A 300 px sign-in choice: the icon (18 × 18, #222222) and the label at 14 px bold, centred, padding 11/0,
// in the outline button style.
StyledButton* sign_in_method_button(std::string_view icon, std::string_view label, MessageFactory message,
                                    const Dispatch& dispatch, QWidget* parent = nullptr);

}  // namespace kavelo::desktop
