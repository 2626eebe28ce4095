#include "settings/Form.h"

#include "menubar/UnsavedNote.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvello {

namespace {

// The box: the text's colour, faint.
constexpr float boxOpacity = 0.05F;

} // namespace

FormSection::Box::Box() : rows_(new QVBoxLayout(this))
{
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
}

void FormSection::Box::addRow(QWidget* row)
{
    rows_->addWidget(row);
}

void FormSection::Box::insertRow(int position, QWidget* row)
{
    rows_->insertWidget(position, row);
    // Assistive technology reads the rows in the order of the box's children: the row goes before the one it
    // shows above, not after every row made before it.
    if (const QLayoutItem* below = rows_->itemAt(rows_->indexOf(row) + 1); below && below->widget())
        row->stackUnder(below->widget());
}

void FormSection::Box::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(boxOpacity);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), corner, corner);
    painter.fillPath(shape, fill);

    // A hairline above each row that shows after another that shows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Tones::color(Tone::quaternary, palette()), 1));
    bool first = true;
    for (int i = 0; i < rows_->count(); ++i) {
        const QWidget* row = rows_->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        if (!first)
            painter.drawLine(row->x() + 10, row->y(), row->x() + row->width() - 1, row->y());
        first = false;
    }
}

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent), box_(new Box)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!header.isEmpty()) {
        auto* title = new TextLabel(header, TextStyle::headline);
        title->setContentsMargins(4, 0, 0, 0);
        column->addWidget(title);
        column->addSpacing(headerGap);
    }
    column->addWidget(box_);
    if (!footer.isEmpty()) {
        footer_ = new TextLabel(footer, TextStyle::caption, Tone::secondary);
        footer_->setWordWrap(true);
        footer_->setContentsMargins(4, 0, 4, 0);
        column->addSpacing(footerGap);
        column->addWidget(footer_);
    }
}

FormPage::FormPage(AppServices& services, SettingsState& state, QWidget* parent)
    : LiveView(services, parent), state_(state)
{
    auto* content = new QWidget;
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(margin, margin / 2, margin, margin);
    sections_->setSpacing(sectionSpacing);
    // At the top of the form, while the settings in force could not be saved.
    unsaved_ = UnsavedNote::make();
    sections_->addWidget(unsaved_);
    sections_->addStretch(1);
    scroll_.setFrameShape(QFrame::NoFrame);
    // Tab goes to its controls, each scrolled into view as it takes the focus: the area itself shows no focus.
    scroll_.setFocusPolicy(Qt::NoFocus);
    scroll_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_.setWidgetResizable(true);
    scroll_.setWidget(content);
    // The popover's background shows through.
    scroll_.viewport()->setAutoFillBackground(false);
    scroll_.setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&scroll_);
}

FormSection* FormPage::addSection(FormSection* section)
{
    sections_->insertWidget(sections_->count() - 1, section);
    return section;
}

ToggleRow* FormPage::addToggle(FormSection* section, const QString& title, bool Config::*setting)
{
    auto* row = section->add(new ToggleRow(title));
    row->onToggle = [this, setting](bool on) { store([&](Config& config) { config.*setting = on; }); };
    toggles_.push_back({row, setting});
    return row;
}

void FormPage::showToggles()
{
    for (const BoundToggle& toggle : toggles_)
        toggle.row->showValue(services_.config().*toggle.setting);
}

void FormPage::showEvent(QShowEvent* event)
{
    stateChanges_ = state_.subscribe([this] { redraw(); });
    unsavedChanges_ = services_.subscribe([this] { UnsavedNote::show(*unsaved_, services_); });
    UnsavedNote::show(*unsaved_, services_);
    LiveView::showEvent(event);
}

void FormPage::hideEvent(QHideEvent* event)
{
    LiveView::hideEvent(event);
    stateChanges_.end();
    unsavedChanges_.end();
}

} // namespace quorvello
