#pragma once

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
struct WorldContext;
struct Fill;
}  // namespace quillmere::core

// What the property panel reads of a file card and the one change it applies.
namespace quillmere::plugins::file {

struct FileElement;

// {"url", "object_key", "fileName", "sizeBytes", "fileType", "fillColor", "fillOpacity"}. "fileType" is the
// stored label when it is not blank, else the name's type label, else "FILE".
nlohmann::json file_properties(const FileElement& file, const core::Fill* fill);

// The panel's fill change: "fillColor" (or a "fill" object's "color") and "fillOpacity" (or its
// "opacity"), a non-negative integer percentage capped at 100. "none" takes the fill away; any other text is
// read as 0xRRGGBB (fewer than 7 characters after the "#"s, alpha 1) or 0xRRGGBBAA. A text that is not
// such a number leaves colour and alpha as they were and drops the opacity. Locked cards and entities that
// are not cards are skipped; every change is recorded.
void apply_fill_change(core::WorldContext& world, std::span<const core::Entity> entities,
                       const nlohmann::json& property);

}  // namespace quillmere::plugins::file
