/*
 * Holds the screens' colours as compile-time "#RRGGBB" strings, a form that fits both style sheet
 * text and QColor. Base colours come first, some with a hover or soft variant, and the shorter
 * names at the end refer back to them. Code that inserts them into a style sheet copies the text,
 * so a widget keeps the colour it was built with.
 */
#pragma once

// The colour names every screen uses.
namespace kestrano::app::palette {

inline constexpr const char* APP_BG = "#F3F6FA";
inline constexpr const char* SURFACE = "#FFFFFF";
inline constexpr const char* SURFACE_SUBTLE = "#F8FAFC";
inline constexpr const char* SURFACE_ACTIVE = "#EEF3F8";
inline constexpr const char* TEXT = "#172033";
inline constexpr const char* TEXT_MUTED = "#5C687A";
inline constexpr const char* TEXT_SOFT = "#7A8699";
inline constexpr const char* BORDER = "#DCE3EC";
inline constexpr const char* BORDER_STRONG = "#C7D1DE";
inline constexpr const char* NAVY = "#14233B";
inline constexpr const char* NAVY_HOVER = "#0B1729";
inline constexpr const char* BRAND = "#C8102E";
inline constexpr const char* BRAND_HOVER = "#A90D27";
inline constexpr const char* BLUE = "#1769AA";
inline constexpr const char* BLUE_SOFT = "#EAF4FC";
inline constexpr const char* GREEN = "#157A43";
inline constexpr const char* GREEN_HOVER = "#106A39";
inline constexpr const char* GREEN_SOFT = "#ECF8F1";
inline constexpr const char* AMBER = "#A15C00";
inline constexpr const char* AMBER_SOFT = "#FFF6E5";
inline constexpr const char* ERROR = "#B42318";
inline constexpr const char* ERROR_SOFT = "#FFF0EE";
inline constexpr const char* FIELD_BG = "#FFFFFF";

// Aliases, not colours of their own: changing BRAND changes RED too. LIGHT_GREEN is the full
// GREEN, not GREEN_SOFT, and BG is SURFACE, not APP_BG.
inline constexpr const char* BG = SURFACE;
inline constexpr const char* FG = TEXT;
inline constexpr const char* SUB = TEXT_MUTED;
inline constexpr const char* RED = BRAND;
inline constexpr const char* RED_HOVER = BRAND_HOVER;
inline constexpr const char* LIGHT_GREEN = GREEN;
inline constexpr const char* LIGHT_YELLOW = AMBER;
inline constexpr const char* LIGHT_RED = ERROR;
inline constexpr const char* LIGHT_GRAY = TEXT_SOFT;

}  // namespace kestrano::app::palette
