/*
 * Draws the strip of settings tabs and reports clicks on it. SettingsTabs makes one SettingsTab
 * for each entry of settingsTopics and passes a click on to the `select` callback; the click
 * itself leaves the selection alone. The look changes when setSelected() names a topic, which the
 * strip turns into a yes or no for each tab. A tab whose answer changed tells assistive
 * technology, which reads it through AccessibleTab, and repaints with colours looked up at that
 * moment.
 */
#include "settings/SettingsTabs.h"

#include "menubar/FocusRing.h"
#include "menubar/Symbol.h"
#include "menubar/TextStyle.h"
#include "menubar/Tone.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvello {

namespace {

// What assistive technology sees of a tab: a page tab that is selectable, selected when it shows its page, and
// pressed by its one action.
class AccessibleTab final : public QAccessibleWidget {
public:
    explicit AccessibleTab(SettingsTab* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override
    {
        // The name is answered from the widget's accessible name, which the tab's constructor sets
        // to its title; other texts stay with the base class.
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        // The base class fills in focus, visibility and the like first, so the two flags below are
        // added to them.
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<SettingsTab*>(widget())->selected();
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<SettingsTab*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* accessibleTab(const QString& className, QObject* object)
{
    // The class name is the one moc records, namespace included. Null tells Qt that this factory
    // has no answer, and it goes on looking elsewhere.
    if (className == QLatin1String("quorvello::SettingsTab") && object->isWidgetType())
        return new AccessibleTab(static_cast<SettingsTab*>(object));
    return nullptr;
}

} // namespace

SettingsTab::SettingsTab(const SettingsTopicLook& look, QWidget* parent)
    : QAbstractButton(parent), topic_(look.topic), symbol_(look.symbol)
{
    // A static local is initialised once per process, so the first tab installs the factory and
    // later ones don't install it again; the comma expression only supplies the value to store.
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleTab), true);
    (void)factoryInstalled;
    setText(look.title);
    setAccessibleName(look.title);
    // Keyboard focus comes by the Tab key alone, so a mouse click doesn't move it here.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::follow();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsTab::setSelected(bool selected)
{
    // An unchanged tab stops here, so the strip can call this on all its tabs without false
    // announcements.
    if (selected_ == selected)
        return;
    selected_ = selected;
    // The event says which flag changed, not its new value. A listener reads that from state(), so
    // selected_ has to be set before the event goes out.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

QFont SettingsTab::titleFont() const
{
    // Size and weight of the caption font are replaced below: at 96 dots per inch, 10.5 * 72 / 96
    // gives 7.875 points, which is 10.5 pixels.
    QFont font = TextStyles::font(TextStyle::caption);
    // A point of the design is a pixel: the title's size in points at this screen's resolution.
    font.setPointSizeF(titlePoints * 72.0 / logicalDpiY());
    font.setWeight(selected_ ? QFont::DemiBold : QFont::Normal);
    return font;
}

QSize SettingsTab::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    return {metrics.horizontalAdvance(text()), 2 * verticalPadding + symbolFrame + spacing + metrics.height()};
}

QSize SettingsTab::minimumSizeHint() const
{
    // With no minimum width, a long title can't keep the row from squeezing the tabs to equal
    // shares.
    return {0, sizeHint().height()};
}

void SettingsTab::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void SettingsTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Tones::color(Tone::accent, palette());
    if (selected_) {
        QColor fill = accent;
        fill.setAlphaF(static_cast<float>(selectedFill));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), corner, corner);
        painter.fillPath(shape, fill);
    }
    if (hasFocus() && FocusRing::shows())
        FocusRing::paint(painter, rect(), corner, palette());
    QColor ink = selected_ ? accent : Tones::color(Tone::secondary, palette());
    if (isDown())
        ink.setAlphaF(ink.alphaF() * 0.6F);
    const QImage image = Symbols::image(symbol_, symbolPoints, ink, devicePixelRatioF());
    if (!image.isNull()) {
        // The image is measured in device pixels: 30 of them at a ratio of 2 take up 15 in the
        // widget's coordinates, which the centring needs.
        const QSizeF side = QSizeF(image.size()) / image.devicePixelRatio();
        painter.drawImage(QPointF((width() - side.width()) / 2, verticalPadding + (symbolFrame - side.height()) / 2),
                          image);
    }
    painter.setFont(titleFont());
    painter.setPen(ink);
    // The title starts at 6 + 18 + 3 = 27, whatever the symbol's real height, so titles line up
    // across tabs.
    const int top = verticalPadding + symbolFrame + spacing;
    painter.drawText(QRect(0, top, width(), height() - top - verticalPadding), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

SettingsTabs::SettingsTabs(std::function<void(SettingsTopic)> select, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (std::size_t i = 0; i < settingsTopics.size(); ++i) {
        auto* tab = new SettingsTab(settingsTopics[i]);
        tabs_[i] = tab;
        // Each connection holds its own copy of `select` and of the topic, so neither depends on
        // the constructor's arguments living on. The tab gets its parent, and so its owner, from
        // addWidget() below.
        connect(tab, &QAbstractButton::clicked, this, [select, topic = tab->topic()] { select(topic); });
        row->addWidget(tab, 1, Qt::AlignVCenter);
    }
}

void SettingsTabs::setSelected(SettingsTopic topic)
{
    for (SettingsTab* tab : tabs_)
        tab->setSelected(tab->topic() == topic);
}

SettingsTab* SettingsTabs::tab(SettingsTopic topic) const
{
    for (SettingsTab* tab : tabs_)
        if (tab->topic() == topic)
            return tab;
    return nullptr;
}

} // namespace quorvello
