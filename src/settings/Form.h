#pragma once

#include "menubar/Controls.h"
#include "menubar/LiveView.h"
#include "settings/SettingsState.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvello {

// One group of a settings form: an optional header, its rows in a rounded box with a hairline between two rows
// that show, and an optional footer in the caption font. Rows hidden by their page leave no gap and no line.
class FormSection final : public QWidget {
public:
    explicit FormSection(const QString& header = {}, const QString& footer = {}, QWidget* parent = nullptr);

    // Adds a row at the end; the section owns it. Gives it back, for chaining.
    template <typename Row>
    Row* add(Row* row)
    {
        box_->addRow(row);
        return row;
    }
    TextLabel* footer() const { return footer_; }

    static constexpr int headerGap = 6;
    static constexpr int footerGap = 5;
    static constexpr double corner = 8;

private:
    class Box final : public QWidget {
    public:
        Box();
        void addRow(QWidget* row);

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QVBoxLayout* rows_;
    };

    Box* box_;
    TextLabel* footer_ = nullptr;
};

// A settings page: its sections, one under the other, in a form that scrolls when it is taller than its place and
// lets the popover's background show through. Shown, it follows the services and the settings page's state and
// shows them again in refresh() after each change; hidden, it follows nothing.
class FormPage : public LiveView {
public:
    FormPage(AppServices& services, SettingsState& state, QWidget* parent = nullptr);

    FormSection* addSection(FormSection* section);
    QScrollArea& scrollArea() { return scroll_; }

    static constexpr int margin = 14;
    static constexpr int sectionSpacing = 16;

protected:
    // An empty form shows nothing, and so follows nothing.
    void refresh() override {}
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    SettingsState& state_;

private:
    QScrollArea scroll_;
    QVBoxLayout* sections_;
    Subscription stateChanges_;
};

} // namespace quorvello
