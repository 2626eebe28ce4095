#pragma once

#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "menubar/RecordingServices.h"
#include "settings/Form.h"
#include "support/TempDir.h"
#include "support/Widgets.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvello::testing {

// A settings tab's form on recording services in virtual time read as UTC, 320 wide as in the popover and tall
// enough to show all of it; the agents' checks run at once on the test's thread.
template <typename Page>
class FormPageTest : public ::testing::Test {
protected:
    explicit FormPageTest(Time start = std::chrono::system_clock::now())
        : loop(start), services(loop), state(services, loop, [](std::function<void()> job) { job(); })
    {
    }

    void show()
    {
        page = std::make_unique<Page>(services, state);
        page->setFixedSize(320, 900);
        page->show();
        turn();
    }
    // One turn of the app's loop: the services' notices, then Qt's own posted work.
    void turn()
    {
        loop.advance(std::chrono::seconds(0));
        settle();
    }
    // The row of that type with that title; null when none.
    template <typename Row>
    Row* row(const QString& title)
    {
        for (Row* row : page->template findChildren<Row*>())
            if (row->title() && row->title()->text() == title)
                return row;
        return nullptr;
    }
    bool shows(const QString& name) { return shownNames(*page).contains(name); }

    ScopedEnv zone{"TZ", "UTC"};
    VirtualLoop loop;
    ScopedHost host{{.clock = &loop}};
    RecordingServices services;
    SettingsState state;
    std::unique_ptr<Page> page;
};

} // namespace quorvello::testing
