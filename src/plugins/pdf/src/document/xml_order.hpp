#pragma once

// Visiting an XML subtree in document order without recursion: a page can nest elements as deep as it
// likes, and the reader's passes must not run out of stack on it.

#include <pugixml.hpp>

namespace quillmere::plugins::pdf {

// Calls visit(element) for `root` (when it is an element) and every element below it, in document order.
template <class Visit>
void for_each_element_in_order(const pugi::xml_node& root, Visit&& visit) {
  pugi::xml_node node = root;
  while (node) {
    if (node.type() == pugi::node_element) visit(node);
    if (const pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) return;
    node = node.next_sibling();
  }
}

// The same below `root` only.
template <class Visit>
void for_each_element_below(const pugi::xml_node& root, Visit&& visit) {
  for_each_element_in_order(root, [&](const pugi::xml_node& element) {
    if (element != root) visit(element);
  });
}

}  // namespace quillmere::plugins::pdf
