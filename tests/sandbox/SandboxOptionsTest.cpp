#include "world/SandboxOptions.h"

#include <gtest/gtest.h>

namespace {

std::optional<SandboxOptions> parse(std::vector<std::string> args, std::string& error)
{
    args.insert(args.begin(), "xuediao-sandbox");
    return SandboxOptions::parse(args, error);
}

TEST(SandboxOptionsTest, BadCommandLinesAreRefusedWithTheReason)
{
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--deals", "0"}, "--deals needs a positive whole number, not 0"},
        {{"--deals", "3x"}, "--deals needs a positive whole number, not 3x"},
        {{"--timeout", "-5"}, "--timeout needs a positive whole number, not -5"},
        {{"--root"}, "--root needs a value"},
        {{"--fast"}, "unknown option --fast"},
        {{"--conversion", "fastest"}, "--conversion takes documented or current, not fastest"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(SandboxOptionsTest, GoodCommandLinesAreRead)
{
    std::string error;
    const auto options =
        parse({"--headless", "--deals", "2", "--timeout", "999999999", "--root", "/tmp/w"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->deals, 2u);
    EXPECT_EQ(options->timeoutSeconds, SandboxOptions::kMaxTimeoutSeconds);
    EXPECT_EQ(options->root, std::filesystem::path("/tmp/w"));
    EXPECT_FALSE(options->help);
    EXPECT_FALSE(options->currentConversion);
    const auto current = parse({"--conversion", "current"}, error);
    ASSERT_TRUE(current) << error;
    EXPECT_TRUE(current->currentConversion);

    const auto help = parse({"--help"}, error);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
}

} // namespace
