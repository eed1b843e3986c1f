#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/view/popup_records.hpp"
#include "kavelo/app/view/tool_options_rules.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"

namespace quillmere::renderer {
struct Host;
}

// The application's rules for each element kind, keyed by kind: the board events a kind's own controls
// raise and what they do, and the sections the kind adds to the property toolbar. The registry is built
// once from a list of kind rules and lent to the board host, the dispatcher and the view rules; a kind that
// registered nothing changes nothing on a click and adds nothing to the toolbar.
namespace kavelo::app {

struct UiThreadSlots;
struct SelectionItem;
struct MediaKindTable;
struct ElementTexts;
struct PropertyToolbarInputs;
class ToolbarBuilder;

// What one of a kind's board events does, given the event's name and payload. It reaches the active board
// through the slots, and does nothing without one.
using ElementEventAction =
    std::function<void(UiThreadSlots& slots, std::string_view event_name, const nlohmann::json& payload)>;

// Where a kind's toolbar section goes: before or after the shared text section.
enum class ToolbarStage { BeforeText, AfterText };

// Appends the kind's controls for the selection, or nothing when the selection is not its own.
using ToolbarSectionRule = std::function<void(ToolbarBuilder& out, std::span<const SelectionItem> selection,
                                              const PropertyToolbarInputs& inputs)>;

struct ToolbarSection {
  ToolbarStage stage = ToolbarStage::AfterText;
  ToolbarSectionRule add;
};

// What the application knows of one of a kind's tools: its options bar and the settings the tool is given
// from the presets when it is chosen.
struct KindTool {
  std::string id;          // the tool id
  std::string stands_for;  // the tool the board keeps as the current one; empty: this one
  std::optional<ToolOptions> options;
  ToolOptionsLayout layout;  // the sliders and swatches of a drawing tool's bar
  std::function<nlohmann::json(const ToolPresets& presets)> settings;  // none: no settings
};

// Which of the application's players plays a kind's elements.
enum class MediaPlayer : std::uint8_t { Audio, Video };

// A view setting of the board that the user changed, which the active board's plug-ins may follow.
enum class BoardSetting : std::uint8_t {
  GridType,         // the value is "none", "lines" or "dots"
  BackgroundColor,  // {"a", "b", "g", "r"}, each from 0 to 1
  ShowAuthors,      // whether elements show who made them
};

// What the element list shows for an element of one of a kind's element types that has no label of its own.
struct ElementListEntry {
  std::string element_type;
  std::string label;  // the text in place of the element's label
  std::string icon;   // the icon document
};

// One of a kind's rows in the property popup table.
struct KindPopupRow {
  std::string id;  // the popup's id
  PopupFrame frame;
  std::string offered_for_tool;  // the popup is built only while the selection's drawing tool is this one
  std::string title;             // the title over its controls; empty: none
};

struct ElementKindRules {
  std::string kind;                 // the element kind, as the plug-in list names it
  std::vector<std::string> events;  // the board events the kind's controls raise
  ElementEventAction on_event;      // called for each of them, in queue order
  std::vector<ToolbarSection> toolbar;

  // What the selection readers and the style actions ask of the kind's elements. An element counts as the
  // kind's when its type is the kind or its type tags name it.
  bool shape_controls = false;          // one selected element gets the shape controls
  std::string style_kind;               // whose plug-in applies the shape controls' changes; empty: "shape"'s
  bool style_all_of_kind = false;       // style_kind applies only when every selected element is of the kind
  bool arranges_items = false;          // a layout: it places its items by its own properties
  bool media = false;                   // an uploaded media element with its own playback or viewer
  std::vector<std::string> text_kinds;  // the element types of the kind that take the text controls
  // A stroke: the tool whose presets the stroke controls read and the element kind that takes their changes.
  std::optional<std::pair<std::string, std::string>> drawing;
  std::int32_t default_thickness = 3;   // the stroke's thickness when its properties give none
  std::vector<KindTool> tools;          // the kind's tools, kept as the current tool when chosen
  const MediaKindTable* upload = nullptr;  // how a picked file becomes an element of the kind
  // What the element list shows of an element that carries the component whose registry key is the kind's
  // name: the texts read from that component's JSON. Asked in rules order until one gives a title.
  std::function<void(const nlohmann::json& component, ElementTexts& texts)> list_texts;

  // ---- What the board code asks of the kind ----
  // The kind's plug-in draws the board's background: the board is built with the kind's plug-in told its
  // grid type and background colour ("gridType", "backgroundColor").
  bool draws_background = false;
  // The kind's plug-in tells links to this very board apart: once the board is built its plug-in is told
  // the board's web origin and id ("currentOrigin", "currentBoardId").
  bool resolves_board_links = false;
  // The kind's shared playback records carry the element's box, so that the others' players stand where
  // the element does.
  bool playback_carries_box = false;

  // ---- The tool palette, its flyouts and the update handlers ----
  // What the palette, the flyouts and the handlers of their picks, of the property panel and of the tick
  // ask of the kind. A kind that sets none of these has no palette entry or flyout row, and plays, pages
  // and sorts nothing.
  std::optional<PaletteEntry> palette;  // the kind's entry in the tool palette
  std::optional<FlyoutRow> drawing_tool;  // its tool among the drawing flyout's tools
  std::optional<FlyoutRow> media_pick;    // its row in the media flyout, which uploads a file of the kind
  // The player that plays its elements; the shared playback record names the kind.
  std::optional<MediaPlayer> player;
  // A document of pages: its page controls step through them, and its download is the document it was made
  // from.
  bool paged = false;
  // The property change that sorts the items of a kind that arranges them: `sort` is {"direction", "key"},
  // or null for the order given by hand.
  std::function<nlohmann::json(nlohmann::json sort)> sort_change;
  // The property popover whose colour is the kind's stroke colour; empty: none.
  std::string stroke_color_menu;
  // How a view setting the user changed reaches the kind's plug-in or renderer on the active board.
  std::function<void(quillmere::renderer::Host& host, BoardSetting setting, const nlohmann::json& value)>
      on_board_setting;

  // ---- The element list and the property popups ----
  // The element list's label and icon for the kind's elements, one entry per element type of the kind.
  std::vector<ElementListEntry> list_entries;
  // The property popups that only the kind's drawing tools are offered.
  std::vector<KindPopupRow> popup_rows;
  // The drawing popup of the kind's tools; none: the stroke width range without opacity over the pen palette.
  std::optional<DrawingPopupRule> drawing_popup;
  // One selected element whose type is the kind gets the text-fill popup in the text section.
  bool single_gets_text_fill = false;
  // One selected element of the kind (its type or one of its type tags) is offered the z-order steps, send
  // backward and bring forward.
  bool single_steps_z_order = true;
};

// The rules of a kind whose only part is one toolbar section.
ElementKindRules toolbar_section_rules(std::string kind, ToolbarStage stage, ToolbarSectionRule section);

class ElementRules {
 public:
  // In the order given; a later entry for a kind already registered is dropped (with one log line), and so
  // is an event that an earlier kind answers already.
  explicit ElementRules(std::vector<ElementKindRules> kinds);

  const ElementKindRules* find(std::string_view kind) const;
  // The kind whose controls raise the event; none for an event no kind answers.
  const ElementKindRules* kind_of_event(std::string_view event_name) const;
  std::span<const ElementKindRules> kinds() const { return kinds_; }

 private:
  std::vector<ElementKindRules> kinds_;
};

// The rules of the built-in kinds, built once; what the board host and the toolbar use unless given others.
const std::shared_ptr<const ElementRules>& builtin_element_rules();

}  // namespace kavelo::app
