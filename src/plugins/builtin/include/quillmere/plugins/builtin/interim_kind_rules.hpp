#pragma once

// INTERIM. The rules of element kinds whose plug-in is not built yet (connectors "line", frames, tables,
// sticky-note stacks), kept in this one place so that core, renderer and scene spell no kind name: each
// rule is the answer to a hook that the kind's own plug-in gives once it exists, and the entry here goes
// when that plug-in lands.

#include <memory>
#include <span>
#include <string_view>

#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::builtin {

// Which of the not yet built kinds the interim plug-in speaks for.
struct InterimKinds {
  bool line = true;
  bool frame = true;
  bool table = true;
};

// The copy and handle-edit hooks of those kinds: a frame's contents (its plain followers, then the
// connectors among its followers bound at both ends to them) are copied with it, a connector's label text
// travels with it, and a handle edit of a table's member changes the table and every member it lists. It
// owns no entity, so no other question finds it.
std::unique_ptr<core::ElementPlugin> make_interim_kind_plugin(InterimKinds kinds);

// What the plug-in list's loading adds to every set: the interim plug-in for the kinds whose rows have no
// element plug-in in `constructors`; empty when every one of them has.
scene::PluginRowConstructor interim_kind_rules_for(const scene::PluginConstructors& constructors);

// The component-factory answers of those kinds' components, for whatever factory registers the key (none
// of this program does yet; the test doubles that stand in for them do).
struct InterimComponentRule {
  std::string_view key;
  std::span<const std::string_view> entity_ref_fields;
  bool drops_with_unresolved_reference = false;
  bool records_contents_edits = false;
  bool synced_whole = false;
};
std::span<const InterimComponentRule> interim_component_rules();
// The rule of one registry key, or null.
const InterimComponentRule* interim_component_rule(std::string_view key);

}  // namespace quillmere::plugins::builtin
