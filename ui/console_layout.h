#pragma once
// Geometry of the debug console window, in pixels from its top-left corner (made at 96 dpi).

#include "ui/skin_region.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

namespace ConsoleLayout {

inline constexpr QSize WindowSize{473, 368};
inline constexpr QSize PictureSize{364, 283};

// The picture's whole outline (skinBands of its 96-dpi drawing): the front with its barely
// rounded corners, then the narrower base strip.
inline constexpr std::array<SkinBand, 5> OutlineBands{{
    {5, 5, 7, 354}, {6, 270, 6, 357}, {271, 271, 7, 355}, {272, 276, 21, 342}, {277, 277, 22, 341},
}};

// The painted screen of the television set, which the text area covers exactly.
inline constexpr QRect ScreenRect{53, 37, 257, 190};

// Where the console stands before it is first shown.
inline constexpr QPoint InitialPosition{438, 133};

// Each show puts the console beside the handset: its first visible row level with the
// handset's, a 12-pixel gap between the two outlines.
inline constexpr QPoint OffsetFromHandset{185, -4};

} // namespace ConsoleLayout
