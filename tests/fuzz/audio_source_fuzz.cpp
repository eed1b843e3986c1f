// An audio card's "audio.source" JSON: read, written and read again to the same JSON; then laid out on a
// world twice, the second pass finding nothing to change.
#include "element_round_trip.hpp"
#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::audio_element;
  const std::string_view input = kavelo::fuzz::as_text(data, size);
  kavelo::fuzz::check_element_round_trip(AudioElementPlugin{}, AudioSource::registry_key, input);

  auto value = quillmere::core::json_decode::parse_outside_json(input);
  if (!value || !value->is_object()) return 0;
  (*value)["type"] = std::string(AudioSource::registry_key);
  auto registry = quillmere::core::ComponentRegistry::with_core_factories();
  AudioElementPlugin{}.register_components(registry);
  quillmere::core::WorldContext world;
  const quillmere::core::Entity card = world.spawn();
  if (!registry.create_component(world, card, *value)) return 0;
  AudioElementRenderer renderer;
  renderer.update_world(world, {});
  world.changes.clear();
  renderer.update_world(world, {});
  if (!world.changes.changed_entities_of<AudioSource>().empty()) kavelo::fuzz::fail("a laid-out card was fitted again");
  return 0;
}
