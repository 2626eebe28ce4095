#pragma once

#include "core/KeyNames.h"
#include "menubar/TextStyle.h"
#include "menubar/Tone.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>

#include <optional>

namespace quorvello {

// The controls every view is built from. Texts are shown as they are: labels never read markup, and a button's
// title keeps its "&" (it is no mnemonic). Each control's accessible name is its visible title.
namespace Controls {

// The title as a button shows it literally: "&" doubled.
QString literalTitle(const QString& title);
// The shortcut of a key combination.
QKeySequence shortcut(const KeyNames::Combination& keys);
// A thin horizontal line between sections.
QWidget* divider();

} // namespace Controls

// A line or paragraph of plain text in a text style and a tone of the palette it is shown with (it follows a
// change to the light or dark palette).
class TextLabel final : public QLabel {
public:
    TextLabel(const QString& text, TextStyle style, Tone tone = Tone::primary, QWidget* parent = nullptr);

    TextStyle textStyle() const { return style_; }
    Tone tone() const { return tone_; }
    void setTone(Tone tone);
    // A colour of its own in place of the tone's, for text on a coloured background; nothing: the tone's again.
    void setInk(std::optional<QColor> ink);
    // The style's font at another weight.
    void setWeight(QFont::Weight weight);
    // Keeps the text to one line that asks for its whole width and takes what it is given: what does not fit is
    // cut short with "…" as it is drawn. Its text, and so its accessible name, stays whole.
    void setOneLine();
    // The same over up to `most` lines, broken between words: what does not fit on the last is cut short.
    void setMostLines(int most);
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void recolour();
    // The lines drawn in that width, while the lines are counted.
    QStringList shownLines(int width) const;

    TextStyle style_;
    Tone tone_;
    std::optional<QColor> ink_;
    bool recolouring_ = false;
    // 0: as many lines as the text needs, as a label wraps or not.
    int mostLines_ = 0;
};

// A push button painted by the kit, so that it looks the same on every desktop: borderless (`plain`: its title and
// symbol in a tone), `bordered`, or `prominent` (filled with the accent). The whole rectangle is clickable.
class Button final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol)

public:
    enum class Style { plain, bordered, prominent };
    enum class Size { small, regular, large };

    Button(const QString& title, Style style, Size size = Size::regular, QWidget* parent = nullptr);

    // A symbol before the title; a button without a title shows the symbol alone and needs an accessible name.
    void setSymbol(const QString& name, double points);
    QString symbol() const { return symbol_; }
    // The colour of a plain button's title and symbol.
    void setTone(Tone tone);
    Tone tone() const { return tone_; }
    // The fill of a prominent button: the accent unless given.
    void setTint(Tone tint);
    Tone tint() const { return tint_; }
    void setTextStyle(TextStyle style);
    // The label fills the button's width, placed as `alignment` says; otherwise the button is as wide as its label.
    void setFillsWidth(Qt::Alignment alignment);
    Style style() const { return style_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize labelSize() const;
    int height() const;
    int padding() const;

    Style style_;
    Size size_;
    Tone tone_ = Tone::primary;
    Tone tint_ = Tone::accent;
    QString symbol_;
    double symbolPoints_ = 0;
    std::optional<Qt::Alignment> fill_;
};

} // namespace quorvello
