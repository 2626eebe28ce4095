#pragma once

#include <QProxyStyle>

namespace quorvello {

// The desktop's style, with the kit's own way for what the app keeps of Qt's standard controls: a pop-up button and a
// text field show the kit's focus ring where the style drew a frame a pixel wide; a menu's dividers are the colour of
// the kit's own; a scroll bar lies over the edge of what it scrolls, as it shows while scrolling, instead of taking
// its width; a pop-up list, a slider and a time field change by click, drag and keys alone, and the wheel over one
// scrolls what holds it (a settings page, the panel) as it does anywhere else there; greyed text (the quick menu's
// lines) is drawn flat, never etched.
class KitStyle final : public QProxyStyle {
public:
    KitStyle();

    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

} // namespace quorvello
