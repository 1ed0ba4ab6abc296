#pragma once
// Geometry of the handset window, in pixels from its top-left corner (made at 96 dpi).
// The key areas lie over the keys painted on the handset picture, which is drawn to match.

#include "ui/skin_region.h"

#include <QRect>
#include <QSize>

#include <array>

namespace HandsetLayout {

inline constexpr QSize WindowSize{319, 537};
inline constexpr QSize PictureSize{180, 405};

// The picture's outline (skinBands of its 96-dpi drawing) has OutlineBandCount bands, among them
// these, which fix its shape: the rim of the head, its widest rows, the body's start, the rests
// of its taper and the rounded bottom.
inline constexpr int OutlineBandCount = 115;
inline constexpr std::array<SkinBand, 16> OutlineBands{{
    {1, 1, 79, 100},     {2, 2, 73, 107},     {3, 3, 67, 112},     {10, 10, 47, 132},
    {20, 20, 31, 149},   {30, 30, 20, 159},   {44, 45, 10, 170},   {72, 96, 1, 178},
    {127, 127, 11, 169}, {128, 149, 11, 168}, {241, 261, 16, 163}, {373, 383, 22, 157},
    {390, 390, 29, 149}, {395, 395, 51, 129}, {396, 396, 60, 120}, {397, 397, 73, 110},
}};

// Both lamps (open and closed) occupy this square, over the lamp spot left of the logo plate.
inline constexpr QRect LampRect{51, 33, 10, 10};

// Key areas CoolButton1 to CoolButton30, in number order.
inline constexpr int KeyAreaCount = 30;
inline constexpr std::array<QRect, KeyAreaCount> KeyAreas{{
    {44, 192, 21, 20},   // 1: digit 1, label PN
    {80, 192, 21, 20},   // 2: digit 2, label WT
    {116, 192, 21, 20},  // 3: digit 3, label ŚR
    {44, 223, 21, 20},   // 4: digit 4, label CZ
    {80, 223, 21, 20},   // 5: digit 5, label PT
    {116, 223, 21, 20},  // 6: digit 6, label SO
    {44, 254, 21, 20},   // 7: digit 7, label ND
    {80, 254, 21, 20},   // 8: digit 8, label DZIEŃ
    {116, 254, 21, 20},  // 9: digit 9, label NOC
    {80, 285, 21, 20},   // 10: digit 0, label WIECZÓR
    {20, 72, 31, 31},    // 11: large round key, left, on the head
    {128, 72, 31, 31},   // 12: large round key, right, under PROGR
    {78, 118, 24, 14},   // 13: OK
    {78, 96, 24, 14},    // 14: arrow up
    {78, 140, 24, 14},   // 15: arrow down
    {48, 118, 24, 14},   // 16: arrow left
    {108, 118, 24, 14},  // 17: arrow right
    {42, 288, 24, 16},   // 18: cross with a dot, label TWOJE
    {114, 288, 24, 16},  // 19: dot and arrow pointing right
    {42, 316, 24, 16},   // 20: SERW
    {114, 316, 24, 16},  // 21: MENU
    {74, 316, 31, 16},   // 22: plus
    {39, 343, 15, 16},   // 23: A
    {61, 343, 15, 16},   // 24: B
    {82, 343, 15, 16},   // 25: C
    {104, 343, 15, 16},  // 26: D
    {126, 343, 15, 16},  // 27: E
    {44, 371, 26, 16},   // 28: crossed-out loudspeaker
    {77, 371, 26, 16},   // 29: TV/SAT
    {110, 371, 26, 16},  // 30: red power key
}};

} // namespace HandsetLayout
