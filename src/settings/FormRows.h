#pragma once

#include "menubar/Controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSlider>
#include <QTimeEdit>

#include <functional>
#include <optional>
#include <vector>

namespace quorvello {

// The rows and controls of the settings forms. Every control that shows a setting follows one rule: showValue()
// sets it from the services with its signals blocked, and only a person's action calls its callback, which writes.
// So showing a value never writes it back, even one the control cannot hold (a slider clamps it, a picker refilled
// selects anew).

// A row of a form section: its title on the left, then what it shows or sets on the right; or one widget across
// its width. The title keeps to one line beside what follows it where both fit; where they do not, the title wraps,
// unless what follows it is wider than the room it leaves the title: then it goes under the title, at the row's
// trailing edge.
class FormRow : public QWidget {
    Q_OBJECT

public:
    // The title, and `trailing` after it when given.
    explicit FormRow(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    // `content` across the row.
    explicit FormRow(QWidget* content, QWidget* parent = nullptr);

    TextLabel* title() const { return title_; }
    // A second text after the title, in the secondary colour; an empty one shows nothing.
    void setSuffix(const QString& suffix);
    QString suffix() const;

    static constexpr int padding = 10;
    static constexpr int verticalPadding = 6;
    static constexpr int minimumHeight = 30;
    static constexpr int spacing = 8;

protected:
    // The row's width, or what follows the title, changed.
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Lays the title and what follows it out for the row's width.
    void arrange();

    TextLabel* title_ = nullptr;
    TextLabel* suffix_ = nullptr;
    QWidget* trailing_ = nullptr;
};

// An on/off switch, painted alike on every desktop; its accessible name is its row's title.
class Switch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Its row draws its focus ring around it, where the row has room.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A titled switch.
class ToggleRow final : public FormRow {
    Q_OBJECT

public:
    explicit ToggleRow(const QString& title, QWidget* parent = nullptr);

    void showValue(bool on);
    bool isOn() const;
    Switch* control() const { return switch_; }

    std::function<void(bool on)> onToggle;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToggleRow(const QString& title, Switch* control, QWidget* parent);

    Switch* switch_;
};

// A titled choice of whole numbers from a pop-up list.
class PickerRow final : public FormRow {
    Q_OBJECT

public:
    struct Choice {
        int value;
        QString title;
        bool operator==(const Choice&) const = default;
    };

    explicit PickerRow(const QString& title, QWidget* parent = nullptr);

    // Offers the choices (filled again only when they differ) with `current` selected; none when no choice holds it.
    void showValue(const std::vector<Choice>& choices, int current);
    // The value selected; nothing when none is.
    std::optional<int> value() const;
    QComboBox* control() const { return box_; }

    // A person picked another value than the one shown.
    std::function<void(int value)> onPick;

private:
    PickerRow(const QString& title, QComboBox* control, QWidget* parent);

    QComboBox* box_;
    std::vector<Choice> choices_;
    std::optional<int> shown_;
};

// A line of text across the row, in the caption font, wrapping as it needs.
class TextRow final : public FormRow {
    Q_OBJECT

public:
    TextRow(const QString& text, Tone tone, QWidget* parent = nullptr);

    TextLabel* label() const { return label_; }

private:
    TextRow(TextLabel* label, QWidget* parent);

    TextLabel* label_;
};

// A titled value, in the secondary colour.
class ValueRow final : public FormRow {
    Q_OBJECT

public:
    explicit ValueRow(const QString& title, QWidget* parent = nullptr);

    void showValue(const QString& value);
    TextLabel* value() const { return value_; }

private:
    ValueRow(const QString& title, TextLabel* value, QWidget* parent);

    TextLabel* value_;
};

// A horizontal slider over whole numbers from `minimum` to `maximum` in steps of `step`: the keyboard moves it one
// step at a time, dragging only stops on steps. A value off its steps shows at the nearest step, one outside its
// range at its end.
class StepSlider final : public QSlider {
    Q_OBJECT

public:
    StepSlider(int minimum, int maximum, int step, QWidget* parent = nullptr);

    void showValue(int value);
    // The value where it stands.
    int stepValue() const;

    std::function<void(int value)> onMove;

private:
    int minimum_;
    int step_;
};

// A titled time of day, hours and minutes.
class TimeRow final : public FormRow {
    Q_OBJECT

public:
    explicit TimeRow(const QString& title, QWidget* parent = nullptr);

    void showValue(int hour, int minute);
    QTimeEdit* control() const { return edit_; }

    std::function<void(int hour, int minute)> onPick;

private:
    TimeRow(const QString& title, QTimeEdit* control, QWidget* parent);

    QTimeEdit* edit_;
};

} // namespace quorvello
