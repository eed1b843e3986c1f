/*
 * Registers the factory for text content and pairs one behaviour with has_text_content, the test
 * that decides which entities it applies to.
 */
#include "quillmere/plugins/text_element/text_element_plugin.hpp"

#include <memory>

#include "model/text_content_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "text_element_behavior.hpp"

namespace quillmere::plugins::text_element {

void TextElementPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<TextContentFactory>());
}

void TextElementPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // Created on the first call and shared by later ones; the behaviour has no fields to keep apart.
  static const auto behavior = std::make_shared<const TextElementBehavior>();
  behaviors.push_back(has_text_content, behavior);
}

}  // namespace quillmere::plugins::text_element
