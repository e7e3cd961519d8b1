/*
 * Clicks the second 转链方式 button on a bound page, then checks that the snapshot changes both flags,
 * that the login choice stays put, and that another settings store reading the same folder loads
 * the same pair.
 */
#include "GuiTestSupport.h"
#include "affiliate/AffiliateWorld.h"
#include "app/AlliancePage.h"
#include "app/SettingsBinder.h"

#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// 转链方式 on the 联盟 page: its own pair of choices, kept in the settings files.
TEST(ConversionChoiceTest, TheChoiceIsKeptInTheSettingsApartFromTheLoginMode)
{
    ensureApplication();
    AffiliateWorld world;
    AlliancePage page;
    SettingsBinder binder(world.settings);
    binder.bind(page);
    auto* documented = control<QRadioButton>(page, "单选框_转链方式_文档");
    auto* current = control<QRadioButton>(page, "单选框_转链方式_当前");
    auto* single = control<QRadioButton>(page, "单选框_单台电脑登录");
    // A fatal check, because the lines below dereference all three pointers.
    ASSERT_TRUE(documented && current && single);
    EXPECT_TRUE(documented->isChecked()); // the documented methods until the user chooses
    EXPECT_FALSE(current->isChecked());
    EXPECT_TRUE(single->isChecked());

    current->click();
    EXPECT_TRUE(world.settings.snapshot()->单选框_转链方式_当前);
    EXPECT_FALSE(world.settings.snapshot()->单选框_转链方式_文档);
    EXPECT_TRUE(single->isChecked()) << "the login mode is a choice of its own";
    // The store built next shares the config folder but not this one's snapshot, so the click has
    // to be saved before load() can bring it back.
    world.settings.save();

    SimTimer pool{world.platform.runtime.time()};
    SimTimer sync{world.platform.runtime.time()};
    SimTimer cloud{world.platform.runtime.time()};
    SettingsStore reloaded(world.paths.config(), world.secrets, world.log, SettingsTimers{pool, sync, cloud});
    reloaded.load();
    EXPECT_TRUE(reloaded.snapshot()->单选框_转链方式_当前);
    EXPECT_FALSE(reloaded.snapshot()->单选框_转链方式_文档);
}

} // namespace
