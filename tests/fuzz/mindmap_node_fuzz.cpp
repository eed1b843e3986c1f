// A mind-map node's "mindmap.node" JSON: read, written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::mindmap_node;
  kavelo::fuzz::check_element_round_trip(MindMapPlugin{}, MindMapNode::registry_key, kavelo::fuzz::as_text(data, size));
  return 0;
}
