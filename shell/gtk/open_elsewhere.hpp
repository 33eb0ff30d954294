#pragma once
// Addresses the window cannot show (mailto:, tel:, an application's own
// scheme) go to the desktop's application for their scheme, but only after
// the student said yes to a question naming the application and the address.

#include <gtk/gtk.h>

#include <string>

namespace shell::gtk {

// Asks over `over`'s window. Without an application for the scheme, or while
// that window's question is still open, nothing happens.
void offer_to_open_elsewhere(GtkWidget* over, const std::string& address);

}   // namespace shell::gtk
