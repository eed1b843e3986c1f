#pragma once

#include <string_view>

// The icons of the sign-in card, the tab strip, the home screen, its pages and the share dialog: SVG
// documents drawn in white on a 24 × 24 view box, tinted by their control.
namespace kavelo::app::icons {

#define KAVELO_SVG_OPEN \
  R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-linecap="round" stroke-linejoin="round" )svg"

// house outline
inline constexpr std::string_view kHouseIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><path d="M3.5 11L12 4l8.5 7"/><path d="M6 9.5V20h12V9.5"/><path d="M10 20v-5h4v5"/></svg>)svg";
// four 7 × 7 squares
inline constexpr std::string_view kGridIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><rect x="3.5" y="3.5" width="7" height="7" rx="1"/><rect x="13.5" y="3.5" width="7" height="7" rx="1"/><rect x="3.5" y="13.5" width="7" height="7" rx="1"/><rect x="13.5" y="13.5" width="7" height="7" rx="1"/></svg>)svg";
// folder
inline constexpr std::string_view kFolderIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><path d="M3.5 7a1.5 1.5 0 0 1 1.5-1.5h4.2l2 2.2H19a1.5 1.5 0 0 1 1.5 1.5v8.3A1.5 1.5 0 0 1 19 19H5a1.5 1.5 0 0 1-1.5-1.5z"/></svg>)svg";
// three lines with a dot at the left of each
inline constexpr std::string_view kListIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.9"><path d="M9 6h11M9 12h11M9 18h11"/><circle cx="4.5" cy="6" r=".6" fill="#FFFFFF"/><circle cx="4.5" cy="12" r=".6" fill="#FFFFFF"/><circle cx="4.5" cy="18" r=".6" fill="#FFFFFF"/></svg>)svg";
// two crossing lines
inline constexpr std::string_view kPlusIcon = KAVELO_SVG_OPEN R"svg(stroke-width="2"><path d="M12 5v14M5 12h14"/></svg>)svg";
// open tray with an arrow up out of it
inline constexpr std::string_view kUploadIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.9"><path d="M4 14v5h16v-5"/><path d="M12 15V4M7.5 8.5L12 4l4.5 4.5"/></svg>)svg";
// arrow pointing left
inline constexpr std::string_view kBackIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.9"><path d="M19 12H5M11 6l-6 6 6 6"/></svg>)svg";
// three filled dots stacked vertically
inline constexpr std::string_view kMoreIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="#FFFFFF"><circle cx="12" cy="6" r="1.6"/><circle cx="12" cy="12" r="1.6"/><circle cx="12" cy="18" r="1.6"/></svg>)svg";
// filled five-point star
inline constexpr std::string_view kFilledStarIcon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="#FFFFFF"><path d="M12 2.5l2.9 6 6.6.9-4.8 4.6 1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5L2.5 9.4l6.6-.9z"/></svg>)svg";
// magnifier
inline constexpr std::string_view kSearchIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="2"><circle cx="11" cy="11" r="6.5"/><path d="M16 16l4.5 4.5"/></svg>)svg";
// person
inline constexpr std::string_view kPersonIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><circle cx="12" cy="8" r="3.8"/><path d="M4.5 20.5c0-4 3.4-6.5 7.5-6.5s7.5 2.5 7.5 6.5"/></svg>)svg";
// a door with an arrow pointing out
inline constexpr std::string_view kExitIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><path d="M13 4H6v16h7"/><path d="M10.5 12H20M16.5 8.5L20 12l-3.5 3.5"/></svg>)svg";
// pencil
inline constexpr std::string_view kPencilIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><path d="M4 20l1-4.5L15.5 5a2 2 0 0 1 3 3L8 18.5z"/><path d="M13.5 7l3 3"/></svg>)svg";
// three joined dots
inline constexpr std::string_view kShareIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><circle cx="18" cy="5.5" r="2.5"/><circle cx="6" cy="12" r="2.5"/><circle cx="18" cy="18.5" r="2.5"/><path d="M8.2 10.8l7.6-4.1M8.2 13.2l7.6 4.1"/></svg>)svg";
// waste bin
inline constexpr std::string_view kTrashIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3"/></svg>)svg";
// two overlapping sheets
inline constexpr std::string_view kCopyIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.8"><rect x="8.5" y="8.5" width="11.5" height="11.5" rx="2"/><path d="M15.5 8.5V5.5a1.5 1.5 0 0 0-1.5-1.5H5.5A1.5 1.5 0 0 0 4 5.5V14a1.5 1.5 0 0 0 1.5 1.5h3"/></svg>)svg";
// check mark
inline constexpr std::string_view kCheckIcon = KAVELO_SVG_OPEN R"svg(stroke-width="2.2"><path d="M5 12.5l4.5 4.5L19 7"/></svg>)svg";
// chain link
inline constexpr std::string_view kChainIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.9"><path d="M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2"/><path d="M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"/></svg>)svg";
// envelope
inline constexpr std::string_view kEnvelopeIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="1.9"><rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3.5 6l8.5 7 8.5-7"/></svg>)svg";
// a capital "G" ring with its bar
inline constexpr std::string_view kGoogleIcon = KAVELO_SVG_OPEN
    R"svg(stroke-width="2.4"><path d="M20 12a8 8 0 1 1-2.4-5.7"/><path d="M20 12h-7.5"/></svg>)svg";

#undef KAVELO_SVG_OPEN

}  // namespace kavelo::app::icons

namespace kavelo::app::icons {

// The sign-in card's mark: three rising bars in a violet-to-blue-to-cyan gradient, 62 × 60. Drawn in its
// own colours: it is shown untinted (tinted white).
inline constexpr std::string_view kSignInMark =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 62 60"><defs><linearGradient id="g" x1="0" y1="1" x2="1" y2="0"><stop offset="0" stop-color="#7A5CF0"/><stop offset=".5" stop-color="#1F4FD6"/><stop offset="1" stop-color="#22C3E6"/></linearGradient></defs><rect x="4" y="30" width="14" height="26" rx="7" fill="url(#g)"/><rect x="24" y="17" width="14" height="39" rx="7" fill="url(#g)"/><rect x="44" y="4" width="14" height="52" rx="7" fill="url(#g)"/></svg>)svg";

}  // namespace kavelo::app::icons
