#pragma once

#include "menubar/Tone.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace quorvello {

// The symbols the views show, drawn by us as small vector images named like the symbols they stand for
// ("gearshape", "checkmark.circle.fill", ...; Symbols::names() lists them). Black shapes that the caller tints.
namespace Symbols {

QStringList names();
bool exists(const QString& name);
// The symbol in `color`, `points` square, for a screen of that device pixel ratio; a null image for an unknown
// name.
QImage image(const QString& name, double points, const QColor& color, double devicePixelRatio);

} // namespace Symbols

// One symbol, `points` square, in a tone of the palette it is shown with. Its name stays on the widget (the
// property "symbol"), so tests see which symbol shows.
class SymbolView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol CONSTANT)

public:
    SymbolView(QString name, double points, Tone tone, QWidget* parent = nullptr);

    QString symbol() const { return name_; }
    Tone tone() const { return tone_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double points_;
    Tone tone_;
};

} // namespace quorvello
