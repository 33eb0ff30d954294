#include <gtest/gtest.h>
#include "url/url.hpp"
TEST(UrlUnit, Placeholder) { EXPECT_TRUE(url::parse("https://a/").has_value()); }
