/*
 * Builds the popup registered as "align" from rows of buttons, one row for each direction of
 * alignment and a further one for distributing when the selection is large enough. Each button
 * gets its option's value and the dispatch function.
 */
#include <QBoxLayout>

#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/desktop/controls/panel_controls.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "popup_builder.hpp"

// The alignment popup of a multiple selection: align by edges or centres, and distribute.
namespace kavelo::desktop::popups {
namespace {

// The option's value serves twice, as what the button is made with and as its object name, so a
// button can be found by a value such as "center-h".
void arrange_row(PopupBuilder& b, std::span<const Option> options) {
  QBoxLayout* row = b.row();
  for (const Option& o : options) {
    StyledButton* button = arrange_button(o.icon, o.value, b.dispatch, b.body());
    button->setObjectName(qt_text(o.value));
    row->addWidget(button);
  }
  // Takes up the spare width, so the buttons stay together on the left.
  row->addStretch(1);
}

void align_popup(PopupBuilder& b) {
  namespace arrange_icons = app::icons;
  const Option horizontal[] = {{"left", arrange_icons::kAlignLeftIcon},
                               {"center-h", arrange_icons::kAlignCenterHIcon},
                               {"right", arrange_icons::kAlignRightIcon}};
  const Option vertical[] = {{"top", arrange_icons::kAlignTopIcon},
                             {"center-v", arrange_icons::kAlignCenterVIcon},
                             {"bottom", arrange_icons::kAlignBottomIcon}};
  const Option spread[] = {{"distribute-h", arrange_icons::kDistributeHIcon},
                           {"distribute-v", arrange_icons::kDistributeVIcon}};
  arrange_row(b, horizontal);
  arrange_row(b, vertical);
  // The number of selected items decides whether this row exists.
  if (app::offers_distribute(b.context.items.size())) arrange_row(b, spread);
}

}  // namespace

void add_arrange_popups(PopupTable& table) { table.add("align", align_popup); }

}  // namespace kavelo::desktop::popups
