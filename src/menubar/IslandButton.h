#pragma once

#include <QAbstractButton>

namespace quorvello {

// A mode button of the notch island: its title in white on a capsule, filled with the brand's gradient while it is
// the selected one, else a faint white.
class IslandButton final : public QAbstractButton {
public:
    IslandButton(const QString& title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return selected_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

} // namespace quorvello
