#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/scene/snapshot_text.hpp"

// The snapshot text reader built for processors with AVX2 and BMI (simdjson's "haswell" kernel): simdjson's
// on-demand code is compiled into its caller, so the reader's build flags choose its kernel, and the
// program's own flags allow only the one for every x86-64 processor.
namespace quillmere::scene::wide_text {

// Whether this build has the reader (gcc on x86-64); the caller asks whether the processor takes it.
bool built();

// As the portable reader's read_snapshot_spawns; only on a processor with simdjson's "haswell" kernel.
bool read_spawns(std::string_view text, SnapshotText& out, std::optional<std::string>& entity_error);

}  // namespace quillmere::scene::wide_text
