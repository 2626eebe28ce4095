#pragma once

#include "menubar/AppServices.h"
#include "menubar/Controls.h"

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace quorvello {

// The confirmation between the person and "Approve everything": what it lets the agents do, when it turns off
// ("When the work finishes" first), Cancel (also Escape, before the window's own shortcuts) and Turn On, in red and
// never the default button, so that Return turns nothing on. It reports once: Cancel with no text, Turn On with the
// sentence the services give. The hosts add the margins.
class ApproveConfirm final : public QWidget {
    Q_OBJECT

public:
    using Finished = std::function<void(std::optional<std::string> note)>;

    ApproveConfirm(AppServices& services, Finished finished, QWidget* parent = nullptr);

    static constexpr int spacing = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(std::optional<std::string> note);

    AppServices& services_;
    Finished finished_;
    QComboBox* ends_;
    QAbstractButton* cancel_;
};

} // namespace quorvello
