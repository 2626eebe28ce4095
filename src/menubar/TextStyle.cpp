/*
 * Makes each style's font from a copy of the application's font, replacing only size and weight,
 * so the family follows whatever the application has set at the call.
 */
#include "menubar/TextStyle.h"

#include <QApplication>

namespace quorvello::TextStyles {

namespace {

struct Look {
    int pixels;
    QFont::Weight weight;
};

Look lookOf(TextStyle style)
{
    switch (style) {
    case TextStyle::title2: return {17, QFont::Normal};
    case TextStyle::headline: return {13, QFont::DemiBold};
    case TextStyle::body: return {13, QFont::Normal};
    case TextStyle::callout: return {12, QFont::Normal};
    case TextStyle::subheadline: return {11, QFont::Normal};
    case TextStyle::caption: return {10, QFont::Normal};
    }
    // Reached only by a value outside the enumeration, which gets the body look.
    return {13, QFont::Normal};
}

} // namespace

QFont font(TextStyle style)
{
    const Look look = lookOf(style);
    QFont font = QApplication::font();
    font.setPixelSize(look.pixels);
    font.setWeight(look.weight);
    return font;
}

} // namespace quorvello::TextStyles
