#pragma once

#include "menubar/Controls.h"
#include "menubar/LiveView.h"
#include "settings/FormRows.h"
#include "settings/SettingsState.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <vector>

namespace quorvello {

// One group of a settings form: an optional header, its rows in a rounded box with a hairline between two rows
// that show, and an optional footer in the caption font. Rows hidden by their page leave no gap and no line.
class FormSection final : public QWidget {
    Q_OBJECT

public:
    explicit FormSection(const QString& header = {}, const QString& footer = {}, QWidget* parent = nullptr);

    // Adds a row at the end; the section owns it. Gives it back, for chaining.
    template <typename Row>
    Row* add(Row* row)
    {
        box_->addRow(row);
        return row;
    }
    // Puts a row at `position` among the rows, for rows that come and go between others.
    template <typename Row>
    Row* insert(int position, Row* row)
    {
        box_->insertRow(position, row);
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
        void insertRow(int position, QWidget* row);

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
    Q_OBJECT

public:
    FormPage(AppServices& services, SettingsState& state, QWidget* parent = nullptr);

    FormSection* addSection(FormSection* section);
    QScrollArea& scrollArea() { return scroll_; }

    // A switch of the settings as a row at the end of `section`: showToggles() shows the stored value, and a
    // person's change stores it.
    ToggleRow* addToggle(FormSection* section, const QString& title, bool Config::*setting);

    static constexpr int margin = 14;
    static constexpr int sectionSpacing = 16;

protected:
    // An empty form shows nothing, and so follows nothing.
    void refresh() override {}
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Stores the settings as `change` makes them from the current ones.
    template <typename Change>
    void store(Change&& change)
    {
        Config next = services_.config();
        std::forward<Change>(change)(next);
        services_.apply(std::move(next), true);
    }
    // Shows the stored value of every switch added with addToggle().
    void showToggles();

    SettingsState& state_;

private:
    struct BoundToggle {
        ToggleRow* row;
        bool Config::*setting;
    };
    std::vector<BoundToggle> toggles_;
    QScrollArea scroll_;
    TextLabel* unsaved_;
    QVBoxLayout* sections_;
    Subscription stateChanges_;
    Subscription unsavedChanges_;
};

} // namespace quorvello
