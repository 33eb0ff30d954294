// The owner of a GError out-parameter (shell/gtk/glib_ptr.hpp).

#include "glib_ptr.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

using shell::gtk::GErrorOwner;

gboolean succeeds(GError**) {
    return TRUE;
}

gboolean fails(GError** error) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the second call failed");
    return FALSE;
}

TEST(GErrorOwner, KeepsTheErrorOfTheCallThatFailedAmongSeveralInOneExpression) {
    // As the icon loader writes and closes in one condition.
    GErrorOwner error;
    ASSERT_TRUE(!succeeds(error.out()) || !fails(error.out()));
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->message, "the second call failed");

    // The next call is given an empty place, as GLib requires, and a success
    // leaves no error of the last one behind.
    EXPECT_TRUE(succeeds(error.out()));
    EXPECT_FALSE(error);
}

}   // namespace
