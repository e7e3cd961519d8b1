#include "engine/WindowSearch.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowSearchTest, AGroupIsFoundByPartOfTheTitleTopmostFirstAndExactTitleOnlyWhenAsked)
{
    SimPlatform sim;
    const WindowId one = sim.desktop.openQqChat("群1");
    const WindowId eleven = sim.desktop.openQqChat("群11"); // opened last: on top
    const WindowId latin = sim.desktop.openQqChat("Deals Group");
    sim.desktop.addWindow("Notepad", "群2", 400, 300);

    EXPECT_EQ(WindowSearch::findGroupWindow(sim.desktop, "群1", SimDesktop::kQqClass), eleven);
    EXPECT_EQ(WindowSearch::findByTitle(sim.desktop, "群1", SimDesktop::kQqClass), one);
    EXPECT_EQ(WindowSearch::findGroupWindow(sim.desktop, "deals group", SimDesktop::kQqClass), latin);
    EXPECT_EQ(WindowSearch::findGroupWindow(sim.desktop, "群2", SimDesktop::kQqClass), 0u);
    EXPECT_EQ(WindowSearch::findByTitle(sim.desktop, "deals group", SimDesktop::kQqClass), 0u);
}

TEST(WindowSearchTest, AClassThatOnlyContainsTheNameNeedsTheTitleInItsOwnCase)
{
    SimPlatform sim;
    const WindowId wrapped = sim.desktop.addWindow("Wrapped.TXGuiFoundation", "Deals 群", 600, 500);

    EXPECT_EQ(WindowSearch::findGroupWindow(sim.desktop, "Deals", "txguifoundation"), wrapped);
    EXPECT_EQ(WindowSearch::findGroupWindow(sim.desktop, "deals", "TXGuiFoundation"), 0u);
}

} // namespace
