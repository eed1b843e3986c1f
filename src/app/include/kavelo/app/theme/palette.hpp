/*
 * Fixes the theme's colours at compile time by passing hex literals through rgb and rgba, so each
 * entry is a ready Color with channels from 0 to 1 and needs no start-up initialisation. Entries
 * never refer to one another: where two roles share a hex value, editing one leaves the other as
 * it was.
 */
#pragma once

#include "kavelo/app/theme/style_records.hpp"

// Every colour the theme uses, named by role. Screens take their colours from here or from a style
// function, never as literals.
namespace kavelo::app::theme::palette {

// Text
inline constexpr Color kBlack = rgb(0x000000);
inline constexpr Color kStrongText = rgb(0x1A1C20);
inline constexpr Color kStrongText2 = rgb(0x222222);
inline constexpr Color kText333 = rgb(0x333333);
inline constexpr Color kBodyText = rgb(0x444444);  // default body text and icons
inline constexpr Color kText666 = rgb(0x666666);
inline constexpr Color kMutedSlate = rgb(0x6A707A);
inline constexpr Color kLinkText = rgb(0x777777);
inline constexpr Color kSecondaryText = rgb(0x888888);  // secondary texts and placeholders
inline constexpr Color kHintText = rgb(0x8A909A);       // empty lists and "loading" notes in popups
inline constexpr Color kWhite = rgb(0xFFFFFF);

// Accents
inline constexpr Color kAccentBlue = rgb(0x1F4FD6);  // active content, selection border, badges
inline constexpr Color kToggleBlue = rgb(0x2563EB);
inline constexpr Color kSoftBlue = rgb(0xE7F0FF);  // active or selected background, text selection
inline constexpr Color kActiveTab = rgb(0xEAF1FF);
inline constexpr Color kSoftBlue2 = rgb(0xEEF1FF);
inline constexpr Color kTabCloseHover = rgb(0xD8E2F5);
inline constexpr Color kViolet = rgb(0x7A5CF0);
inline constexpr Color kVioletHover = rgb(0x6A4CE0);
inline constexpr Color kVioletBadge = rgb(0x7C3AED);
inline constexpr Color kVioletSelected = rgb(0xE8E4FF);

// Surfaces
inline constexpr Color kSurfaceFAFAFA = rgb(0xFAFAFA);
// A name that carries hex digits states its own value, so a new value calls for a new name at
// every use. This one differs from the entry above only in blue: 251/255 against 250/255.
inline constexpr Color kSurfaceFAFAFB = rgb(0xFAFAFB);
inline constexpr Color kSurfaceF7F7F8 = rgb(0xF7F7F8);
inline constexpr Color kSurfaceF7F7F7 = rgb(0xF7F7F7);
inline constexpr Color kSurfaceF6F7F9 = rgb(0xF6F7F9);
inline constexpr Color kSurfaceF6F6F7 = rgb(0xF6F6F7);
inline constexpr Color kTabStrip = rgb(0xF5F5F5);
inline constexpr Color kSurfaceF3F3F3 = rgb(0xF3F3F3);
inline constexpr Color kSurfaceF2F2F4 = rgb(0xF2F2F4);
// The presets in button_styles.hpp spell 0xF2F2F2 themselves, so a change here does not reach
// them; edit both to keep one hover fill.
inline constexpr Color kHoverFill = rgb(0xF2F2F2);  // the common hover fill
inline constexpr Color kSlateF1F5F9 = rgb(0xF1F5F9);
inline constexpr Color kSurfaceF0F0F2 = rgb(0xF0F0F2);
inline constexpr Color kSurfaceF0F0F1 = rgb(0xF0F0F1);
inline constexpr Color kSurfaceF0F0F0 = rgb(0xF0F0F0);
// Same value as kBorderECECEC, but a separate constant: this fill can change without altering that
// border.
inline constexpr Color kSurfaceECECEC = rgb(0xECECEC);
inline constexpr Color kSurfaceE3E3E3 = rgb(0xE3E3E3);
inline constexpr Color kSlateE2E8F0 = rgb(0xE2E8F0);
inline constexpr Color kSurfaceE0E0E0 = rgb(0xE0E0E0);

// Borders and rules
inline constexpr Color kBorder = rgb(0xE2E2E2);  // the common 1 px border
inline constexpr Color kBorderE5E7EB = rgb(0xE5E7EB);
inline constexpr Color kBorderE6E6E6 = rgb(0xE6E6E6);
inline constexpr Color kBorderECECEC = rgb(0xECECEC);
inline constexpr Color kBorderDDDDDD = rgb(0xDDDDDD);
inline constexpr Color kDivider = rgb(0xD8D8D8);
inline constexpr Color kBorderCCCCCC = rgb(0xCCCCCC);

// Dark
inline constexpr Color kDark = rgb(0x1A1A1A);
inline constexpr Color kDarkHover = rgb(0x333333);
inline constexpr Color kDarkOff = rgb(0xB5B5B5);
// The second argument is a percentage, not a byte or a fraction: 92 becomes alpha 0.92, while
// passing 0.92 would give 0.0092, nearly invisible.
inline constexpr Color kDarkPill = rgba(0x18181B, 92);
inline constexpr Color kTooltip = rgba(0x1F1F24, 96);

// Sign-in backdrop
inline constexpr Color kSignInStop0 = rgb(0xF2E2EF);
inline constexpr Color kSignInStop1 = rgb(0xF3F1F7);
inline constexpr Color kSignInStop2 = rgb(0xDFEAF6);

// Status
inline constexpr Color kSignInError = rgb(0xE03131);
inline constexpr Color kErrorText = rgb(0xC0392B);
inline constexpr Color kDangerText = rgb(0xDC2C2C);
inline constexpr Color kDangerMenuItem = rgb(0xD03333);
inline constexpr Color kErrorBanner = rgba(0xC02B2B, 95);
inline constexpr Color kSuccessFill = rgb(0xECFDF5);
inline constexpr Color kSuccessBorder = rgb(0xA7F3D0);
// At alpha 0.08 this tints what lies beneath instead of covering it, so the visible colour depends
// on the surface under it.
inline constexpr Color kSuccessHover = rgba(0x064E3B, 8);
inline constexpr Color kFavouriteStar = rgb(0xFAB005);

// Overlays
inline constexpr Color kModalBackdrop = rgba(0x000000, 45);
// With ordinary alpha blending, white under this backdrop drops to 0.45, against 0.55 under
// kModalBackdrop.
inline constexpr Color kDimBackdrop = rgba(0x000000, 55);
inline constexpr Color kSidePanelBackdrop = rgba(0x000000, 20);

// Side panel
inline constexpr Color kSidePanelItem = rgb(0xE2E8F0);
// Equal to kVioletBadge, yet recolouring the badge does not recolour this.
inline constexpr Color kSidePanelItemAccent = rgb(0x7C3AED);
inline constexpr Color kSidePanelAccentButton = rgb(0xEDE9FE);

}  // namespace kavelo::app::theme::palette
