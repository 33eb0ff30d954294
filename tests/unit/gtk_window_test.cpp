// What the GTK backend does once per process, checked with two windows: the
// toolkit's one event handler must still end each window on its own close
// request, and each window has its own question before another application
// opens an address. The windows live on a private Xvfb that the test starts.

#include "window_features.hpp"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

// The toolkit keeps its display, fontconfig's caches and its type system for
// the whole process and frees none of it at exit, which a sanitizer build's
// leak checker reports as lost; its address checks stay on.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;

// An X server of the test's own, gone with the test process, and a desktop
// where one application opens sorvel-test: addresses.
class PrivateDesktop : public ::testing::Environment {
  public:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("sorvel-gtk-window-test-" + std::to_string(::getpid()));
        fs::create_directories(home_ / "data" / "applications");
        fs::create_directories(home_ / "config");
        std::ofstream(home_ / "data" / "applications" / "sorvel-test-handler.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=true %u\n"
               "MimeType=x-scheme-handler/sorvel-test;\n";
        std::ofstream(home_ / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/sorvel-test=sorvel-test-handler.desktop\n";
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);

        const std::string display = start_x_server();
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", display.c_str(), 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "cannot open display " << display;
    }

    void TearDown() override { fs::remove_all(home_); }

  private:
    // ":<number>", as Xvfb writes it once it takes connections; empty when
    // it does not start.
    static std::string start_x_server() {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0)
            return {};
        const pid_t parent = ::getpid();
        const pid_t server = ::fork();
        if (server == 0) {
            ::close(pipe_ends[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);   // ends with the test, however it ends
            if (::getppid() != parent)
                ::_exit(1);
            // Its notes on the display numbers it tried are of no interest.
            if (const int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0)
                ::dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(pipe_ends[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_ends[1]);
        std::string number;
        char digit = 0;
        while (server > 0 && ::read(pipe_ends[0], &digit, 1) == 1 && digit != '\n')
            number += digit;
        ::close(pipe_ends[0]);
        return number.empty() ? std::string() : ":" + number;
    }

    fs::path home_;
};

const ::testing::Environment* const desktop = ::testing::AddGlobalTestEnvironment(new PrivateDesktop);

void run_pending_events() {
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// A window that notes when it is gone.
struct Window {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* inside = gtk_label_new("page");
    bool gone = false;

    Window() {
        gtk_container_add(GTK_CONTAINER(widget), inside);
        g_signal_connect(widget, "destroy",
                         G_CALLBACK(+[](GtkWidget*, gpointer flag) noexcept { *static_cast<bool*>(flag) = true; }),
                         &gone);
        gtk_widget_show_all(widget);
        run_pending_events();
    }
    ~Window() {
        if (!gone)
            gtk_widget_destroy(widget);
        run_pending_events();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // What the window manager sends when the student closes the window.
    void request_close() const {
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->any.send_event = TRUE;
        gdk_event_put(event);
        gdk_event_free(event);
        run_pending_events();
    }

    // The questions shown over this window.
    std::vector<GtkWidget*> questions() const {
        std::vector<GtkWidget*> found;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item != nullptr; item = item->next) {
            auto* candidate = static_cast<GtkWidget*>(item->data);
            if (GTK_IS_MESSAGE_DIALOG(candidate) && gtk_widget_get_visible(candidate) &&
                gtk_window_get_transient_for(GTK_WINDOW(candidate)) == GTK_WINDOW(widget))
                found.push_back(candidate);
        }
        g_list_free(toplevels);
        return found;
    }
};

TEST(CloseRequest, EndsEachWindowWhileADialogHoldsTheInput) {
    Window first;
    Window second;
    shell::gtk::end_on_close_request(first.widget);
    shell::gtk::end_on_close_request(second.widget);

    // A modal dialog over the first window holds the toolkit's input for
    // every window of the program, which would drop their close requests.
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(first.widget), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "modal");
    gtk_widget_show(dialog);
    run_pending_events();

    first.request_close();
    EXPECT_TRUE(first.gone) << "the first window's close request was dropped";
    EXPECT_FALSE(second.gone);
    if (!first.gone)
        gtk_widget_destroy(dialog);

    second.request_close();
    EXPECT_TRUE(second.gone) << "the second window's close request was dropped";
}

TEST(OpenElsewhere, EachWindowAsksOneQuestionAtATime) {
    Window first;
    Window second;

    shell::gtk::offer_to_open_elsewhere(first.inside, "sorvel-test:one");
    ASSERT_EQ(first.questions().size(), 1u) << "no application found for sorvel-test:";
    // A page that follows many such links gets one question.
    shell::gtk::offer_to_open_elsewhere(first.inside, "sorvel-test:two");
    EXPECT_EQ(first.questions().size(), 1u);
    // Another window's question is its own.
    shell::gtk::offer_to_open_elsewhere(second.inside, "sorvel-test:three");
    EXPECT_EQ(second.questions().size(), 1u);

    // Once answered, the window may ask again.
    gtk_dialog_response(GTK_DIALOG(first.questions().front()), GTK_RESPONSE_CANCEL);
    run_pending_events();
    EXPECT_EQ(first.questions().size(), 0u);
    shell::gtk::offer_to_open_elsewhere(first.inside, "sorvel-test:four");
    EXPECT_EQ(first.questions().size(), 1u);
}

TEST(OpenElsewhere, AQuestionGoneWithItsWindowHoldsBackNoOther) {
    auto first = std::make_unique<Window>();
    Window second;
    shell::gtk::offer_to_open_elsewhere(first->inside, "sorvel-test:one");
    ASSERT_EQ(first->questions().size(), 1u);
    first.reset();   // its question goes with it, unanswered

    shell::gtk::offer_to_open_elsewhere(second.inside, "sorvel-test:two");
    EXPECT_EQ(second.questions().size(), 1u);
}

}   // namespace
