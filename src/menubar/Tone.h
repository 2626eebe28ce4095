#pragma once

#include <QColor>
#include <QPalette>

namespace quorvello {

// The colours text and symbols are drawn in. The label tones are the palette's text at falling strengths, of which
// the secondary is the faintest that text may have; the accent is the palette's highlight, so it follows the
// desktop; orange and red are lighter in a dark palette, each standing out from the window as text must.
enum class Tone { primary, secondary, tertiary, quaternary, accent, orange, red };

namespace Tones {

QColor color(Tone tone, const QPalette& palette);
// The palette is a dark one: its window is darker than its text.
bool isDark(const QPalette& palette);

} // namespace Tones

} // namespace quorvello
