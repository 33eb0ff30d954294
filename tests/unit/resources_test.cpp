// Every embedded file the program names is really in the executable.

#include "packaged_context.hpp"
#include "resource_paths.hpp"

#include <shell/platform.hpp>

#include <gtest/gtest.h>

namespace {

TEST(Resources, EveryWindowIconResolvesToASquareImage) {
    for (std::string_view path : sorvel::resource_paths::window_icons) {
        auto icon = shell::load_embedded_icon(std::string(path));
        ASSERT_TRUE(icon.ok()) << path << ": " << icon.error().description;
        EXPECT_GT(icon.value().width, 0) << path;
        EXPECT_EQ(icon.value().width, icon.value().height) << path;
        EXPECT_EQ(icon.value().rgba.size(), static_cast<std::size_t>(icon.value().width * icon.value().height * 4));
    }
}

TEST(Resources, AMissingIconIsAnErrorNotACrash) {
    EXPECT_FALSE(shell::load_embedded_icon("/com/tavrinai/sorvel/icons/missing.png").ok());
}

TEST(PackagedContext, CarriesTheIdentityAndGrantsNothing) {
    shell::Context context = sorvel::packaged_context();
    EXPECT_EQ(context.identity.product_name, "Sorvel");
    EXPECT_EQ(context.identity.version, "1.0.2");
    EXPECT_EQ(context.identity.identifier, "com.tavrinai.sorvel");
    EXPECT_EQ(context.identity.package_name, "sorvel-desktop");
    EXPECT_EQ(context.identity.authors, "");
    EXPECT_EQ(context.identity.description, "");
    EXPECT_EQ(context.default_window_icon.size(), sorvel::resource_paths::window_icons.size());
    EXPECT_EQ(context.permissions, shell::Permissions{});
}

} // namespace
