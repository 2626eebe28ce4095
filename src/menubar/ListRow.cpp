#include "menubar/ListRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvello {

namespace {

// A line that never widens the row: a text too long for it is cut short at the row's end.
TextLabel* line(const QString& text, TextStyle style, Tone tone)
{
    auto* label = new TextLabel(text, style, tone);
    label->setOneLine();
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

ListRow::ListRow(QWidget* icon, const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      title_(line(title, TextStyle::body, Tone::primary)),
      subtitle_(line(subtitle, TextStyle::subheadline, Tone::secondary)),
      row_(new QHBoxLayout(this))
{
    setMinimumHeight(minimumHeight);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(spacing);

    auto* frame = new QWidget;
    frame->setFixedSize(iconFrame, iconFrame);
    auto* centred = new QHBoxLayout(frame);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(icon_, 0, Qt::AlignCenter);
    row_->addWidget(frame, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The texts take the free width; the row's spacing keeps at least 8 points before the trailing view.
    row_->addLayout(texts, 1);
    setTrailing(trailing);
}

void ListRow::setTitle(const QString& title)
{
    title_->setText(title);
}

void ListRow::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
}

void ListRow::setTrailing(QWidget* trailing)
{
    if (trailing_) {
        row_->removeWidget(trailing_);
        trailing_->hide();
        trailing_->deleteLater();
    }
    trailing_ = trailing;
    if (trailing_)
        row_->addWidget(trailing_, 0, Qt::AlignVCenter);
}

} // namespace quorvello
