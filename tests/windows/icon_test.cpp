// The default window icon as the program loads it from its own executable.
// Built three times: linked with the program's resource script (the icon is
// there), with none (absent), and with a monochrome icon group (absent).

#include "dpi.hpp"
#include "icon.hpp"

#include <shell/platform.hpp>

#include <gtest/gtest.h>

#include <string_view>

namespace {

constexpr std::string_view expected = SORVEL_EXPECTED_ICON;

TEST(DefaultWindowIcon, IsTheIconGroupAtTheStandardSizeOrAbsent) {
    const std::vector<shell::Icon> icon = shell::load_default_window_icon({});
    if (expected != "present") {
        EXPECT_TRUE(icon.empty());
        // Absent because it is monochrome, not because it failed to load.
        const bool linked = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, 0, 0,
                                       LR_DEFAULTCOLOR | LR_DEFAULTSIZE | LR_SHARED) != nullptr;
        EXPECT_EQ(linked, expected == "monochrome");
        return;
    }
    ASSERT_EQ(icon.size(), 1u);
    // The big icon's size at the system's DPI, which windows start at.
    const int axis = shell::win32::window_icon_sizes(shell::win32::system_dpi()).big_side;
    EXPECT_EQ(icon.front().width, axis);
    EXPECT_EQ(icon.front().height, axis);
    ASSERT_EQ(icon.front().rgba.size(), static_cast<std::size_t>(icon.front().width * icon.front().height * 4));
    std::size_t opaque = 0, clear = 0;
    for (std::size_t i = 3; i < icon.front().rgba.size(); i += 4) {
        opaque += icon.front().rgba[i] == 255;
        clear += icon.front().rgba[i] == 0;
    }
    // The drawing fills most of the square and leaves rounded corners clear.
    EXPECT_GT(opaque, icon.front().rgba.size() / 4 / 2);
    EXPECT_GT(clear, 0u);
}

TEST(WindowIcons, AreTheIconGroupAtTheSizesOfTheWindowsDpi) {
    // (DPI, big icon, small icon): the sizes Windows draws them at, at 100 %
    // and at 150 %.
    const struct {
        UINT dpi;
        int big_side;
        int small_side;
    } cases[] = {{96, 32, 16}, {144, 48, 24}};
    for (const auto& c : cases) {
        const shell::win32::WindowIconSizes sizes = shell::win32::window_icon_sizes(c.dpi);
        EXPECT_EQ(sizes.big_side, c.big_side) << c.dpi;
        EXPECT_EQ(sizes.small_side, c.small_side) << c.dpi;
        for (int size : {c.big_side, c.small_side}) {
            const auto image = shell::win32::load_icon_group(shell::win32::application_icon_group, size);
            EXPECT_EQ(image.has_value(), expected == "present") << size;
            if (image) {
                EXPECT_EQ(image->width, size);
                EXPECT_EQ(image->height, size);
            }
        }
    }
}

TEST(DefaultWindowIcon, SurvivesTheWayIntoAnIconHandleAndBack) {
    shell::Icon image{.width = 3, .height = 2};
    for (std::uint8_t alpha : {255, 128, 1, 255, 255, 64})
        image.rgba.insert(image.rgba.end(), {200, 100, 50, alpha});
    shell::win32::UniqueIcon handle = shell::win32::make_icon(image);
    ASSERT_TRUE(handle);
    const auto back = shell::win32::icon_image(handle.get());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->rgba, image.rgba);
    EXPECT_FALSE(shell::win32::make_icon(shell::Icon{.width = 2, .height = 2, .rgba = {1, 2, 3}}));
}

}   // namespace
