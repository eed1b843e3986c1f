/*
 * Gathers the row of every built-in plug-in into one table and gives that table to the scene's
 * plug-in loading. make_constructors fills the table, builtin_plugin_constructors keeps the single
 * copy, and both loading functions read it from there. The functions differ in what a caller sees
 * of a failure: load_plugins hands the error back, while build_plugin_set returns a set in any
 * case.
 */
#include "quillmere/plugins/builtin/builtin_plugins.hpp"

#include "quillmere/plugins/animation/animation_row.hpp"
#include "quillmere/plugins/audio_element/audio_element_row.hpp"
#include "quillmere/plugins/button/button_row.hpp"
#include "quillmere/plugins/eraser/eraser_row.hpp"
#include "quillmere/plugins/file/file_row.hpp"
#include "quillmere/plugins/frame/frame_row.hpp"
#include "quillmere/plugins/freedraw/freedraw_row.hpp"
#include "quillmere/plugins/grid/grid_row.hpp"
#include "quillmere/plugins/highlighter/highlighter_row.hpp"
#include "quillmere/plugins/image_element/image_element_row.hpp"
#include "quillmere/plugins/layout/layout_row.hpp"
#include "quillmere/plugins/line/line_row.hpp"
#include "quillmere/plugins/link/link_row.hpp"
#include "quillmere/plugins/line_element/line_element_row.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_row.hpp"
#include "quillmere/plugins/overlay/overlay_row.hpp"
#include "quillmere/plugins/pdf/pdf_row.hpp"
#include "quillmere/plugins/pen/pen_row.hpp"
#include "quillmere/plugins/pen_element/pen_element_row.hpp"
#include "quillmere/plugins/shape/shape_row.hpp"
#include "quillmere/plugins/shape_element/shape_element_row.hpp"
#include "quillmere/plugins/sticker/sticker_row.hpp"
#include "quillmere/plugins/svg/svg_row.hpp"
#include "quillmere/plugins/table/table_row.hpp"
#include "quillmere/plugins/task_card/task_card_row.hpp"
#include "quillmere/plugins/text/text_row.hpp"
#include "quillmere/plugins/text_element/text_element_row.hpp"
#include "quillmere/plugins/video_element/video_element_row.hpp"
#include "quillmere/plugins/voting/voting_row.hpp"
#include "quillmere/scene/plugin_loading.hpp"

namespace quillmere::plugins::builtin {
namespace {

// One line per plug-in this program has: its row of the plug-in list, filled from the plug-in's own entry.
scene::PluginConstructors make_constructors() {
  // Each slot is set by name, so the order of these lines does not matter. A slot without a line
  // keeps its default value. A new plug-in needs its row header included above and a line here.
  scene::PluginConstructors constructors;
  constructors.animation = animation::plugin_row();
  constructors.audio_element = audio_element::plugin_row();
  constructors.button = button::plugin_row();
  constructors.eraser = eraser::plugin_row();
  constructors.file = file::plugin_row();
  constructors.frame = frame::plugin_row();
  constructors.freedraw = freedraw::plugin_row();
  constructors.grid = grid::plugin_row();
  constructors.highlighter = highlighter::plugin_row();
  constructors.image_element = image_element::plugin_row();
  constructors.layout = layout::plugin_row();
  // line and line_element are separate slots filled from separate namespaces, as are pen and
  // pen_element, shape and shape_element, and text and text_element. The name on both sides of a
  // line has to be the same.
  constructors.line = line::plugin_row();
  constructors.line_element = line_element::plugin_row();
  constructors.link = link::plugin_row();
  constructors.mindmap_node = mindmap_node::plugin_row();
  constructors.overlay = overlay::plugin_row();
  constructors.pdf = pdf::plugin_row();
  constructors.pen = pen::plugin_row();
  constructors.pen_element = pen_element::plugin_row();
  constructors.shape = shape::plugin_row();
  constructors.shape_element = shape_element::plugin_row();
  constructors.sticker = sticker::plugin_row();
  constructors.svg = svg::plugin_row();
  constructors.table = table::plugin_row();
  constructors.task_card = task_card::plugin_row();
  constructors.text_element = text_element::plugin_row();
  constructors.text = text::plugin_row();
  constructors.video_element = video_element::plugin_row();
  constructors.voting = voting::plugin_row();
  return constructors;
}

}  // namespace

const scene::PluginConstructors& builtin_plugin_constructors() {
  // Built on the first call and then shared; C++ makes this initialisation run once even when
  // several threads arrive together. The reference stays good until the program's static objects
  // are destroyed.
  static const scene::PluginConstructors constructors = make_constructors();
  return constructors;
}

std::expected<scene::PluginSet, std::string> load_plugins() {
  // The error text goes to the caller unchanged, who decides what to do without a set.
  return scene::load_plugins(builtin_plugin_constructors());
}

scene::PluginSet build_plugin_set() { return scene::build_plugin_set(builtin_plugin_constructors()); }

}  // namespace quillmere::plugins::builtin
