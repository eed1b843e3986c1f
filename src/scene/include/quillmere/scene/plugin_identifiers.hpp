#pragma once

#include <array>
#include <optional>
#include <string_view>

// The names by which the rest of the system finds what the plug-in list creates: the plug-in registry keeps
// element plug-ins by kind, the render runtime renderers by name and the tool manager tools by id. The
// plug-ins answer with these constants, and lookups elsewhere use the same ones.
namespace quillmere::scene {

// Kind names of the element plug-ins; a plug-in's kind is its row's name in the plug-in list, and its
// renderer, when it has one, reports the same name.
namespace kinds {
inline constexpr std::string_view grid = "grid";
inline constexpr std::string_view overlay = "overlay";
inline constexpr std::string_view shape = "shape";
inline constexpr std::string_view shape_element = "shape-element";
inline constexpr std::string_view line = "line";
inline constexpr std::string_view line_element = "line-element";
inline constexpr std::string_view image_element = "image-element";
inline constexpr std::string_view audio_element = "audio-element";
inline constexpr std::string_view task_card = "task-card";
inline constexpr std::string_view mindmap_node = "mindmap-node";
inline constexpr std::string_view video_element = "video-element";
inline constexpr std::string_view text_element = "text-element";
inline constexpr std::string_view text = "text";
inline constexpr std::string_view svg = "svg";
inline constexpr std::string_view pdf = "pdf";
inline constexpr std::string_view animation = "animation";
inline constexpr std::string_view sticker = "sticker";
inline constexpr std::string_view button = "button";
inline constexpr std::string_view frame = "frame";
inline constexpr std::string_view layout = "layout";
inline constexpr std::string_view table = "table";
inline constexpr std::string_view file = "file";
inline constexpr std::string_view freedraw = "freedraw";
inline constexpr std::string_view highlighter = "highlighter";
inline constexpr std::string_view pen_element = "pen-element";
inline constexpr std::string_view link = "link";
}  // namespace kinds

// One element plug-in of the list: its row, its kind and its renderer's name (none: no renderer).
struct ElementIdentity {
  std::string_view row;
  std::string_view kind;
  std::optional<std::string_view> renderer;
};

inline constexpr std::array<ElementIdentity, 26> element_identities = {{
    {"grid", kinds::grid, kinds::grid},
    {"overlay", kinds::overlay, kinds::overlay},
    {"shape", kinds::shape, std::nullopt},
    {"shape-element", kinds::shape_element, kinds::shape_element},
    {"line", kinds::line, std::nullopt},
    {"line-element", kinds::line_element, kinds::line_element},
    {"image-element", kinds::image_element, kinds::image_element},
    {"audio-element", kinds::audio_element, kinds::audio_element},
    {"task-card", kinds::task_card, kinds::task_card},
    {"mindmap-node", kinds::mindmap_node, kinds::mindmap_node},
    {"video-element", kinds::video_element, kinds::video_element},
    {"text-element", kinds::text_element, kinds::text_element},
    {"text", kinds::text, kinds::text},
    {"svg", kinds::svg, kinds::svg},
    {"pdf", kinds::pdf, kinds::pdf},
    {"animation", kinds::animation, kinds::animation},
    {"sticker", kinds::sticker, kinds::sticker},
    {"button", kinds::button, kinds::button},
    {"frame", kinds::frame, std::nullopt},
    {"layout", kinds::layout, std::nullopt},
    {"table", kinds::table, std::nullopt},
    {"file", kinds::file, std::nullopt},
    {"freedraw", kinds::freedraw, kinds::freedraw},
    {"highlighter", kinds::highlighter, kinds::highlighter},
    {"pen-element", kinds::pen_element, kinds::pen_element},
    {"link", kinds::link, kinds::link},
}};

// What a tool answers for its id, icon and shortcut. An empty icon means the tool has no icon of its own;
// shortcuts are physical key code names.
struct ToolIdentity {
  std::string_view row;   // the plug-in list row that creates the tool
  std::string_view type;  // the tool's class
  std::string_view id;
  std::string_view icon;
  std::optional<std::string_view> shortcut;
};

namespace tools {
inline constexpr ToolIdentity shape{"shape", "ShapeTool", "shape", "shapes", std::nullopt};
inline constexpr ToolIdentity line{"line", "LineTool", "line", "minus", std::nullopt};
inline constexpr ToolIdentity image{"image-element", "ImageTool", "image", "image", std::nullopt};
inline constexpr ToolIdentity audio{"audio-element", "AudioTool", "audio", "audio", std::nullopt};
inline constexpr ToolIdentity task_card{"task-card", "TaskCardTool", "task-card", "task-card", std::nullopt};
inline constexpr ToolIdentity mindmap{"mindmap-node", "MindMapTool", "mindmap", "mindmap", std::nullopt};
inline constexpr ToolIdentity video{"video-element", "VideoTool", "video", "video", std::nullopt};
inline constexpr ToolIdentity text{"text", "TextTool", "text", "", "KeyT"};
inline constexpr ToolIdentity svg{"svg", "SvgTool", "svg", "svg", std::nullopt};
inline constexpr ToolIdentity pdf{"pdf", "PdfTool", "pdf", "pdf", std::nullopt};
inline constexpr ToolIdentity animation{"animation", "AnimationTool", "animation", "animation", std::nullopt};
// A sticker tool's id is the element type it creates, so the one in stack mode answers "sticker-stack";
// both keep the icon "sticker".
inline constexpr ToolIdentity sticker{"sticker", "StickerTool", "sticker", "sticker", std::nullopt};
inline constexpr ToolIdentity sticker_stack{"sticker", "StickerTool", "sticker-stack", "sticker", std::nullopt};
inline constexpr ToolIdentity frame{"frame", "FrameTool", "frame", "", "KeyF"};
// Shares "KeyL" with the laser tool that the engine adds; the tool manager decides which one the key reaches.
inline constexpr ToolIdentity layout{"layout", "LayoutTool", "layout", "", "KeyL"};
inline constexpr ToolIdentity table{"table", "TableTool", "table", "", "KeyB"};
inline constexpr ToolIdentity file{"file", "FileTool", "file", "file", std::nullopt};
inline constexpr ToolIdentity freedraw{"freedraw", "FreedrawTool", "freedraw", "", std::nullopt};
inline constexpr ToolIdentity pen{"pen", "PenTool", "pen", "", "KeyP"};
inline constexpr ToolIdentity highlighter{"highlighter", "HighlighterTool", "highlighter", "", "KeyH"};
inline constexpr ToolIdentity eraser{"eraser", "EraserTool", "eraser", "eraser", "KeyE"};
}  // namespace tools

inline constexpr std::array<ToolIdentity, 21> tool_identities = {
    tools::shape,     tools::line,   tools::image,         tools::audio, tools::task_card,   tools::mindmap,
    tools::video,     tools::text,   tools::svg,           tools::pdf,   tools::animation,   tools::sticker,
    tools::sticker_stack, tools::frame, tools::layout,     tools::table, tools::file,        tools::freedraw,
    tools::pen,       tools::highlighter, tools::eraser,
};

}  // namespace quillmere::scene
