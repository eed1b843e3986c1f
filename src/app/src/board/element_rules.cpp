/*
 * Keeps the rules of the element kinds in the order they were registered and answers look-ups by
 * kind name or by board event name. The constructor settles every conflict in favour of the
 * earlier kind, so the look-ups can stop at their first match. The pointers they return lead into
 * the table itself and hold only as long as it does.
 */
#include "kavelo/app/board/element_rules.hpp"

#include <algorithm>
#include <utility>

#include <spdlog/logger.h>

#include "kavelo/app/view/element_kind_rules.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::app {

namespace {

bool answered_by(const std::vector<ElementKindRules>& kinds, std::string_view event_name) {
  return std::ranges::any_of(kinds, [&](const ElementKindRules& rules) {
    return std::ranges::find(rules.events, event_name) != rules.events.end();
  });
}

}  // namespace

ElementKindRules toolbar_section_rules(std::string kind, ToolbarStage stage, ToolbarSectionRule section) {
  ElementKindRules rules;
  rules.kind = std::move(kind);
  rules.toolbar.push_back({stage, std::move(section)});
  return rules;
}

ElementRules::ElementRules(std::vector<ElementKindRules> kinds) {
  for (ElementKindRules& rules : kinds) {
    // A repeated kind is dropped whole, before its events are looked at; nothing of it is merged
    // into the first.
    if (find(rules.kind)) {
      quillmere::utils::logger("kavelo::board")
          .warn("the rules of element kind \"{}\" are registered twice; the first ones stay", rules.kind);
      continue;
    }
    // Runs before the push_back below, while kinds_ holds only earlier kinds; afterwards the
    // kind's own events would count as taken. If A answers "open" and B lists "open" and "close",
    // B keeps "close".
    std::erase_if(rules.events, [&](const std::string& event_name) {
      if (!answered_by(kinds_, event_name)) return false;
      quillmere::utils::logger("kavelo::board")
          .warn("board event \"{}\" of kind \"{}\" is answered by an earlier kind", event_name, rules.kind);
      return true;
    });
    kinds_.push_back(std::move(rules));
  }
}

const ElementKindRules* ElementRules::find(std::string_view kind) const {
  const auto found = std::ranges::find(kinds_, kind, &ElementKindRules::kind);
  return found == kinds_.end() ? nullptr : &*found;
}

const ElementKindRules* ElementRules::kind_of_event(std::string_view event_name) const {
  for (const ElementKindRules& rules : kinds_) {
    if (std::ranges::find(rules.events, event_name) != rules.events.end()) return &rules;
  }
  return nullptr;
}

const std::shared_ptr<const ElementRules>& builtin_element_rules() {
  static const std::shared_ptr<const ElementRules> rules = std::make_shared<const ElementRules>(builtin_kind_rules());
  return rules;
}

}  // namespace kavelo::app
