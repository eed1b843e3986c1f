#pragma once

#include <string_view>

// The icons of the board screen's top bar, board panels, timer bar and video controls: SVG documents
// drawn in white on a 24 × 24 view box, tinted by their control. None of them has a tooltip.
namespace kavelo::app::bar_icons {

#define KAVELO_BAR_SVG(body)                                                                               \
  R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)svg" body R"svg(</svg>)svg"

// a stopwatch: the dial, its hand and the crown
inline constexpr std::string_view kStopwatch =
    KAVELO_BAR_SVG(R"svg(<circle cx="12" cy="13.5" r="7.5"/><path d="M12 13.5V9.5M10 2.5h4M18.5 6.5l1.5-1.5"/>)svg");
// a check mark in a box: the vote
inline constexpr std::string_view kVote =
    KAVELO_BAR_SVG(R"svg(<rect x="3.5" y="3.5" width="17" height="17" rx="3"/><path d="M8 12.5l3 3 5.5-6.5"/>)svg");
// a plain check mark
inline constexpr std::string_view kCheck = KAVELO_BAR_SVG(R"svg(<path d="M5 12.5l4.5 4.5L19 7"/>)svg");
// a chevron pointing right
inline constexpr std::string_view kChevron = KAVELO_BAR_SVG(R"svg(<path d="M9 5l7 7-7 7"/>)svg");
// an arrow into a tray
inline constexpr std::string_view kDownload = KAVELO_BAR_SVG(R"svg(<path d="M12 4v11M7.5 10.5L12 15l4.5-4.5M4.5 19.5h15"/>)svg");
// filled play triangle, pause bars and stop square
inline constexpr std::string_view kPlay =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#FFFFFF" d="M7 4.5v15l12.5-7.5z"/></svg>)svg";
inline constexpr std::string_view kPause =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect fill="#FFFFFF" x="6" y="4.5" width="4" height="15" rx="1"/><rect fill="#FFFFFF" x="14" y="4.5" width="4" height="15" rx="1"/></svg>)svg";
inline constexpr std::string_view kStop =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect fill="#FFFFFF" x="6" y="6" width="12" height="12" rx="2"/></svg>)svg";
// a loudspeaker with sound waves, and with a cross
inline constexpr std::string_view kSound =
    KAVELO_BAR_SVG(R"svg(<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z"/><path d="M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11"/>)svg");
inline constexpr std::string_view kMuted =
    KAVELO_BAR_SVG(R"svg(<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z"/><path d="M15.5 9.5l5 5M20.5 9.5l-5 5"/>)svg");
// a sheet with a folded corner: documents
inline constexpr std::string_view kDocument =
    KAVELO_BAR_SVG(R"svg(<path d="M6 3h8l4 4v14H6z"/><path d="M14 3v4h4M9 12h6M9 16h6"/>)svg");
// a cube: any other element
inline constexpr std::string_view kGeneric =
    KAVELO_BAR_SVG(R"svg(<path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5M12 12v9"/>)svg");

#undef KAVELO_BAR_SVG

}  // namespace kavelo::app::bar_icons
