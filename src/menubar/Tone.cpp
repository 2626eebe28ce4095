/*
 * Turns a tone into a colour of the given palette at the time of the call. Nothing is cached, so a
 * caller that asks again while painting follows a change of palette.
 */
#include "menubar/Tone.h"

namespace quorvello::Tones {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

bool isDark(const QPalette& palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor color(Tone tone, const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const bool dark = isDark(palette);
    switch (tone) {
    case Tone::primary: return text;
    // The weaker label tones are translucent text colour, so they blend with whatever lies beneath
    // them.
    case Tone::secondary: return withAlpha(text, 0.65);
    case Tone::tertiary: return withAlpha(text, 0.5);
    case Tone::quaternary: return withAlpha(text, 0.12);
    case Tone::accent: return palette.color(QPalette::Highlight);
    case Tone::orange: return dark ? QColor(255, 165, 40) : QColor(154, 77, 0);
    case Tone::red: return dark ? QColor(255, 123, 115) : QColor(179, 38, 30);
    }
    return text;
}

} // namespace quorvello::Tones
