#include "engine_view.hpp"

#include "crash_recovery.hpp"
#include "download_sweep.hpp"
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

#include "common/local_pages.hpp"
#include "common/unreachable_page.hpp"

#include <chrono>
#include <functional>
#include <utility>

namespace shell::win32 {
namespace {

// How long a main-frame load that ended as aborted waits for the download it
// may have become before the window puts up its page for an unreachable
// address. The engine raises both as the answer's headers arrive, a few
// milliseconds apart, in either order.
constexpr std::chrono::milliseconds download_grace{500};

bool is_web_address(const url::Url& address) noexcept {
    return address.scheme() == "http" || address.scheme() == "https";
}

}   // namespace

// Everything a web view carries besides its settings and scripts, each part
// holding its own handlers, which go with it, the last made first: the
// navigation's and the downloads' events, then each capability.
struct EngineView::Components {
    EngineEvent navigation_starting;
    EngineEvent navigation_completed;
    EngineEvent content_loading;
    EngineEvent new_window_requested;
    EngineEvent download_starting;
    std::unique_ptr<LocalOrigin> local_origin;
    std::unique_ptr<CrashRecovery> recovery;
    std::unique_ptr<FullScreen> full_screen;
    std::unique_ptr<CertificateErrors> certificate_errors;
    std::unique_ptr<PermissionRequests> permission_requests;
    std::unique_ptr<SignInPrompt> sign_in;
    std::unique_ptr<ExternalLaunches> external_launches;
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
      unreachable_([this](std::string_view script) {
          // The engine would run it in the document of the navigation under
          // way (ICoreWebView2::ExecuteScript), the page the student opens.
          if (main_navigation_under_way())
              return false;
          // A retry that cannot run leaves the page, with its own retry button.
          (void)evaluate_script(script);
          return true;
      }),
      kept_address_(to_utf16(window.description().first_address.href())), product_name_(std::move(product_name)) {}

Result<std::unique_ptr<EngineView>> EngineView::create(TopLevelWindow& window, PageTable pages,
                                                       const std::filesystem::path& data_folder,
                                                       EnvironmentFactory factory, std::string product_name) {
    std::unique_ptr<EngineView> view(
        new EngineView(window, std::move(pages), data_folder, std::move(factory), std::move(product_name)));
    view->start_making(view->kept_address_);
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
    // Leftovers of a run that died, where this window's downloads go: once
    // the window is up.
    if (window.description().download_handler)
        sweep_abandoned_downloads_soon();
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
    start_making(kept_address_, true);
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
    if (Status followed = follow_navigation(parts); !followed)
        return followed;
    ICoreWebView2* view = web_view_.Get();
    const KeepsAddress& keeps = description_.keeps_address;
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
        [&] { return keep(SignInPrompt::make(view, keeps, [this] { return main_load(); }), parts.sign_in); },
        [&] {
            return keep(ExternalLaunches::make(view, [this] { launched_navigation_ = main_load_id_; }),
                        parts.external_launches);
        },
    };
    for (const std::function<Status()>& make : components)
        if (Status made = make(); !made)
            return made;
    return follow_downloads(parts);
}

Status EngineView::follow_navigation(Components& parts) {
    // The check runs for the main frame only: frames have an event of their
    // own, which is left alone. The event is followed also without a check,
    // for the address the window keeps.
    if (HRESULT added =
            parts.navigation_starting
                .add<&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting>(
                    web_view_.Get(),
                    NavigationStarting::make([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                        return on_navigation_starting(args);
                    }));
        FAILED(added))
        return engine_failure("the navigation check could not be attached", added);
    if (HRESULT added =
            parts.navigation_completed
                .add<&ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted>(
                    web_view_.Get(),
                    NavigationCompleted::make([this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                        return on_navigation_completed(args);
                    }));
        FAILED(added))
        return engine_failure("the ends of navigations could not be followed", added);
    if (HRESULT added =
            parts.content_loading.add<&ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading>(
                web_view_.Get(),
                ContentLoading::make([this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
                    return on_content_loading(args);
                }));
        FAILED(added))
        return engine_failure("the ends of navigations could not be followed", added);
    if (HRESULT added =
            parts.new_window_requested
                .add<&ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested>(
                    web_view_.Get(),
                    NewWindowRequested::make([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                        return on_new_window_requested(args);
                    }));
        FAILED(added))
        return engine_failure("new-window requests could not be taken over", added);
    return {};
}

Status EngineView::follow_downloads(Components& parts) {
    if (!description_.download_handler)
        return {};
    auto with_downloads = query<ICoreWebView2_4>(web_view_.Get(), IID_ICoreWebView2_4);
    if (!with_downloads)
        return engine_failure("the web view cannot report downloads", E_NOINTERFACE);
    downloads_.emplace(description_.download_handler, *this);
    HRESULT added =
        parts.download_starting.add<&ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting>(
            with_downloads.Get(),
            DownloadStarting::make([this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
                note_download_start(args);
                downloads_->on_starting(args);
                return S_OK;
            }));
    if (FAILED(added))
        return engine_failure("the download handler could not be attached", added);
    return {};
}

void EngineView::detach() noexcept {
    // Every component removes its handlers as it goes. After a browser
    // process ended the engine has closed the web view, and the removals
    // fail; its handlers are gone with it all the same.
    components_.reset();
    pop_ups_.close();
    // Before Close, after which the engine ignores calls: running downloads
    // are cancelled, and their files go once the engine has let them go.
    if (downloads_)
        downloads_->end_all();
    if (controller_)
        controller_->Close();
    web_view_.Reset();
    downloads_.reset();
    controller_.Reset();
    allowed_navigations_.clear();
    content_loading_ids_.clear();
    launched_navigation_ = 0;
    downloaded_navigation_ = 0;
    forget_aborted_load();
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

bool EngineView::main_navigation_under_way() const noexcept {
    return allowed_navigations_.contains(main_load_id_);
}

std::string EngineView::main_load() const noexcept {
    auto loading = allowed_navigations_.find(main_load_id_);
    try {
        return loading == allowed_navigations_.end() ? std::string() : to_utf8(loading->second);
    } catch (...) {
        return {};   // out of memory: as if nothing loaded, which lets nothing ask
    }
}

bool EngineView::allows(const std::wstring& address) const noexcept {
    try {
        std::optional<url::Url> target = url::parse(to_utf8(address));
        // The engine's own serializations always parse; one that does not is
        // not let through, and nothing is handed out for it.
        return target && description_.navigation_check(*target);
    } catch (...) {
        return false;
    }
}

HRESULT EngineView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) noexcept {
    // Raised for each redirect too, with the same navigation id. The engine
    // may already have sent a GET request for the address while this
    // decides; a cancel drops its answer and leaves the page as it was.
    LPWSTR raw = nullptr;
    if (FAILED(args->get_Uri(&raw))) {
        // No address to check: refused, as an address that does not parse.
        CoTaskMemFree(raw);
        args->put_Cancel(TRUE);
        return S_OK;
    }
    UINT64 id = 0;
    const bool has_id = SUCCEEDED(args->get_NavigationId(&id));
    try {
        std::wstring address = take_engine_string(raw);
        // The page for an unreachable address is the shell's own, put in
        // place of a page the check let in: not the check's question, nor
        // the browser's. The packaged pages are asked about like any
        // document, the first one among them.
        const bool own = is_unreachable_page(local_origin, to_utf8(address));
        if (!own && description_.navigation_check && !allows(address)) {
            args->put_Cancel(TRUE);
            if (has_id)
                allowed_navigations_.erase(id);
            return S_OK;
        }
        // A document of the web (or the shell's own page in its place) is
        // on its way: the page shown until it paints is the connecting
        // page, opaque, and what it leaves uncovered is a browser's white.
        if (window_.shows_stand_in() && !is_packaged_page(pages_, local_origin, to_utf8(address)))
            end_stand_in();
        if (has_id) {
            allowed_navigations_[id] = std::move(address);
            main_load_id_ = id;
        }
        forget_aborted_load();   // a newer load overtakes the page it would have put up
    } catch (...) {
        // Out of memory for the address: refused, as an unparsable one is.
        args->put_Cancel(TRUE);
    }
    return S_OK;
}

HRESULT EngineView::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) noexcept {
    UINT64 id = 0;
    if (FAILED(args->get_NavigationId(&id)))
        return S_OK;
    auto allowed = allowed_navigations_.find(id);
    if (allowed == allowed_navigations_.end())
        return S_OK;   // refused by the check, or none of the main frame's
    const std::wstring address = std::move(allowed->second);
    allowed_navigations_.erase(allowed);
    // Handled once: a second completion of the id finds nothing above.
    std::optional<bool> error_page;   // set once its document started loading
    if (auto loading = content_loading_ids_.find(id); loading != content_loading_ids_.end()) {
        error_page = loading->second;
        content_loading_ids_.erase(loading);
    }
    const bool launched = launched_navigation_ == id;
    if (launched)
        launched_navigation_ = 0;
    BOOL success = FALSE;
    const bool succeeded = SUCCEEDED(args->get_IsSuccess(&success)) && success;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (!succeeded && FAILED(args->get_WebErrorStatus(&status)))
        status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    // Aborted because the window let it go to another application, or
    // because its own document, already up, stopped loading (window.stop()),
    // or because its answer became a download: none is the network's, and
    // the page stays as it is.
    if (status == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED) {
        if (launched || error_page == false || std::exchange(downloaded_navigation_, 0) == id)
            return S_OK;
        // A link whose answer is a file ends the same way, and the engine
        // may tell of the download just after: the page waits for that.
        wait_for_download_of(address, error_page == true);
        return S_OK;
    }
    put_unreachable_page(address, succeeded, status, error_page == true);
    return S_OK;
}

void EngineView::put_unreachable_page(const std::wstring& address, bool succeeded, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                      bool shows_error_page) noexcept {
    try {
        // Over a packaged page of the local origin (the connecting page,
        // whose forward failed) our page takes its history entry, as the
        // forward would have: going back never lands on it again.
        const bool over_packaged_page = is_packaged_page(pages_, local_origin, to_utf8(kept_address_));
        if (succeeded)
            kept_address_ = address;
        const std::optional<std::string> page = unreachable_.navigation_ended(
            description_.keeps_address, to_utf8(address), succeeded, status, shows_error_page);
        // The engine's error page took the failed load's history entry: our
        // page takes it over, so that going back never lands on the error
        // page. The script runs in that error page's document.
        if (page && web_view_ && (over_packaged_page || shows_error_page))
            (void)evaluate_script(replacing_location_script(*page));   // a failure leaves the engine's own error page
        else if (page && web_view_)
            web_view_->Navigate(to_utf16(*page).c_str());   // a failure leaves the engine's own error page
    } catch (...) {
        // Out of memory for an address: the window keeps what it shows.
    }
}

void EngineView::wait_for_download_of(const std::wstring& address, bool shows_error_page) noexcept {
    forget_aborted_load();
    try {
        aborted_load_ = AbortedLoad{address, shows_error_page};
    } catch (...) {
        return;   // out of memory for the address: the engine's own error page stays
    }
    aborted_load_->timer = timers_.after(download_grace, [this] {
        AbortedLoad aborted = std::move(*aborted_load_);
        aborted_load_.reset();
        put_unreachable_page(aborted.address, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED,
                             aborted.shows_error_page);
    });
    if (aborted_load_->timer == 0)
        aborted_load_.reset();   // no way to wait: the engine's own error page stays
}

void EngineView::forget_aborted_load() noexcept {
    if (aborted_load_)
        timers_.cancel(aborted_load_->timer);
    aborted_load_.reset();
}

void EngineView::note_download_start(ICoreWebView2DownloadStartingEventArgs* args) noexcept {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    LPWSTR raw = nullptr;
    if (FAILED(args->get_DownloadOperation(&operation)) || !operation || FAILED(operation->get_Uri(&raw)))
        return;
    try {
        const std::wstring address = take_engine_string(raw);
        if (aborted_load_ && aborted_load_->address == address) {
            forget_aborted_load();   // the aborted load was this download's
            return;
        }
        if (auto loading = allowed_navigations_.find(main_load_id_);
            loading != allowed_navigations_.end() && loading->second == address)
            downloaded_navigation_ = main_load_id_;
    } catch (...) {
        // Out of memory for the address: its navigation's end is judged without it.
    }
}

HRESULT EngineView::on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) noexcept {
    UINT64 id = 0;
    if (FAILED(args->get_NavigationId(&id)) || !allowed_navigations_.contains(id))
        return S_OK;
    BOOL is_error_page = FALSE;
    // Unreadable, it counts as the engine's error page: the failed load's
    // entry is then ours to take, and a stopped page is the network's.
    if (FAILED(args->get_IsErrorPage(&is_error_page)))
        is_error_page = TRUE;
    try {
        content_loading_ids_[id] = is_error_page != FALSE;
    } catch (...) {
        // Out of memory: the navigation is followed as if no document came.
    }
    return S_OK;
}

void EngineView::load_in_place(const std::wstring& address) noexcept {
    // Nothing but a web address may replace the page: a javascript:, data:
    // or file: address would run or show in the portal's window what no
    // link of its own may.
    try {
        std::optional<url::Url> target = url::parse(to_utf8(address));
        if (!web_view_ || !target || !is_web_address(*target))
            return;
        if (!description_.navigation_check || description_.navigation_check(*target))
            web_view_->Navigate(address.c_str());   // a failure leaves the page as it is
    } catch (...) {
        // Out of memory for the address, or a check that threw: nothing opens.
    }
}

HRESULT EngineView::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) noexcept {
    // Never a window of the engine's: the request is handled here, and an
    // allowed web address loads in this view. The engine asks with
    // about:blank#blocked for a target it blocked itself, which opens
    // nothing.
    args->put_Handled(TRUE);
    // The engine's pop-up blocker is off in a web view: a pop-up no click
    // asked for (a script on a timer, a page as it loads) opens nothing, as
    // the Linux engine blocks it.
    BOOL by_user = FALSE;
    if (FAILED(args->get_IsUserInitiated(&by_user)) || !by_user)
        return S_OK;
    LPWSTR raw = nullptr;
    if (FAILED(args->get_Uri(&raw))) {
        CoTaskMemFree(raw);
        return S_OK;
    }
    try {
        const std::wstring address = take_engine_string(raw);
        // window.open() without an address: the opener sets one later, on
        // the window it is given; that window is a hidden stand-in whose
        // navigations come back here (pop_up_stand_ins.hpp).
        if (address == L"about:blank") {
            pop_ups_.answer(environment_.Get(), window_.handle(), args);
            return S_OK;
        }
        load_in_place(address);
    } catch (...) {
        // Out of memory for the address: nothing opens.
    }
    return S_OK;
}

}   // namespace shell::win32
