#pragma once

#include <string_view>


// The icons of the tool palette, the drawing tools and the tool options bar: SVG documents drawn in white
// on a 24 × 24 view box, tinted by their control.
namespace kavelo::app::tool_icons {

#define KAVELO_TOOL_SVG(body)                                                                                \
  R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-linecap="round" stroke-linejoin="round" stroke-width="1.8">)svg" body R"svg(</svg>)svg"

// ---- palette
// pointer arrow
inline constexpr std::string_view kSelect = KAVELO_TOOL_SVG(R"svg(<path d="M6 3.5l12 7.2-5.4 1.5-2.6 5.6z"/>)svg");
// a "T" glyph
inline constexpr std::string_view kText = KAVELO_TOOL_SVG(R"svg(<path d="M5 5h14M12 5v14M9.5 19h5"/>)svg");
// a connector line with two end dots
inline constexpr std::string_view kLine =
    KAVELO_TOOL_SVG(R"svg(<circle cx="5" cy="18" r="2"/><circle cx="19" cy="6" r="2"/><path d="M6.5 16.5C10 14 9 9 17.5 7.5"/>)svg");
// triangle, circle and square
inline constexpr std::string_view kShape = KAVELO_TOOL_SVG(
    R"svg(<path d="M7 3.5l4 7H3z"/><circle cx="17" cy="7" r="3.5"/><rect x="4" y="14" width="7" height="7" rx="1"/><rect x="13.5" y="14" width="7" height="7" rx="3.5"/>)svg");
// four corner brackets
inline constexpr std::string_view kFrame =
    KAVELO_TOOL_SVG(R"svg(<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/>)svg");
// four tiles in two columns
inline constexpr std::string_view kLayout = KAVELO_TOOL_SVG(
    R"svg(<rect x="4" y="4" width="7" height="9" rx="1"/><rect x="13" y="4" width="7" height="5" rx="1"/><rect x="4" y="15" width="7" height="5" rx="1"/><rect x="13" y="11" width="7" height="9" rx="1"/>)svg");
// a 3 × 3 grid
inline constexpr std::string_view kTable =
    KAVELO_TOOL_SVG(R"svg(<rect x="3.5" y="3.5" width="17" height="17" rx="1.5"/><path d="M3.5 9.2h17M3.5 14.8h17M9.2 3.5v17M14.8 3.5v17"/>)svg");
// a smiling face
inline constexpr std::string_view kSmile = KAVELO_TOOL_SVG(
    R"svg(<circle cx="12" cy="12" r="8.5"/><path d="M8.5 14.2a4.2 4.2 0 0 0 7 0"/><circle cx="9.2" cy="10" r=".8" fill="#FFFFFF"/><circle cx="14.8" cy="10" r=".8" fill="#FFFFFF"/>)svg");
// an arrow rising out of a tray
inline constexpr std::string_view kMedia =
    KAVELO_TOOL_SVG(R"svg(<path d="M12 15V4M7.5 8.5L12 4l4.5 4.5"/><path d="M4 14v5a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-5"/>)svg");
// a pen nib
inline constexpr std::string_view kPen = KAVELO_TOOL_SVG(
    R"svg(<path d="M12 3l5 7-5 11-5-11z"/><path d="M12 12v9"/><circle cx="12" cy="11" r="1.2" fill="#FFFFFF"/>)svg");
// a figure inside four corner marks
inline constexpr std::string_view kAnimation = KAVELO_TOOL_SVG(
    R"svg(<path d="M3.5 8V3.5H8M16 3.5h4.5V8M20.5 16v4.5H16M8 20.5H3.5V16"/><circle cx="12" cy="8" r="1.8"/><path d="M12 10v4.5l-2.5 3M12 14.5l2.5 3M9 12h6"/>)svg");
// a sticky note with a turned corner
inline constexpr std::string_view kSticker =
    KAVELO_TOOL_SVG(R"svg(<path d="M4 4h16v10l-6 6H4z"/><path d="M14 20v-6h6"/>)svg");
// a card with a band at its left edge and two text lines
inline constexpr std::string_view kTaskCard = KAVELO_TOOL_SVG(
    R"svg(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M6 5v14" stroke-width="2.6"/><path d="M10 10h7M10 14h5"/>)svg");
// a node with two branches
inline constexpr std::string_view kMindMap = KAVELO_TOOL_SVG(
    R"svg(<rect x="2.5" y="9.5" width="7" height="5" rx="1.5"/><rect x="15.5" y="3.5" width="6" height="4" rx="1.2"/><rect x="15.5" y="16.5" width="6" height="4" rx="1.2"/><path d="M9.5 12c3 0 3-6.5 6-6.5M9.5 12c3 0 3 6.5 6 6.5"/>)svg");

// ---- drawing tools
// a marker with a broad slanted tip
inline constexpr std::string_view kMarker =
    KAVELO_TOOL_SVG(R"svg(<path d="M14.5 4.5l5 5-8 8h-5v-5z"/><path d="M6.5 12.5l5 5M4 21h8"/>)svg");
// a brush with a round tip
inline constexpr std::string_view kBrush =
    KAVELO_TOOL_SVG(R"svg(<path d="M20 4l-8.5 8.5"/><path d="M10.5 13.5c-2.5-.5-4.5 1-4.5 3.5 0 1.5-1 2.5-2.5 3 3.5 1 8 .5 8.5-3.5z"/>)svg");
// an eraser block on a line
inline constexpr std::string_view kEraser =
    KAVELO_TOOL_SVG(R"svg(<path d="M8.5 20l-4-4a1.5 1.5 0 0 1 0-2.1L14 4.4a1.5 1.5 0 0 1 2.1 0l3.5 3.5a1.5 1.5 0 0 1 0 2.1L9.8 20z"/><path d="M9 10l5 5M8.5 20H20"/>)svg");

// ---- select tool options
// a dashed square
inline constexpr std::string_view kBoxSelect =
    KAVELO_TOOL_SVG(R"svg(<rect x="4" y="4" width="16" height="16" rx="1" stroke-dasharray="3 2.5"/>)svg");
// a lasso loop with its rope
inline constexpr std::string_view kLasso =
    KAVELO_TOOL_SVG(R"svg(<ellipse cx="12" cy="9" rx="8" ry="5"/><path d="M7 13c-1 2 .5 3.5 2 3.5s2 2 .5 4"/>)svg");
// a laser pointer with its beam
inline constexpr std::string_view kLaser = KAVELO_TOOL_SVG(
    R"svg(<path d="M4 20l7-7"/><rect x="9.5" y="8.5" width="6" height="3" rx="1" transform="rotate(-45 12.5 10)"/><path d="M17 7l3-3M18.5 10.5H21M13.5 5.5V3"/>)svg");

// ---- shapes
inline constexpr std::string_view kRect = KAVELO_TOOL_SVG(R"svg(<rect x="4" y="6" width="16" height="12"/>)svg");
inline constexpr std::string_view kRoundedRect =
    KAVELO_TOOL_SVG(R"svg(<rect x="4" y="6" width="16" height="12" rx="3.5"/>)svg");
inline constexpr std::string_view kCircle = KAVELO_TOOL_SVG(R"svg(<circle cx="12" cy="12" r="8"/>)svg");
inline constexpr std::string_view kTriangle = KAVELO_TOOL_SVG(R"svg(<path d="M12 4l8.5 15h-17z"/>)svg");
inline constexpr std::string_view kDiamond = KAVELO_TOOL_SVG(R"svg(<path d="M12 3l9 9-9 9-9-9z"/>)svg");
inline constexpr std::string_view kPentagon = KAVELO_TOOL_SVG(R"svg(<path d="M12 3.5l8.5 6.2-3.2 10h-10.6l-3.2-10z"/>)svg");
inline constexpr std::string_view kHexagon = KAVELO_TOOL_SVG(R"svg(<path d="M7.5 4h9l4.5 8-4.5 8h-9L3 12z"/>)svg");
inline constexpr std::string_view kStar =
    KAVELO_TOOL_SVG(R"svg(<path d="M12 3.5l2.6 5.4 5.9.8-4.3 4.1 1 5.9L12 16.9l-5.2 2.8 1-5.9-4.3-4.1 5.9-.8z"/>)svg");
inline constexpr std::string_view kArrowRight = KAVELO_TOOL_SVG(R"svg(<path d="M3 9h11V5l7 7-7 7v-4H3z"/>)svg");
inline constexpr std::string_view kArrowLeft = KAVELO_TOOL_SVG(R"svg(<path d="M21 9H10V5l-7 7 7 7v-4h11z"/>)svg");
inline constexpr std::string_view kArrowBoth =
    KAVELO_TOOL_SVG(R"svg(<path d="M2.5 12l5-5v3h9V7l5 5-5 5v-3h-9v3z"/>)svg");
inline constexpr std::string_view kSpeechBubble =
    KAVELO_TOOL_SVG(R"svg(<path d="M4 5h16v10H11l-4.5 4v-4H4z"/>)svg");
inline constexpr std::string_view kCloud = KAVELO_TOOL_SVG(
    R"svg(<path d="M7 18.5a4 4 0 0 1-.6-8 5.5 5.5 0 0 1 10.6-1.2A4.6 4.6 0 0 1 17.5 18.5z"/>)svg");
inline constexpr std::string_view kCylinder = KAVELO_TOOL_SVG(
    R"svg(<ellipse cx="12" cy="6" rx="7" ry="2.5"/><path d="M5 6v12c0 1.4 3.1 2.5 7 2.5s7-1.1 7-2.5V6"/>)svg");
inline constexpr std::string_view kCross =
    KAVELO_TOOL_SVG(R"svg(<path d="M9 3.5h6v5.5h5.5v6H15v5.5H9V15H3.5V9H9z"/>)svg");

// ---- media kinds: tinted with the dark text colour
inline constexpr std::string_view kImage = KAVELO_TOOL_SVG(
    R"svg(<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><circle cx="9" cy="9.5" r="1.6"/><path d="M4 17l5-5 4 4 2.5-2.5 4.5 4.5"/>)svg");
inline constexpr std::string_view kAudio = KAVELO_TOOL_SVG(
    R"svg(<path d="M9 17.5V5.5l10-2v12"/><circle cx="6.5" cy="17.5" r="2.5"/><circle cx="16.5" cy="15.5" r="2.5"/>)svg");
inline constexpr std::string_view kVideo = KAVELO_TOOL_SVG(
    R"svg(<rect x="3" y="6" width="13" height="12" rx="2"/><path d="M16 10.5l5-3v9l-5-3z"/>)svg");
inline constexpr std::string_view kFile = KAVELO_TOOL_SVG(
    R"svg(<path d="M6 3h8l5 5v13H6z"/><path d="M14 3v5h5"/>)svg");
inline constexpr std::string_view kPdf = KAVELO_TOOL_SVG(
    R"svg(<path d="M6 3h8l5 5v13H6z"/><path d="M14 3v5h5M8.5 16.5h7M8.5 13h7"/>)svg");

#undef KAVELO_TOOL_SVG

}  // namespace kavelo::app::tool_icons
