#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The application's rules for each element kind, keyed by kind: the board events a kind's own controls
// raise and what they do, and the sections the kind adds to the property toolbar. The registry is built
// once from a list of kind rules and lent to the board host, the dispatcher and the view rules; a kind that
// registered nothing changes nothing on a click and adds nothing to the toolbar.
namespace kavelo::app {

struct UiThreadSlots;
struct SelectionItem;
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

struct ElementKindRules {
  std::string kind;                 // the element kind, as the plug-in list names it
  std::vector<std::string> events;  // the board events the kind's controls raise
  ElementEventAction on_event;      // called for each of them, in queue order
  std::vector<ToolbarSection> toolbar;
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
