#pragma once

// The component registry of the built-in plug-in set, for tests that order a snapshot before any board
// engine exists: the load order is the factories' answers.

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"

namespace kavelo::test {

inline const quillmere::core::ComponentRegistry& builtin_components() {
  static const auto set = quillmere::plugins::builtin::load_plugins();
  return set.value().components;
}

}  // namespace kavelo::test
