// Colour words: 0x00BBGGRR is an RGB colour; 0x800000nn names system colour nn,
// resolved against the current palette whenever it is drawn.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <cstdint>

namespace platform {

using ColourWord = std::uint32_t;

namespace colour {
inline constexpr ColourWord black = 0x00000000;
inline constexpr ColourWord white = 0x00FFFFFF;
inline constexpr ColourWord red = 0x000000FF;
inline constexpr ColourWord blue = 0x00FF0000;
inline constexpr ColourWord captionText = 0x80000009;
inline constexpr ColourWord highlightText = 0x8000000E;
inline constexpr ColourWord buttonFace = 0x8000000F;
inline constexpr ColourWord buttonShadow = 0x80000010;
inline constexpr ColourWord buttonText = 0x80000012;
inline constexpr ColourWord buttonHighlight = 0x80000014;
} // namespace colour

QColor resolve(ColourWord word, const QPalette& palette);

// System colours are the platform's, so they are resolved against the application's
// palette for the widget whenever drawn: a palette set on a window must not freeze them.
QColor resolveFor(ColourWord word, const QWidget& widget);

// Puts the colour, resolved for the widget, into its palette role if it differs.
void applyColour(QWidget& widget, QPalette::ColorRole role, ColourWord word);

} // namespace platform
