// The kit the views are built from: symbols, text styles and tones, labels and buttons.
#include "menubar/Controls.h"
#include "menubar/Symbol.h"
#include "support/Artifacts.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

// Pixels that are not transparent.
int inked(const QImage& image)
{
    // Any alpha above zero counts, so faint antialiased edge pixels are included.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(Kit, EverySymbolDrawsInItsColourWithinItsSquare)
{
    const QStringList names = Symbols::names();
    for (const char* used : {"gearshape", "laptopcomputer", "moon.zzz.fill", "iphone", "checkmark.circle.fill",
                             "chevron.left", "moon.zzz", "terminal", "iphone.gen3", "checkmark.shield.fill"})
        EXPECT_TRUE(names.contains(used)) << used;
    // One 36 pixel cell per symbol, side by side; a 32 pixel symbol drawn 2 in leaves a margin of
    // 2 all round.
    QImage sheet(names.size() * 36, 36, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < names.size(); ++i) {
        // 16 points at a pixel ratio of 2 make an image of 32 by 32 pixels.
        const QImage image = Symbols::image(names[i], 16, Qt::red, 2);
        ASSERT_EQ(image.size(), QSize(32, 32)) << names[i].toStdString();
        EXPECT_EQ(image.devicePixelRatio(), 2);
        const int ink = inked(image);
        // The bounds use whole-number division: 1024 / 20 is 51 and 9216 / 10 is 921, so between
        // 52 and 920 inked pixels pass. This catches both an empty picture and a filled square.
        EXPECT_GT(ink, 32 * 32 / 20) << names[i].toStdString() << " draws too little";
        EXPECT_LT(ink, 32 * 32 * 9 / 10) << names[i].toStdString() << " fills its whole square";
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Fully opaque pixels alone are held to pure red; partly covered ones are left
                // out, as blending can round their colour.
                if (qAlpha(image.pixel(x, y)) == 255) {
                    ASSERT_EQ(image.pixel(x, y), qRgb(255, 0, 0)) << names[i].toStdString();
                }
            }
        }
        QImage big = Symbols::image(names[i], 32, Qt::black, 1);
        painter.drawImage(i * 36 + 2, 2, big);
    }
    // Painting has to end before the sheet is saved, since the painter still holds the image until
    // then.
    painter.end();
    testing::keepArtifact(sheet, "menubar/symbols");
    EXPECT_TRUE(Symbols::image("no.such.symbol", 16, Qt::red, 1).isNull());
}

TEST(Kit, TextsAreShownAsTheyAreAndNamedByWhatTheyShow)
{
    Button button("Salt & <b>Pepper</b>", Button::Style::bordered);
    EXPECT_EQ(testing::accessibleName(button), "Salt & <b>Pepper</b>");
    // Qt reads a single & in a button's text as the mark of a shortcut letter and shows && as one
    // &. The doubled text is therefore what puts the plain & on screen, while the accessible name
    // keeps the original.
    EXPECT_EQ(button.text(), "Salt && <b>Pepper</b>") << "no mnemonic";
    TextLabel label("<b>agent</b> & co", TextStyle::body);
    // A QLabel guesses by default whether its text is rich text; with PlainText the tags stay
    // visible as characters.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(testing::accessibleName(label), "<b>agent</b> & co");
    // With no text to take a name from, a button that shows just a symbol needs its accessible
    // name set by hand.
    Button gear("", Button::Style::plain);
    gear.setSymbol("gearshape", 14);
    gear.setAccessibleName("Settings");
    EXPECT_EQ(testing::accessibleName(gear), "Settings");
}

TEST(Kit, AOneLineLabelCutsItsTextShortWhereItIsCutAndKeepsItWhole)
{
    const QString whole = "Agents don't ask before acting";
    TextLabel line(whole, TextStyle::subheadline);
    line.setOneLine();
    EXPECT_EQ(line.minimumSizeHint().width(), 0) << "it never widens what holds it";
    EXPECT_EQ(line.sizeHint().width(), TextLabel(whole, TextStyle::subheadline).sizeHint().width());

    // Drawn as a plain label of the text cut short at its width would be.
    const int width = line.fontMetrics().horizontalAdvance(whole) / 2;
    const QString cut = line.fontMetrics().elidedText(whole, Qt::ElideRight, width);
    ASSERT_TRUE(cut.endsWith("…"));
    TextLabel plain(cut, TextStyle::subheadline);
    // Both labels get the same size, because images of different sizes never compare equal.
    for (QLabel* label : {static_cast<QLabel*>(&line), static_cast<QLabel*>(&plain)})
        label->resize(width, line.sizeHint().height());
    const QImage shown = line.grab().toImage();
    testing::keepArtifact(shown, "menubar/one-line-label");
    EXPECT_EQ(shown, plain.grab().toImage());
    EXPECT_EQ(line.text(), whole);
    EXPECT_EQ(testing::accessibleName(line), whole);

    // At the full size hint nothing may be cut, so the one-line label has to match an ordinary
    // label pixel for pixel.
    TextLabel roomy(whole, TextStyle::subheadline);
    for (QLabel* label : {static_cast<QLabel*>(&line), static_cast<QLabel*>(&roomy)})
        label->resize(line.sizeHint());
    EXPECT_EQ(line.grab().toImage(), roomy.grab().toImage()) << "room enough";
}

TEST(Kit, TextStylesGoFromTheLargestToTheSmallestAndTheHeadlineIsBold)
{
    // Starts above any real size so that the first style passes; from then on each size must be
    // strictly smaller than the one before. The sizes must be set in pixels, as pixelSize() gives
    // -1 for a font set in points and two of those in a row would fail.
    int last = 1000;
    for (TextStyle style : {TextStyle::title2, TextStyle::headline, TextStyle::callout, TextStyle::subheadline,
                            TextStyle::caption}) {
        const int size = TextStyles::font(style).pixelSize();
        EXPECT_LT(size, last);
        last = size;
    }
    EXPECT_EQ(TextStyles::font(TextStyle::headline).pixelSize(), TextStyles::font(TextStyle::body).pixelSize());
    EXPECT_GT(TextStyles::font(TextStyle::headline).weight(), TextStyles::font(TextStyle::body).weight());
}

TEST(Kit, TonesFollowThePaletteALabelIsShownWith)
{
    QWidget parent;
    // The parent owns the label and deletes it when it goes out of scope.
    auto* label = new TextLabel("Your work keeps going.", TextStyle::headline, Tone::secondary, &parent);
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    // The palette is set on the parent alone, so the label has to pick up the change by
    // inheritance and work out its tone again.
    parent.setPalette(light);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Tones::color(Tone::secondary, light));
    // rgb() drops the alpha, so this says that the secondary tone keeps the window text's black;
    // the comparison above covers the whole colour.
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), qRgb(0, 0, 0));

    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    // The same label gets a second palette, which shows that the tone isn't fixed when the label
    // is made.
    parent.setPalette(dark);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Tones::color(Tone::secondary, dark));
    EXPECT_NE(Tones::color(Tone::red, dark), Tones::color(Tone::red, light));
    EXPECT_TRUE(Tones::isDark(dark));
    EXPECT_FALSE(Tones::isDark(light));
    // The lesser tones are told from the primary one by a lower alpha; how they rank among
    // themselves isn't checked.
    for (Tone tone : {Tone::secondary, Tone::tertiary, Tone::quaternary})
        EXPECT_GT(Tones::color(Tone::primary, dark).alphaF(), Tones::color(tone, dark).alphaF());
}

} // namespace
} // namespace quorvello
