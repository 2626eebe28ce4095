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
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor color(Tone tone, const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const bool dark = isDark(palette);
    switch (tone) {
    case Tone::primary: return text;
    case Tone::secondary: return withAlpha(text, 0.55);
    case Tone::tertiary: return withAlpha(text, 0.3);
    case Tone::quaternary: return withAlpha(text, 0.12);
    case Tone::accent: return palette.color(QPalette::Highlight);
    case Tone::orange: return dark ? QColor(255, 165, 40) : QColor(226, 122, 0);
    case Tone::red: return dark ? QColor(255, 95, 85) : QColor(214, 44, 34);
    }
    return text;
}

} // namespace quorvello::Tones
