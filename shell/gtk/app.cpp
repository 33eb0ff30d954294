// Builder, App and the run loop of the GTK backend; what every backend's
// running application does alike is in running_shell_core.hpp.

#include "running_shell.hpp"
#include "web_context.hpp"
#include "window_features.hpp"

#include <gtk/gtk.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

namespace shell {
namespace {

// The pixbuf takes the pixels over instead of copying them: the icons are
// needed nowhere else, and start-up should not hold them twice.
gtk::GObjectPtr<GdkPixbuf> pixbuf_from_icon(Icon&& icon) {
    auto* pixels = new std::vector<std::uint8_t>(std::move(icon.rgba));
    gtk::GBytesPtr bytes(g_bytes_new_with_free_func(
        pixels->data(), pixels->size(), [](gpointer owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); },
        pixels));
    return gtk::adopt(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
}

void set_default_window_icon(std::vector<Icon> images) {
    std::list<gtk::GObjectPtr<GdkPixbuf>> owners;
    GList* list = nullptr;
    for (Icon& image : images) {
        owners.push_back(pixbuf_from_icon(std::move(image)));
        list = g_list_append(list, owners.back().get());
    }
    gtk_window_set_default_icon_list(list);   // takes its own references
    g_list_free(list);
}

}   // namespace

Result<App> Builder::build(Context context) && {
    // Named after the identifier so that the window's WM_CLASS matches the
    // desktop entry and task bars group it under the program's icon.
    g_set_prgname(context.identity.identifier.c_str());
    g_set_application_name(context.identity.product_name.c_str());

    gtk::choose_compositing_mode();
    gtk::speak_arabic();

    // The command line is the user's, not the toolkit's: GTK never sees it,
    // so no --display or --help changes what the program does.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = gdk_get_display_arg_name();
        return Error{display ? std::string("cannot open display ") + display
                             : std::string("cannot open display: no display is set")};
    }
    // GTK's start-up sets the class from the program name, capitalised.
    gdk_set_program_class(context.identity.identifier.c_str());
    gtk::lay_out_toolkit_right_to_left();

    set_default_window_icon(std::exchange(context.default_window_icon, {}));
    // Only the local origin serves the pages; the shell keeps no copy of them.
    auto web_context =
        gtk::create_web_context(context.identity, std::exchange(context.pages, {}), context.compiled_navigation_rules);
    return App(std::make_unique<RunningShell>(std::move(context), std::move(setup_), std::move(web_context)));
}

App::App(std::unique_ptr<RunningShell> shell) : shell_(std::move(shell)) {}
App::App(App&&) noexcept = default;
App::~App() = default;

void App::run(RunNoticeCallback on_notice) && {
    shell_->run(std::move(on_notice));
}

RunningShell::RunningShell(Context context, SetupStep setup, gtk::GObjectPtr<WebKitWebContext> web_context)
    : RunningShellCore(std::move(context), std::move(setup)), web_context_(std::move(web_context)) {}

Result<RunningShell::KeptWindow> RunningShell::open_window(WindowDescription description,
                                                           std::function<void()> on_closed) {
    gtk::create_window(web_context_.get(), std::move(description), std::move(on_closed));
    return KeptWindow{};   // the toolkit holds its windows until they are destroyed
}

void RunningShell::run_loop() {
    g_idle_add_full(G_PRIORITY_DEFAULT, &RunningShell::on_loop_ready, this, nullptr);
    gtk_main();
}

gboolean RunningShell::on_loop_ready(gpointer self) noexcept {
    static_cast<RunningShell*>(self)->loop_ready();
    return G_SOURCE_REMOVE;
}

void RunningShell::quit_loop() noexcept {
    gtk_main_quit();
}

Result<std::filesystem::path> RunningShell::downloads_dir() {
    if (auto folder = gtk::xdg_downloads_folder())
        return *std::move(folder);
    return Error{"the Downloads folder is not configured"};
}

}   // namespace shell
