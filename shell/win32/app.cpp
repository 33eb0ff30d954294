// Builder, App and the message loop of the Win32 backend; what every
// backend's running application does alike is in running_shell_core.hpp.

#include "dpi.hpp"
#include "engine_view.hpp"
#include "failure.hpp"
#include "icon.hpp"
#include "known_folders.hpp"
#include "local_origin.hpp"
#include "common/local_pages.hpp"
#include "running_shell.hpp"
#include "text.hpp"

#include <utility>

namespace shell {
namespace {

// Posted to the thread before the loop starts, so that the set-up step runs
// as the loop's first piece of work.
constexpr UINT loop_ready_message = WM_APP + 1;

Result<std::wstring> register_window_class(const Identity& identity, HICON icon) {
    // Named after the identifier, so that tools and tests find the program's
    // windows by their class.
    std::wstring name = win32::to_utf16(identity.identifier.empty() ? "shell.window" : identity.identifier);
    WNDCLASSEXW window_class{
        .cbSize = sizeof(WNDCLASSEXW),
        .style = CS_HREDRAW | CS_VREDRAW,
        .lpfnWndProc = &win32::TopLevelWindow::procedure,
        .hInstance = GetModuleHandleW(nullptr),
        .hIcon = icon,
        .hCursor = LoadCursorW(nullptr, IDC_ARROW),
        .hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
        .lpszClassName = name.c_str(),
    };
    if (RegisterClassExW(&window_class) == 0)
        return win32::last_failure("the window class could not be registered");
    return name;
}

}   // namespace

Result<App> Builder::build(Context context) && {
    // Before any window exists: awareness is fixed by the first window.
    win32::become_dpi_aware();

    // The default window icon is the class's icon, so every window gets it.
    // An image Windows refuses only leaves the windows without one.
    win32::UniqueIcon icon;
    if (!context.default_window_icon.empty())
        icon = win32::make_icon(context.default_window_icon.front());
    context.default_window_icon.clear();

    auto window_class = register_window_class(context.identity, icon.get());
    if (!window_class)
        return std::move(window_class).error();
    return App(std::make_unique<RunningShell>(std::move(context), std::move(setup_), std::move(window_class).value(),
                                              std::move(icon), win32::environment_factory()));
}

App::App(std::unique_ptr<RunningShell> shell) : shell_(std::move(shell)) {}
App::App(App&&) noexcept = default;
App::~App() = default;

void App::run(RunNoticeCallback on_notice) && {
    shell_->run(std::move(on_notice));
}

RunningShell::RunningShell(Context context, SetupStep setup, std::wstring window_class, win32::UniqueIcon icon,
                           win32::EnvironmentFactory engine)
    : RunningShellCore(std::move(context), std::move(setup)), window_class_(std::move(window_class)),
      icon_(std::move(icon)), engine_(std::move(engine)) {}

Result<std::filesystem::path> RunningShell::downloads_dir() {
    if (auto folder = win32::downloads_folder())
        return *std::move(folder);
    return Error{"the Downloads folder could not be looked up"};
}

Result<RunningShell::KeptWindow> RunningShell::open_window(WindowDescription description,
                                                           std::function<void()> on_closed) {
    // The engine's objects need a single-threaded apartment on this thread
    // before the first of them is made.
    if (!apartment_) {
        auto entered = win32::ComApartment::enter();
        if (!entered)
            return std::move(entered).error();
        apartment_.emplace(std::move(entered).value());
    }
    // The engine's profile (cookies, storage) lives here across runs.
    auto data_folder = win32::engine_data_folder(context().identity.identifier);
    if (!data_folder)
        return std::move(data_folder).error();
    const bool stand_in = opens_behind_stand_in(context().pages, local_origin, description.first_address.href());
    auto window = win32::TopLevelWindow::create(window_class_, std::move(description), stand_in, std::move(on_closed));
    if (!window)
        return std::move(window).error();

    // The web view, in the window now shown. On failure the window goes
    // again (without telling anyone), and the build fails.
    win32::TopLevelWindow& shown = *window.value();
    auto view = win32::EngineView::create(shown, context().pages, data_folder.value(), engine_,
                                          context().identity.product_name);
    if (shown.handle() == nullptr) {
        // Closed by the user while the engine started: that is the window's
        // ordinary end, and the loop is already told to quit.
        return KeptWindow{};
    }
    if (!view)
        return std::move(view).error();
    shown.set_content(std::move(view).value());
    return KeptWindow(std::move(window).value());
}

void RunningShell::run_loop() {
    PostThreadMessageW(GetCurrentThreadId(), loop_ready_message, 0, 0);
    MSG message{};
    // GetMessageW answers 0 for WM_QUIT and -1 when it fails; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == loop_ready_message) {
            loop_ready();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void RunningShell::quit_loop() noexcept {
    PostQuitMessage(0);
}

}   // namespace shell
