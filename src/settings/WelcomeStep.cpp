/*
 * Lays out the welcome step and runs the setup from its button. The constructor stacks a header,
 * the list of features, a hidden error line, the button and a note about the password. A click
 * goes to runSetup(), which marks the button as working, runs the setup inside whilePinned() and
 * puts the button back. The outcome comes by another way: refresh() reads the setup error from the
 * services and shows or hides the error line.
 */
#include "settings/WelcomeStep.h"

#include "menubar/AppIcon.h"
#include "menubar/Symbol.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvello {

namespace {

struct Feature {
    const char* symbol;
    const char* text;
};

// The rows appear in the order of this array.
constexpr Feature features[] = {
    {"laptopcomputer", "Stays awake with the lid shut while your agents work"},
    {"moon.zzz.fill", "Sleeps when the work is done or the battery runs low"},
    {"iphone", "Check on it from your phone"},
};

constexpr int featureSymbolWidth = 18;
constexpr double featureSymbolPoints = 13;

QWidget* header()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setFixedSize(WelcomeStep::iconSide, WelcomeStep::iconSide);
    // The pixmap is made for the screen's pixel ratio, so the icon stays sharp at its fixed size
    // on a dense display.
    icon->setPixmap(QPixmap::fromImage(AppIcon::image(WelcomeStep::iconSide, icon->devicePixelRatioF())));
    // A picture has no text to read out, so the name is given here.
    icon->setAccessibleName("Quorvello");
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(new TextLabel("Close the lid.", TextStyle::headline));
    lines->addWidget(new TextLabel("Your work keeps going.", TextStyle::headline, Tone::secondary));
    row->addLayout(lines, 1);
    return header;
}

// A symbol in the accent colour in a column 18 wide, and the text beside it on the symbol's line.
QWidget* featureRow(const Feature& feature)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* symbol = new SymbolView(feature.symbol, featureSymbolPoints, Tone::accent);
    // Symbols differ in width; a fixed column makes the texts beside them start at the same place.
    symbol->setFixedWidth(featureSymbolWidth);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* text = new TextLabel(feature.text, TextStyle::subheadline);
    text->setWordWrap(true);
    // The text takes the spare width and wraps in it. Aligning both to the top keeps the symbol at
    // the first line when there are several.
    row->addWidget(text, 1, Qt::AlignTop);
    return line;
}

} // namespace

WelcomeStep::WelcomeStep(AppServices& services, UIState& ui, QWidget* parent)
    : LiveView(services, parent),
      ui_(ui),
      error_(new TextLabel("", TextStyle::caption, Tone::red)),
      continue_(new Button("Continue", Button::Style::prominent, Button::Size::large))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(header());
    auto* list = new QVBoxLayout;
    list->setSpacing(10);
    for (const Feature& feature : features)
        list->addWidget(featureRow(feature));
    layout->addLayout(list);
    error_->setWordWrap(true);
    // A hidden widget takes no room in the layout, so there is no gap above the button until an
    // error shows.
    error_->hide();
    layout->addWidget(error_);
    continue_->setFillsWidth(Qt::AlignHCenter);
    connect(continue_, &QAbstractButton::clicked, this, [this] { runSetup(); });
    layout->addWidget(continue_);
    auto* password = new TextLabel("macOS asks for your password once.", TextStyle::caption, Tone::secondary);
    password->setAlignment(Qt::AlignHCenter);
    password->setWordWrap(true);
    layout->addWidget(password);
}

void WelcomeStep::refresh()
{
    // No error gives an empty text and a hidden line, which also clears the reason left by an
    // earlier failed try.
    const auto error = services_.setupError();
    error_->setText(QString::fromStdString(error.value_or("")));
    error_->setVisible(error.has_value());
}

// The setup runs here, on the loop's thread, while the password prompt waits for its answer: the button shows that
// it works before the step starts.
void WelcomeStep::runSetup()
{
    showWorking(true);
    // repaint() draws at once. An update() would wait for the event loop, which doesn't get to run
    // while the setup holds this thread.
    continue_->repaint();
    ui_.whilePinned([this] { services_.runSetup(); });
    showWorking(false);
}

void WelcomeStep::showWorking(bool working)
{
    continue_->setText(working ? "Setting Up…" : "Continue");
    // A disabled button takes no clicks, so a second setup can't be started from it during the
    // first.
    continue_->setEnabled(!working);
}

} // namespace quorvello
