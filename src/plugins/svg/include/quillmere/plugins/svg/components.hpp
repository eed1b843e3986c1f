#pragma once

#include "quillmere/core/components/svg_icon_source.hpp"

namespace quillmere::plugins::svg {

// The icon component lives in the core, since text boxes, buttons and reactions carry it too.
using core::SvgIconSource;

}  // namespace quillmere::plugins::svg
