/*
 * Keeps two pages side by side and slides between them by one number, 0 for the panel and 1 for
 * the settings page. A change in `ui_` reaches pageChanged(), which starts `slide_`; each value it
 * gives goes to layOutPages(), which moves both pages and drops the settings page once it is out.
 * Separately, events on the panel's content lead to measurePanel(), which writes the height back
 * to `ui_`.
 */
#include "menubar/PopoverRoot.h"

#include "menubar/PopoverSize.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace quorvello {

PopoverRoot::PopoverRoot(UIState& ui, QWidget* panel, std::function<std::unique_ptr<QWidget>()> makeSettings)
    : ui_(ui), panelContent_(new QWidget), makeSettings_(std::move(makeSettings))
{
    // `panel_` and `settings_` are members as well as children. Members are destroyed before the
    // QWidget base deletes its children, so neither is deleted twice.
    panel_.setParent(this);
    panel_.setFrameShape(QFrame::NoFrame);
    // Tab goes to its controls, each scrolled into view as it takes the focus: the area itself shows no focus.
    panel_.setFocusPolicy(Qt::NoFocus);
    panel_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel_.setWidgetResizable(true);
    auto* layout = new QVBoxLayout(panelContent_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel, 0, Qt::AlignTop | Qt::AlignLeft);
    // The stretch takes spare height, so the panel keeps its own at the top.
    layout->addStretch(1);
    panelContent_->installEventFilter(this);
    panel_.setWidget(panelContent_);
    settings_.setParent(this);
    auto* settingsLayout = new QVBoxLayout(&settings_);
    settingsLayout->setContentsMargins(0, 0, 0, 0);

    // The spring of the page switch, as its response time with an ease-out.
    slide_.setDuration(250);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        layOutPages(value.toDouble());
    });
    setMinimumWidth(static_cast<int>(PopoverSize::width));
    showsSettings_ = ui_.panelSettings.get();
    if (showsSettings_)
        makeSettingsPage();
    // The first placement is made without a slide.
    layOutPages(showsSettings_ ? 1 : 0);
    uiChanges_ = ui_.subscribe([this] { pageChanged(); });
    measurePanel();
}

void PopoverRoot::pageChanged()
{
    // Notices that leave `panelSettings` as it was end here; otherwise they would restart the
    // slide.
    if (ui_.panelSettings.get() == showsSettings_)
        return;
    showsSettings_ = ui_.panelSettings.get();
    // `showsSettings_` has already flipped, so a slide from rest starts at the opposite end: 0
    // when opening. One reversed at 0.4 goes on from 0.4, which must be read before stop().
    const double from = slide_.state() == QAbstractAnimation::Running ? slide_.currentValue().toDouble()
                                                                       : (showsSettings_ ? 0.0 : 1.0);
    slide_.stop();
    slide_.setStartValue(from);
    slide_.setEndValue(showsSettings_ ? 1.0 : 0.0);
    if (showsSettings_)
        makeSettingsPage();
    slide_.start();
}

void PopoverRoot::makeSettingsPage()
{
    // A page still sliding out is kept and used again when the slide turns back.
    if (settingsPage_ || !makeSettings_)
        return;
    settingsPage_ = makeSettings_().release();
    settings_.layout()->addWidget(settingsPage_);
}

void PopoverRoot::layOutPages(double settingsShown)
{
    const int w = width();
    // With a width of 320 and 0.25 shown, the offset is 80: the panel stands at -80 and the
    // settings at 240, edge to edge.
    const int offset = static_cast<int>(std::lround(settingsShown * w));
    panel_.setGeometry(-offset, 0, w, height());
    settings_.setGeometry(w - offset, 0, w, height());
    panel_.setVisible(settingsShown < 1);
    settings_.setVisible(settingsShown > 0);
    // An opening slide can also stand at 0; `showsSettings_` then keeps the page just made.
    if (settingsShown == 0 && !showsSettings_ && settingsPage_) {
        settings_.layout()->removeWidget(settingsPage_);
        settingsPage_->hide();
        // Deletion waits for the event loop, while the pointer is cleared at once so that the next
        // opening makes a new page.
        settingsPage_->deleteLater();
        settingsPage_ = nullptr;
    }
}

void PopoverRoot::resizeEvent(QResizeEvent*)
{
    layOutPages(slide_.state() == QAbstractAnimation::Running ? slide_.currentValue().toDouble()
                                                              : (showsSettings_ ? 1.0 : 0.0));
}

void PopoverRoot::showEvent(QShowEvent*)
{
    panel_.verticalScrollBar()->setValue(0);
}

bool PopoverRoot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panelContent_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        measurePanel();
    return QWidget::eventFilter(watched, event);
}

void PopoverRoot::measurePanel()
{
    // Wrapping text is as tall as the popover's width makes it.
    const int width = static_cast<int>(PopoverSize::width);
    ui_.panelHeight = static_cast<double>(panelContent_->hasHeightForWidth() ? panelContent_->heightForWidth(width)
                                                                              : panelContent_->sizeHint().height());
}

} // namespace quorvello
