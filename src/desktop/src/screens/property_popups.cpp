/*
 * Turns a popup id and the current context into a finished popup, using a table of builder
 * functions that is filled on first use. The frame and title come from the app's rules for the id,
 * and the builder found in the table adds the rest.
 */
#include "kavelo/desktop/screens/property_popups.hpp"

#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "popups/popup_builder.hpp"

namespace kavelo::desktop {
namespace {

// Every kind's popups by id, filled once in the order of the adders.
const popups::PopupTable& popup_table() {
  static const popups::PopupTable table = [] {
    popups::PopupTable t;
    popups::add_text_popups(t);
    popups::add_shape_popups(t);
    popups::add_frame_popups(t);
    popups::add_line_popups(t);
    popups::add_drawing_popups(t);
    popups::add_mindmap_popups(t);
    popups::add_task_card_popups(t);
    popups::add_layout_popups(t);
    popups::add_arrange_popups(t);
    return t;
  }();
  return table;
}

}  // namespace

std::string popup_structure(std::string_view id, const PopupContext& c) {
  return app::popup_structure(id, c.state, c.inputs, c.items);
}

BuiltPopup build_property_popup(std::string_view id, const PopupContext& context, const Dispatch& dispatch,
                                QWidget* parent) {
  const popups::BuildPopup build = popup_table().find(id);
  // An unknown id, or one not offered for the current tool kind, gives an empty result, so callers
  // must expect a popup without content.
  if (build == nullptr || !app::popup_offered(id, popups::tool_kind(context))) return {};
  const app::PopupFrame frame = app::popup_frame(id);
  popups::PopupBuilder b(context, dispatch, parent, frame.padding, frame.spacing);
  b.card->setObjectName(qt_text(std::string("popup-") + std::string(id)));
  if (const std::optional<std::string_view> title = app::popup_title(id)) b.title(*title);
  build(b);
  // Moved out because the builder object ends here, while the card and its callbacks live on with
  // the caller.
  return std::move(b.built);
}

}  // namespace kavelo::desktop
