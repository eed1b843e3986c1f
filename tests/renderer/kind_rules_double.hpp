#pragma once

// Stand-ins for the hooks of kinds whose plug-ins the host and tool tests do not load (connectors "line",
// frames, tables, sticky-note stacks), answering as those plug-ins do for the tests' double components.

#include <memory>
#include <span>
#include <string_view>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::renderer::test_kinds {

// The copy and handle-edit hooks of those kinds: a frame's contents (its plain followers, then the
// connectors among its followers bound at both ends to them) are copied with it, a connector's label text
// travels with it, and a handle edit of a table's member changes the table and every member it lists; and
// their kind traits. It owns no entity, so no other question finds it.
std::unique_ptr<core::ElementPlugin> make_kind_rules_double();

// The component-factory answers of those kinds' components, for the double factories that stand in for them.
struct ComponentRule {
  std::string_view key;
  std::span<const std::string_view> entity_ref_fields;
  bool drops_with_unresolved_reference = false;
  bool records_contents_edits = false;
  bool synced_whole = false;
  bool spawn_outside_history = false;
};
// The rule of one registry key, or null.
const ComponentRule* component_rule(std::string_view key);

}  // namespace quillmere::renderer::test_kinds
