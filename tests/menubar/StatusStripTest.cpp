#include "menubar/statusitem/StatusStrip.h"

#include "core/VirtualLoop.h"
#include "menubar/Appearance.h"
#include "support/Artifacts.h"
#include "support/Contrast.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvello {
namespace {

using State = MenuGlyph::State;

// In the light and the dark look, the lid of watching and of holding stands out from the strip by 3 to 1, as what
// the strip shows once the lid is drawn and not with it shut.
TEST(StatusStrip, TheLidStandsOutFromTheStripInTheLightAndTheDarkLook)
{
    VirtualLoop loop;
    Appearance appearance(loop);
    for (const AppearanceChoice look : {AppearanceChoice::light, AppearanceChoice::dark}) {
        appearance.apply(look);
        StatusStrip strip([](bool) {});
        for (const State state : {State::watching, State::holding}) {
            const std::string name = std::string(look == AppearanceChoice::light ? "light" : "dark") + "-"
                + (state == State::watching ? "watching" : "holding");
            SCOPED_TRACE(name);
            strip.setLook({state, std::nullopt, "", ""});
            const QImage open = strip.grab().toImage();
            strip.setLook({state, 0.0, "", ""});
            const QImage shut = strip.grab().toImage();
            testing::keepArtifact(open.scaled(open.size() * 4), "menubar/status-strip-" + name);
            const QColor background = testing::Contrast::dominant(shut, shut.rect());
            const QColor lid = testing::Contrast::addedInk(open, shut);
            EXPECT_GE(testing::Contrast::ratio(lid, background), 3)
                << lid.name().toStdString() << " on " << background.name().toStdString();
        }
    }
}

} // namespace
} // namespace quorvello
