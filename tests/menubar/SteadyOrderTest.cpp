/*
 * Checks the rule that keeps rows of apps from swapping places over small changes in their draw.
 * The first test fixes when one figure counts as passing another. The second hands apps and the
 * ids shown last to SteadyOrder::arranged and compares the names that come back, so its orders
 * rest on the thresholds of the first.
 */
#include "menubar/SteadyOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace quorvello {
namespace {

TEST(SteadyOrder, ADrawPassesAnotherOnlyByAQuarterAndAHalfTenthOfAWatt)
{
    // Both margins must hold, and exactly meeting them is enough. 1.25 against 1.0 is a quarter
    // more and passes; 0.12 against 0.08 is half as much again but only 0.04 W more, so it does
    // not.
    struct Case {
        double watts;
        double other;
        bool passes;
    };
    for (const auto& [watts, other, passes] : {Case{1.25, 1.0, true}, {1.24, 1.0, false}, {2.6, 1.3, true},
                                               {1.404, 1.196, false}, {0.1, 0.05, true}, {0.12, 0.08, false},
                                               {1.0, 1.0, false}, {0.5, 1.0, false}})
        EXPECT_EQ(SteadyOrder::passes(watts, other), passes) << watts << " against " << other;
}

std::string idOf(const std::string& name)
{
    // Ids differ from names here, so an order matched by name instead of by id would fail the
    // cases.
    return "/Applications/" + name + ".app";
}

TEST(SteadyOrder, RowsKeepTheirPlacesUntilOneClearlyPassesAnother)
{
    using Apps = std::vector<std::pair<std::string, double>>;
    struct Case {
        const char* what;
        // Names in the order shown last.
        std::vector<std::string> before;
        Apps apps;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> five{"A", "B", "C", "D", "E"};
    // In the fourth row-moving case C at 1.44 is only 1.2 times B, yet 1.44 times A, so it lands
    // above A and takes B's place too. With nothing shown before, Browser at 11.6 precedes Editor
    // at 12.4 by name.
    const Case cases[] = {
        {"first shown: highest figure first, figures that read alike by name",
         {},
         {{"Mail", 0.34}, {"Editor", 12.4}, {"Chat", 0.31}, {"Browser", 11.6}},
         {"Browser", "Editor", "Chat", "Mail"}},
        {"near-equal draws that swapped keep their places",
         five,
         {{"A", 1.2}, {"B", 1.25}, {"C", 1.3}, {"D", 1.35}, {"E", 1.4}},
         five},
        {"a draw that doubled passes them all", five,
         {{"A", 1.35}, {"B", 1.25}, {"C", 1.3}, {"D", 1.2}, {"E", 2.6}}, {"E", "A", "B", "C", "D"}},
        {"a draw that halved falls below them all", five,
         {{"A", 0.6}, {"B", 1.25}, {"C", 1.3}, {"D", 1.2}, {"E", 1.4}}, {"B", "C", "D", "E", "A"}},
        {"a row goes above the highest row it passes, not only the one just above it",
         {"A", "B", "C"},
         {{"A", 1.0}, {"B", 1.2}, {"C", 1.44}},
         {"C", "A", "B"}},
        {"new apps come last unless they pass a row; apps gone are left out",
         {"Gone", "A", "B"},
         {{"B", 1.0}, {"New", 1.1}, {"A", 1.0}, {"Big", 5}},
         {"Big", "A", "B", "New"}},
    };
    for (const Case& c : cases) {
        std::vector<AppUsage> apps;
        for (const auto& [name, watts] : c.apps) {
            AppUsage& app = apps.emplace_back();
            app.id = idOf(name);
            app.name = name;
            app.watts = watts;
        }
        std::vector<std::string> before;
        // The last order goes in as ids, while the result is read back as names.
        std::ranges::transform(c.before, std::back_inserter(before), idOf);
        std::vector<std::string> shown;
        std::ranges::transform(SteadyOrder::arranged(apps, before), std::back_inserter(shown), &AppUsage::name);
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

} // namespace
} // namespace quorvello
