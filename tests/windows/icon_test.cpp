// The default window icon as the program loads it from its own executable.
// Built three times: linked with the program's resource script (the icon is
// there), with none (absent), and with a monochrome icon group (absent).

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
    const int axis = GetSystemMetrics(SM_CXICON);
    EXPECT_EQ(icon.front().width, axis > 0 ? axis : 32);
    EXPECT_EQ(icon.front().height, GetSystemMetrics(SM_CYICON) > 0 ? GetSystemMetrics(SM_CYICON) : 32);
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
