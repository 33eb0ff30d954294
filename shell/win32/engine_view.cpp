#include "engine_view.hpp"

#include "crash_recovery.hpp"
#include "engine_callback.hpp"
#include "engine_event.hpp"
#include "engine_failure.hpp"
#include "engine_making.hpp"
#include "engine_prompts.hpp"
#include "engine_settings.hpp"
#include "full_screen.hpp"
#include "local_origin.hpp"
#include "sign_in_prompt.hpp"
#include "stand_in.hpp"
#include "text.hpp"

#include "common/address_road.hpp"

#include <chrono>
#include <functional>
#include <utility>

namespace shell::win32 {
// Everything a web view carries besides its settings and scripts, each part
// holding its own handlers, which go with it, the last made first: the
// capabilities besides the navigation and the downloads.
struct EngineView::Components {
    std::unique_ptr<LocalOrigin> local_origin;
    std::unique_ptr<CrashRecovery> recovery;
    std::unique_ptr<FullScreen> full_screen;
    std::unique_ptr<CertificateErrors> certificate_errors;
    std::unique_ptr<PermissionRequests> permission_requests;
    std::unique_ptr<SignInPrompt> sign_in;
};

namespace {

// Keeps the component `made`, or answers why it could not be made.
template <class Component> Status keep(Result<std::unique_ptr<Component>> made, std::unique_ptr<Component>& into) {
    if (!made)
        return std::move(made).error();
    into = std::move(made).value();
    return {};
}

}   // namespace

EngineView::EngineView(TopLevelWindow& window, PageTable pages, std::filesystem::path data_folder,
                       EnvironmentFactory factory, std::string product_name)
    : window_(window), description_(window.description()),
      pages_(std::move(pages)), recipe_{window, std::move(factory), std::move(data_folder),
                                        window.description().document_start_scripts, timers_},
      document_(keeps_address_of(window.description().allowed_hosts), window.description().first_address.href()),
      unreachable_([this](std::string_view script) {
          // The engine would run it in the document of the navigation under
          // way (ICoreWebView2::ExecuteScript), the page the student opens.
          if (!document_.load_under_way().empty())
              return false;
          // A retry that cannot run leaves the page, with its own retry button.
          (void)evaluate_script(script);
          return true;
      }),
      product_name_(std::move(product_name)) {}

Result<std::unique_ptr<EngineView>> EngineView::create(TopLevelWindow& window, PageTable pages,
                                                       const std::filesystem::path& data_folder,
                                                       EnvironmentFactory factory, std::string product_name) {
    std::unique_ptr<EngineView> view(
        new EngineView(window, std::move(pages), data_folder, std::move(factory), std::move(product_name)));
    view->start_making(to_utf16(view->document_.last_loaded_address()));
    const std::shared_ptr<EngineMaking> making = view->making_;
    if (!making)
        return engine_failure("the web view could not be made", E_OUTOFMEMORY);
    // A build that gives up leaves the view, whose destructor closes what
    // the engine made so far and what it still hands over.
    if (std::optional<Error> stopped = wait_for(window, *making))
        return *std::move(stopped);
    if (making->error || FAILED(making->code))
        return report_failed_start(window, *making);
    view->take_focus();
    return view;
}

void EngineView::start_making(std::wstring address, bool again) noexcept {
    if (making_)
        making_->abandon();   // an earlier making that has not ended: what it still makes is closed
    making_ = EngineMaking::start(*this, recipe_, std::move(address), again);
}

void EngineView::making_failed(const EngineMaking& making) noexcept {
    // No web view will show anything: nor may the stand-in say it connects.
    end_stand_in();
    // Nobody waits for a making after the browser process ended.
    if (making.again)
        end_after_failed_remake(making, window_, timers_, product_name_);
}

void EngineView::environment_made(ICoreWebView2Environment* environment) {
    environment_ = environment;
    restart_ = std::make_unique<BrowserRestart>(
        environment, timers_, [this] { window_.post_to_content(); }, [this] { make_again(); });
}

void EngineView::release_environment() noexcept {
    restart_.reset();
    environment_.Reset();
}

Result<ICoreWebView2*> EngineView::controller_made(ComPtr<ICoreWebView2Controller> controller) {
    controller_ = std::move(controller);
    if (Status attached = attach(); !attached)
        return std::move(attached).error();
    return web_view_.Get();
}

void EngineView::end_stand_in() noexcept {
    win32::end_stand_in(window_, controller_.Get());
}

void EngineView::make_again() noexcept {
    detach();
    // A new environment too: the one whose browser process ended may belong
    // to a runtime version an update has since removed.
    release_environment();
    // Nobody waits for this making: it is tried as often as at start, and a
    // failure then tells the student and ends the program.
    start_making(to_utf16(document_.last_loaded_address()), true);
}

Status EngineView::attach() {
    // A minimised window has no client area to give; its size comes with
    // the restore.
    if (!minimised_) {
        RECT client{};
        GetClientRect(window_.handle(), &client);
        controller_->put_Bounds(client);
    }
    controller_->put_IsVisible(minimised_ ? FALSE : TRUE);
    if (HRESULT got = controller_->get_CoreWebView2(&web_view_); FAILED(got) || !web_view_)
        return engine_failure("the web view could not be reached", FAILED(got) ? got : E_POINTER);
    if (Status applied = apply_engine_settings(web_view_.Get()); !applied)
        return applied;
    components_ = std::make_unique<Components>();
    Components& parts = *components_;
    if (auto navigation =
            Navigation::make(web_view_.Get(), environment_.Get(),
                             {window_, pages_, document_, unreachable_, *this, [this] { end_stand_in(); }}))
        navigation_ = std::move(navigation).value();
    else
        return std::move(navigation).error();
    ICoreWebView2* view = web_view_.Get();
    const KeepsAddress& keeps = document_.keeps();
    // In this order, each only once the one before it was made.
    const std::function<Status()> components[] = {
        [&] { return keep(LocalOrigin::make(view, environment_.Get(), pages_), parts.local_origin); },
        [&] {
            return keep(CrashRecovery::make(view, window_, crash_recovery_,
                                            [this] {
                                                if (restart_)
                                                    restart_->browser_process_ended();
                                            }),
                        parts.recovery);
        },
        [&] { return keep(FullScreen::make(view, window_), parts.full_screen); },
        [&] { return keep(CertificateErrors::make(view), parts.certificate_errors); },
        [&] {
            return keep(PermissionRequests::make(view, permission_prompts_, keeps, [this] { return window_.handle(); }),
                        parts.permission_requests);
        },
        [&] {
            return keep(SignInPrompt::make(view, keeps, [this] { return document_.load_under_way(); }), parts.sign_in);
        },
    };
    for (const std::function<Status()>& make : components)
        if (Status made = make(); !made)
            return made;
    return follow_downloads();
}

Status EngineView::follow_downloads() {
    if (!description_.download_handler)
        return {};
    auto with_downloads = query<ICoreWebView2_4>(web_view_.Get(), IID_ICoreWebView2_4);
    if (!with_downloads)
        return engine_failure("the web view cannot report downloads", E_NOINTERFACE);
    downloads_.emplace(with_downloads.Get(), description_.download_handler, *this, [this](std::string_view address) {
        if (navigation_)
            navigation_->download_started(address);
    });
    if (HRESULT added = downloads_->subscribed(); FAILED(added))
        return engine_failure("the download handler could not be attached", added);
    return {};
}

void EngineView::detach() noexcept {
    // Every component removes its handlers as it goes. After a browser
    // process ended the engine has closed the web view, and the removals
    // fail; its handlers are gone with it all the same.
    components_.reset();
    navigation_.reset();
    // Before Close, after which the engine ignores calls: running downloads
    // are cancelled, and their files go once the engine has let them go.
    if (downloads_)
        downloads_->end_all();
    if (controller_)
        controller_->Close();
    web_view_.Reset();
    downloads_.reset();
    controller_.Reset();
}

EngineView::~EngineView() {
    if (making_)
        making_->abandon();
    detach();
    release_environment();
}

void EngineView::fit(const RECT& client) noexcept {
    if (controller_ && !minimised_)
        controller_->put_Bounds(client);
}

void EngineView::window_moved() noexcept {
    // The engine places its pop-ups (menus, pickers) from the window's
    // position, which it is not told of otherwise.
    if (controller_)
        controller_->NotifyParentWindowPositionChanged();
}

void EngineView::take_focus() noexcept {
    if (controller_)
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void EngineView::minimised(bool minimised) noexcept {
    minimised_ = minimised;
    if (!controller_)
        return;
    // Hidden rather than sized to nothing: a hidden web view stops drawing
    // and lets the engine lower its memory; the size it had stays for the
    // restore.
    controller_->put_IsVisible(minimised ? FALSE : TRUE);
    // A runtime too old to take a memory target only keeps its memory.
    if (auto with_memory_target = query<ICoreWebView2_19>(web_view_.Get(), IID_ICoreWebView2_19))
        with_memory_target->put_MemoryUsageTargetLevel(minimised ? COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW
                                                                 : COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
}

void EngineView::run_posted() noexcept {
    if (restart_ && restart_->take_posted())
        make_again();
}

Status EngineView::evaluate_script(std::string_view script) {
    if (!web_view_)
        return Error{"the web view is closed"};
    const std::wstring source = to_utf16(script);
    // The result is not wanted; the engine still needs a handler to call.
    HRESULT started = web_view_->ExecuteScript(source.c_str(), ScriptExecuted::make(nullptr).Get());
    if (FAILED(started))
        return engine_failure("the script could not be run", started);
    return {};
}

}   // namespace shell::win32
