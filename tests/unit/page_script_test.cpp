// The page script as embedded: plain ASCII (the web view gets it as it is),
// with the toast's look written exactly once.

#include "page_script.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(PageScript, IsAsciiWithTheToastStyleVerbatim) {
    const std::string_view script = sorvel::PageScript;
    EXPECT_TRUE(std::all_of(script.begin(), script.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(script.find("box.style.cssText = 'position:fixed;z-index:2147483647;left:50%;bottom:28px;"
                          "transform:translateX(-50%);max-width:90vw;padding:12px 20px;border-radius:14px;"
                          "background:#14215C;color:#fff;font:600 15px Tajawal,Tahoma,sans-serif;"
                          "box-shadow:0 10px 30px rgba(0,0,0,.35);direction:rtl;text-align:center';"),
              std::string_view::npos);
}

}   // namespace
