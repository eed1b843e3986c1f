#pragma once

namespace quillmere::core {
class BoundsTree;
}

namespace quillmere::renderer {

// The frame loop's index of element world boxes, published in the host's world so that a plug-in's tool can
// look for the elements near a point without walking the board (through indexed_area_candidates, which
// says when the index cannot stand in). The host owns both the index and the world.
struct PublishedBoundsIndex {
  const core::BoundsTree* tree = nullptr;
};

}  // namespace quillmere::renderer
