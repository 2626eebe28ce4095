#pragma once

#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "menubar/RecordingServices.h"
#include "settings/SettingsPage.h"
#include "support/Artifacts.h"
#include "support/Widgets.h"

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>

#include <memory>

namespace quorvello::testing {

// The settings page open on one tab, 320 x 620 as in the popover, on recording services in virtual time; the
// agents' checks and connects run at once on the test's thread, or when the test says.
class SettingsTabTest : public ::testing::Test {
protected:
    SettingsTabTest() : services(loop), ui(std::make_shared<UIState>(loop)) {}

    void open(SettingsTopic topic)
    {
        ui->settingsTab = topic;
        SettingsActions actions{.back = [this] { ++backs; }, .quit = [] {}};
        page = std::make_unique<SettingsPage>(services, *ui, loop, std::move(actions),
                                              [this](std::function<void()> job) {
                                                  if (deferWork)
                                                      jobs.push_back(std::move(job));
                                                  else
                                                      job();
                                              });
        page->setFixedSize(320, 620);
        page->show();
        turn();
    }
    // A turn of the loop and Qt's posted events, as the app's loop would between two turns.
    void turn()
    {
        loop.advance(std::chrono::seconds(0));
        settle();
    }
    SettingsState& state() { return page->view().state(); }
    // The control under the page with that accessible name, shown or not; fails the test when there is none.
    template <typename T = QWidget>
    T& control(const QString& name)
    {
        T* found = named<T>(*page, name);
        if (!found)
            throw std::runtime_error("no control named " + name.toStdString());
        return *found;
    }
    bool shows(const QString& name) { return shownNames(*page).contains(name); }
    // A person's click on the button (or switch) of that name, then a turn.
    void click(const QString& name)
    {
        control<QAbstractButton>(name).click();
        turn();
    }
    // The pop-up list of that name (assistive technology reads a list's current entry as its name).
    QComboBox& list(const QString& name)
    {
        for (QComboBox* box : page->findChildren<QComboBox*>())
            if (box->accessibleName() == name)
                return *box;
        throw std::runtime_error("no list named " + name.toStdString());
    }
    // A person's pick of the entry with that title in the pop-up list of that name, then a turn.
    void pick(const QString& name, const QString& title)
    {
        QComboBox& box = list(name);
        const int index = box.findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        box.setCurrentIndex(index);
        emit box.activated(index);
        turn();
    }
    // The settings stored last (always with saving), and how they differ from what was stored before.
    const Config& stored()
    {
        EXPECT_FALSE(services.applied.empty());
        EXPECT_TRUE(services.applied.back().second) << "stored with saving";
        return services.applied.back().first;
    }
    void keep(const std::string& name) { keepArtifact(page->grab().toImage(), "settings/" + name); }

    VirtualLoop loop;
    RecordingServices services;
    std::shared_ptr<UIState> ui;
    std::unique_ptr<SettingsPage> page;
    int backs = 0;
    // While set, the agents' checks and connects wait in `jobs` until the test runs them.
    bool deferWork = false;
    std::vector<std::function<void()>> jobs;
};

} // namespace quorvello::testing
