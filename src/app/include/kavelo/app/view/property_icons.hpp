#pragma once

#include <string_view>

// The property toolbar's own icons and the option icons of its popups: white artwork, tinted by their
// control (the view box is the size they are drawn at, unless a control says otherwise). The check, person,
// list and plus icons are the home screen's (home_icons.hpp): one definition each.
namespace kavelo::app::icons {

// a rounded rectangle: the mind-map node shape
inline constexpr std::string_view kRoundedRectIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="6" width="18" height="12" rx="4"/></svg>)svg";
// a box joined to two boxes on its right
inline constexpr std::string_view kMindMapDirectionIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="2" y="9" width="6" height="6" rx="1"/><rect x="16" y="3" width="6" height="6" rx="1"/><rect x="16" y="15" width="6" height="6" rx="1"/><path d="M8 12h4M12 6v12M12 6h4M12 18h4"/></svg>)svg";
// three text lines with an arrow pointing right
inline constexpr std::string_view kAutoGrowIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 6h10M3 12h8M3 18h10M15 12h6M18 9l3 3-3 3"/></svg>)svg";
// a right-angled path
inline constexpr std::string_view kElbowIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 5v8h16v6"/></svg>)svg";
// an arc
inline constexpr std::string_view kArcIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 19C4 10 10 5 20 5"/></svg>)svg";
// a clock
inline constexpr std::string_view kClockIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/></svg>)svg";
// a capital A beside an upward arrow
inline constexpr std::string_view kTextUpIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 18l4.5-12L12 18M4.7 14h5.6M18 19V5M15 8l3-3 3 3"/></svg>)svg";
// left chevron
inline constexpr std::string_view kChevronLeftIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M15 5l-7 7 7 7"/></svg>)svg";
// right chevron
inline constexpr std::string_view kChevronRightIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M9 5l7 7-7 7"/></svg>)svg";
// bars aligned to the left edge
inline constexpr std::string_view kAlignLeftIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 3v18"/><rect x="7" y="6" width="12" height="4" rx="1"/><rect x="7" y="14" width="7" height="4" rx="1"/></svg>)svg";
// bars centred on a vertical line
inline constexpr std::string_view kAlignCenterHIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M12 3v18"/><rect x="5" y="6" width="14" height="4" rx="1"/><rect x="8" y="14" width="8" height="4" rx="1"/></svg>)svg";
// bars aligned to the right edge
inline constexpr std::string_view kAlignRightIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M20 3v18"/><rect x="5" y="6" width="12" height="4" rx="1"/><rect x="10" y="14" width="7" height="4" rx="1"/></svg>)svg";
// bars aligned to the top edge
inline constexpr std::string_view kAlignTopIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 4h18"/><rect x="6" y="7" width="4" height="12" rx="1"/><rect x="14" y="7" width="4" height="7" rx="1"/></svg>)svg";
// bars centred on a horizontal line
inline constexpr std::string_view kAlignCenterVIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 12h18"/><rect x="6" y="5" width="4" height="14" rx="1"/><rect x="14" y="8" width="4" height="8" rx="1"/></svg>)svg";
// bars aligned to the bottom edge
inline constexpr std::string_view kAlignBottomIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 20h18"/><rect x="6" y="5" width="4" height="12" rx="1"/><rect x="14" y="10" width="4" height="7" rx="1"/></svg>)svg";
// three evenly spaced upright bars
inline constexpr std::string_view kDistributeHIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="6" width="3" height="12" rx="1"/><rect x="10.5" y="6" width="3" height="12" rx="1"/><rect x="18" y="6" width="3" height="12" rx="1"/></svg>)svg";
// three evenly spaced lying bars
inline constexpr std::string_view kDistributeVIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="6" y="3" width="12" height="3" rx="1"/><rect x="6" y="10.5" width="12" height="3" rx="1"/><rect x="6" y="18" width="12" height="3" rx="1"/></svg>)svg";
// three bars aligned to the left
inline constexpr std::string_view kHAlignLeftIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 6h16M4 12h10M4 18h13"/></svg>)svg";
// three bars centred
inline constexpr std::string_view kHAlignCenterIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 6h16M7 12h10M5.5 18h13"/></svg>)svg";
// three bars aligned to the right
inline constexpr std::string_view kHAlignRightIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 6h16M10 12h10M7 18h13"/></svg>)svg";
// a bar at the top
inline constexpr std::string_view kVAlignTopIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="2" y="2" width="16" height="16" rx="2" stroke-width="1.2"/><path d="M5 6h10"/></svg>)svg";
// a bar across the middle
inline constexpr std::string_view kVAlignMiddleIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="2" y="2" width="16" height="16" rx="2" stroke-width="1.2"/><path d="M5 10h10"/></svg>)svg";
// a bar at the bottom
inline constexpr std::string_view kVAlignBottomIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="2" y="2" width="16" height="16" rx="2" stroke-width="1.2"/><path d="M5 14h10"/></svg>)svg";
// A with a rightward arrow
inline constexpr std::string_view kRotateNoneIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M2 15l3.5-10L9 15M3.3 11.5h4.4M11 10h7M15.5 7.5l2.5 2.5-2.5 2.5"/></svg>)svg";
// A with an upward arrow
inline constexpr std::string_view kRotateUpIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M2 15l3.5-10L9 15M3.3 11.5h4.4M15 17V3M12.5 5.5L15 3l2.5 2.5"/></svg>)svg";
// A with a downward arrow
inline constexpr std::string_view kRotateDownIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M2 15l3.5-10L9 15M3.3 11.5h4.4M15 3v14M12.5 14.5L15 17l2.5-2.5"/></svg>)svg";
// a line with a head at its start
inline constexpr std::string_view kArrowStartIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 10h21M9 5l-5 5 5 5"/></svg>)svg";
// a line with a head at its end
inline constexpr std::string_view kArrowEndIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 10h21M19 5l5 5-5 5"/></svg>)svg";
// a line with heads at both ends
inline constexpr std::string_view kArrowBothIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 10h20M9 5l-5 5 5 5M19 5l5 5-5 5"/></svg>)svg";
// a filled triangle head
inline constexpr std::string_view kArrowTriangleIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 10h15"/><path d="M16 5l9 5-9 5z" fill="#FFFFFF"/></svg>)svg";
// an open chevron head
inline constexpr std::string_view kArrowAngleIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 10h21M18 5l6 5-6 5"/></svg>)svg";
// a notched triangle head
inline constexpr std::string_view kArrowStealthIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 10h15"/><path d="M15 4l10 6-10 6 3-6z" fill="#FFFFFF"/></svg>)svg";
// a diamond head
inline constexpr std::string_view kArrowDiamondIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 10h12"/><path d="M15 10l5-5 5 5-5 5z" fill="#FFFFFF"/></svg>)svg";
// a circle head
inline constexpr std::string_view kArrowCircleIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 10h15"/><circle cx="21" cy="10" r="4" fill="#FFFFFF"/></svg>)svg";
// a narrow triangle head
inline constexpr std::string_view kArrowThinIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 10h16"/><path d="M15 7.5l10 2.5-10 2.5z" fill="#FFFFFF"/></svg>)svg";
// a straight line
inline constexpr std::string_view kLineStraightIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 17L25 3"/></svg>)svg";
// a right-angled path
inline constexpr std::string_view kLineElbowIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 17h11V3h11"/></svg>)svg";
// an arc
inline constexpr std::string_view kLineCurvedIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 17C8 3 20 3 25 3"/></svg>)svg";
// a solid line
inline constexpr std::string_view kPatternSolidIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 8" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M2 4h24"/></svg>)svg";
// a dashed line
inline constexpr std::string_view kPatternDashedIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 8" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M2 4h24" stroke-dasharray="5 3" stroke-linecap="butt"/></svg>)svg";
// a wavy line
inline constexpr std::string_view kPatternWavyIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 8" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M2 4q3-4 6 0t6 0 6 0 6 0" stroke-width="1.6"/></svg>)svg";
// a dotted line with round dots
inline constexpr std::string_view kPatternDottedIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 8" fill="#FFFFFF"><circle cx="3" cy="4" r="1.4"/><circle cx="8.5" cy="4" r="1.4"/><circle cx="14" cy="4" r="1.4"/><circle cx="19.5" cy="4" r="1.4"/><circle cx="25" cy="4" r="1.4"/></svg>)svg";
// a right-angled path with a mitred corner
inline constexpr std::string_view kJointSharpIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 17V4h20" stroke-linejoin="miter" stroke-linecap="butt"/></svg>)svg";
// the same path with rounded corners
inline constexpr std::string_view kJointRoundedIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 20" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M4 17V9a5 5 0 0 1 5-5h15"/></svg>)svg";
// a thin grey circle crossed by a red diagonal line, in its own colours
inline constexpr std::string_view kNoColorIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 18 18" fill="none"><circle cx="9" cy="9" r="7" stroke="#cccccc" stroke-width="1.2"/><path d="M4 14L14 4" stroke="#e53935" stroke-width="1.6" stroke-linecap="round"/></svg>)svg";

}  // namespace kavelo::app::icons
