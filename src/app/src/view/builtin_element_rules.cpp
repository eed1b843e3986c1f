#include "kavelo/app/view/element_kind_rules.hpp"

namespace kavelo::app {

// Registration order is toolbar order within each stage (and the order in which kinds claim a selection's
// style); the built-in kinds come with no element hooks,
// so their insert and add-node buttons change nothing until an element gives its commands.
std::vector<ElementKindRules> builtin_kind_rules() {
  std::vector<ElementKindRules> kinds;
  kinds.push_back(media_rules("audio"));
  kinds.push_back(media_rules("video"));
  kinds.push_back(layout_rules());
  kinds.push_back(table_rules());
  kinds.push_back(line_rules());
  for (const char* kind : {"pen", "highlighter", "freedraw"}) kinds.push_back(pen_rules(kind));
  kinds.push_back(shape_rules());
  kinds.push_back(frame_rules());
  kinds.push_back(mindmap_rules());
  kinds.push_back(task_card_rules());
  for (const char* kind : {"pdf", "image", "file"}) kinds.push_back(media_rules(kind));
  kinds.push_back(eraser_rules());
  kinds.push_back(text_rules());
  kinds.push_back(sticker_rules());
  kinds.push_back(svg_rules());
  kinds.push_back(animation_rules());
  kinds.push_back(grid_rules());
  return kinds;
}

}  // namespace kavelo::app
