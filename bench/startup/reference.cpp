// The least a WebKitGTK 4.1 program can do to show the portal: one GTK window
// of 1280 x 800 holding one web view with the engine's default settings and
// default context. The start-up benchmark holds sorvel_desktop_fixture up
// against this, so nothing here may do more than the engine needs.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* web_view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), web_view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), REFERENCE_ADDRESS);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
