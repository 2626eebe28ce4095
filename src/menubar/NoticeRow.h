#pragma once

#include "menubar/Notice.h"

#include <QWidget>

namespace quorvello {

// One notice on a line: its text (orange for a warning), wrapping as it needs, and its small button at the end, at
// least 6 points after it.
class NoticeRow final : public QWidget {
    Q_OBJECT

public:
    explicit NoticeRow(Notice notice, QWidget* parent = nullptr);

    const Notice& notice() const { return notice_; }
    // What the button runs from now on.
    void setAction(std::function<void()> action) { notice_.action = std::move(action); }

    static constexpr int spacing = 8;

private:
    Notice notice_;
};

} // namespace quorvello
