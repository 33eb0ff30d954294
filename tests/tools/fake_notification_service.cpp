// The desktop's notification service as a test sees it: owns
// org.freedesktop.Notifications on the session bus, writes every notification
// it is given to standard output as one JSON line, and clicks one when a line
// "click <id>" arrives on standard input (the default action, as a desktop
// does for a click on the notice's body). It prints "ready" once it owns the
// name, and ends when its input closes.

#include <gio/gio.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Serves the notification interface from a GLib main loop, which carries both the D-Bus calls and
// the commands on standard input. Calls of Notify and CloseNotification become JSON lines, while a
// click command travels the other way and leaves as an ActionInvoked signal. Both directions share
// the one bus connection, and ids link them: the id printed for a notification is the one a click
// names. This XML is parsed at start and gives the signatures that the handler's GVariant formats
// must match.
constexpr const char* interface_xml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

GDBusConnection* bus = nullptr;
// Raised before use, so the first notification gets 1 and 0 stays free to mean "replaces nothing".
guint last_id = 0;

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        // The cast matters where char is signed: bytes of a UTF-8 sequence would be negative there
        // and count as control characters.
        if (static_cast<unsigned char>(*c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", *c);
            out += escaped;
            continue;
        }
        out += *c;
    }
    return out + "\"";
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const std::string name = method;
    if (name == "GetCapabilities") {
        const gchar* capabilities[] = {"actions", "body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else if (name == "CloseNotification") {
        guint id = 0;
        g_variant_get(parameters, "(u)", &id);
        std::printf("{\"closed\": %u}\n", id);
        // Output to a pipe is buffered in blocks, so without a flush the reading test would wait
        // for this line.
        std::fflush(stdout);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "Notify") {
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint replaces = 0;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        gint timeout = 0;
        // The & strings are borrowed from the parameters and must not be freed, while the two @
        // values are new references, released below.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                      &timeout);
        // A replacing notification keeps the id it names and uses up no new one: after 1 and 2,
        // replacing 1 returns 1, and the next new one is 3.
        const guint id = replaces != 0 ? replaces : ++last_id;
        std::string line = "{\"id\": " + std::to_string(id) + ", \"app\": " + json_string(app) +
                           ", \"summary\": " + json_string(summary) + ", \"body\": " + json_string(body) +
                           ", \"actions\": [";
        gsize count = 0;
        // Only the array is allocated here; its strings still belong to the actions value, which
        // therefore has to outlive the loop.
        const gchar** names = g_variant_get_strv(actions, &count);
        for (gsize i = 0; i < count; ++i)
            line += (i ? ", " : "") + json_string(names[i]);
        g_free(names);
        line += "]}";
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        g_variant_unref(actions);
        g_variant_unref(hints);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer loop) {
    gchar* line = nullptr;
    // End of input comes back as a status other than normal, and this is what ends the program.
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }
    guint id = 0;
    if (std::sscanf(line, "click %u", &id) == 1) {
        // With no destination the signal is broadcast, so each client subscribed to it gets the
        // click and has to compare the id with its own.
        g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                      "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
        // Sent out before the line is printed, so a test that reads "clicked" knows the signal has
        // left this process.
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        std::printf("{\"clicked\": %u}\n", id);
        std::fflush(stdout);
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

}   // namespace

int main() {
    GError* error = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return EXIT_FAILURE;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that calls after "ready"
    // finds the interface in place.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, nullptr,
                                      nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Both callbacks run from the main loop below. The second one covers a name that was refused
    // as well as one lost later, and ends the program with a failure.
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const gchar*, gpointer) {
            std::fprintf(stderr, "could not own the name\n");
            std::exit(EXIT_FAILURE);
        },
        nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    // The hang-up condition wakes the handler when the other end closes without sending more, so
    // that it can see the end of input.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, loop);
    g_main_loop_run(loop);
    return EXIT_SUCCESS;
}
