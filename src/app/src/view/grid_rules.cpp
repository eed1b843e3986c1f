#include <nlohmann/json.hpp>

#include "kavelo/app/view/element_kind_rules.hpp"
#include "quillmere/renderer/host/host.hpp"

// The board's grid: the grid plug-in draws the board's background in the board's grid type and
// background colour; the grid type the user sets goes to its plug-in, the background colour to its
// renderer, which draws the grid over it.
namespace kavelo::app {

ElementKindRules grid_rules() {
  ElementKindRules rules;
  rules.kind = "grid";
  rules.draws_background = true;
  rules.on_board_setting = [](quillmere::renderer::Host& host, BoardSetting setting, const nlohmann::json& value) {
    if (setting == BoardSetting::GridType) host.configure_plugin("grid", nlohmann::json{{"gridType", value}});
    if (setting == BoardSetting::BackgroundColor) {
      host.configure_renderer("grid", nlohmann::json{{"backgroundColor", value}});
    }
  };
  return rules;
}

}  // namespace kavelo::app
