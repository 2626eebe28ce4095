#pragma once

#include <QWidget>

#include <functional>

namespace quorvello {

// An invisible view that tells when the pointer enters (true) and leaves it, over all of it whatever its size.
class HoverView final : public QWidget {
public:
    explicit HoverView(QWidget* parent = nullptr);

    std::function<void(bool)> onChange = [](bool) {};

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace quorvello
