#pragma once

#include "quillmere/core/components/button.hpp"

namespace quillmere::plugins::button {

// The button components live in the core, since sticky-note reaction buttons and vote badges carry them too.
using core::ButtonConfig;
using core::ButtonMarker;
using core::insert_button_bundle;

}  // namespace quillmere::plugins::button
