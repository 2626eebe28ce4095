/*
 * Lays out a notice as a wrapping label that takes the spare width and, when there is a button
 * title, a small button after it.
 */
#include "menubar/NoticeRow.h"

#include "menubar/Controls.h"

#include <QHBoxLayout>

namespace quorvello {

NoticeRow::NoticeRow(Notice notice, QWidget* parent) : QWidget(parent), notice_(std::move(notice))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    auto* text = new TextLabel(QString::fromStdString(notice_.text), TextStyle::callout,
                               notice_.warning ? Tone::orange : Tone::primary);
    text->setWordWrap(true);
    row->addWidget(text, 1, Qt::AlignTop);
    if (notice_.button) {
        auto* button =
            new Button(QString::fromStdString(*notice_.button), Button::Style::bordered, Button::Size::small);
        // The action is looked up in notice_ at the click, not captured here, so one given later
        // through setAction runs without connecting again.
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (notice_.action)
                notice_.action();
        });
        row->addWidget(button, 0, Qt::AlignTop);
    }
}

} // namespace quorvello
