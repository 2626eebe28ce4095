#pragma once

#include "menubar/UIState.h"

#include <QAbstractButton>

#include <array>
#include <functional>

namespace quorvello {

// The tabs of the settings page, in order: each one's topic, title and symbol.
struct SettingsTopicLook {
    SettingsTopic topic;
    const char* title;
    const char* symbol;
};
inline constexpr std::array<SettingsTopicLook, 5> settingsTopics{{
    {SettingsTopic::phone, "Phone", "iphone"},
    {SettingsTopic::lid, "Lid", "laptopcomputer"},
    {SettingsTopic::sleep, "Sleep", "moon.zzz"},
    {SettingsTopic::ai, "Agents", "terminal"},
    {SettingsTopic::general, "General", "gearshape"},
}};

// One tab of the strip: its symbol over its title, both semibold in the accent colour on a rounded rectangle of
// the accent at 12 % when selected, regular in the secondary colour on nothing otherwise. Assistive technology sees
// a page tab, selected or not.
class SettingsTab final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol CONSTANT)

public:
    explicit SettingsTab(const SettingsTopicLook& look, QWidget* parent = nullptr);

    SettingsTopic topic() const { return topic_; }
    QString symbol() const { return symbol_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double symbolPoints = 15;
    static constexpr int symbolFrame = 18;
    static constexpr int spacing = 3;
    static constexpr double titlePoints = 10.5;
    static constexpr int verticalPadding = 6;
    static constexpr double corner = 8;
    static constexpr double selectedFill = 0.12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont titleFont() const;

    SettingsTopic topic_;
    QString symbol_;
    bool selected_ = false;
};

// The strip of the five tabs, sharing its width equally, 2 points apart. Clicking a tab selects its topic through
// `select`; the tab shown selected is the one setSelected() names.
class SettingsTabs final : public QWidget {
public:
    explicit SettingsTabs(std::function<void(SettingsTopic)> select, QWidget* parent = nullptr);

    void setSelected(SettingsTopic topic);
    SettingsTab* tab(SettingsTopic topic) const;

    static constexpr int spacing = 2;

private:
    std::array<SettingsTab*, settingsTopics.size()> tabs_{};
};

} // namespace quorvello
