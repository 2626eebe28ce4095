#pragma once

#include "menubar/Controls.h"

#include <QWidget>

class QHBoxLayout;

namespace quorvello {

// A row of a list, vertically centred, 8 points between its items, at least 32 points high: an icon in a 24 × 24
// frame, the title (body) over its subtitle (subheadline, secondary), each on one line, a flexible space of at least
// 8 points, and the trailing view. The row keeps its widgets: a view that follows the engine changes their texts
// in place.
class ListRow : public QWidget {
    Q_OBJECT

public:
    ListRow(QWidget* icon, const QString& title, const QString& subtitle, QWidget* trailing,
            QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const { return title_->text(); }
    QString subtitle() const { return subtitle_->text(); }
    QWidget* icon() const { return icon_; }
    QWidget* trailing() const { return trailing_; }
    // Puts `trailing` in place of the trailing view (deleted once the loop is back: it may hold what was clicked);
    // nothing leaves the place empty.
    void setTrailing(QWidget* trailing);

    static constexpr int spacing = 8;
    static constexpr int minimumHeight = 32;
    static constexpr int iconFrame = 24;

private:
    QWidget* icon_;
    TextLabel* title_;
    TextLabel* subtitle_;
    QWidget* trailing_ = nullptr;
    QHBoxLayout* row_;
};

} // namespace quorvello
