#pragma once

#include <functional>
#include <memory>

namespace quillmere::core {
class WorldSystem;
}

namespace quillmere::scene {

struct PluginSet;

// Adds objects of one row of the plug-in list to a set. The objects are created without arguments and
// creating them cannot fail.
using PluginRowConstructor = std::function<void(PluginSet&)>;

// What one row of the plug-in list builds, in two halves, because the fallback set takes some rows without
// their tools. An empty half is a part whose plug-in is not built yet; loading leaves it out and says so.
struct PluginRowSlot {
  // The row's element plug-in with its renderer, and its world systems, in the row's order.
  PluginRowConstructor elements;
  // The row's tools, in the row's order.
  PluginRowConstructor tools;
};

// One slot per name of the plug-in list, named after it ("shape-element" → shape_element), and the voting
// row, whose world system every set ends with. The scene knows the names and when each is built; the objects come
// from the plug-ins, which depend on the scene, so the plug-ins' side fills this table and hands it in.
struct PluginConstructors {
  PluginRowSlot grid;
  PluginRowSlot overlay;
  PluginRowSlot line;
  PluginRowSlot shape;
  PluginRowSlot frame;
  PluginRowSlot layout;
  PluginRowSlot table;
  PluginRowSlot pen;
  PluginRowSlot highlighter;
  PluginRowSlot freedraw;
  PluginRowSlot eraser;
  PluginRowSlot shape_element;
  PluginRowSlot line_element;
  PluginRowSlot image_element;
  PluginRowSlot audio_element;
  PluginRowSlot task_card;
  PluginRowSlot mindmap_node;
  PluginRowSlot video_element;
  PluginRowSlot pen_element;
  PluginRowSlot text_element;
  PluginRowSlot text;
  PluginRowSlot svg;
  PluginRowSlot pdf;
  PluginRowSlot animation;
  PluginRowSlot sticker;
  PluginRowSlot button;
  PluginRowSlot file;
  PluginRowSlot link;

  PluginRowSlot voting;
};

}  // namespace quillmere::scene
