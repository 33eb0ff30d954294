#include "navigation.hpp"

#include "default_handler.hpp"
#include "engine_callback.hpp"
#include "engine_prompts.hpp"
#include "engine_failure.hpp"
#include "local_origin.hpp"
#include "text.hpp"

#include "common/address_road.hpp"
#include "common/unreachable_page.hpp"

#include <chrono>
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

// Dropped on purpose: past the hand-off limit, or when no browser starts,
// the student sees nothing happen, and the window stays on its page either
// way.
void hand_to_browser(std::string_view address) noexcept {
    try {
        (void)hand_to_default_handler(address);
    } catch (...) {
    }
}

// The road of a web address the window may load, told to a recorder first.
Road road_asked_of(const std::optional<AllowedHosts>& allowed, const url::Url& target) {
    if (const RoadAsked& asked = road_asked())
        asked(target.href());
    return road_of(allowed, target);
}

}   // namespace

RoadAsked& road_asked() {
    static RoadAsked recorder;
    return recorder;
}

Navigation::Navigation(ICoreWebView2* web_view, ICoreWebView2Environment* environment, Parts parts)
    : web_view_(web_view), environment_(environment), parts_(std::move(parts)) {}

Result<std::unique_ptr<Navigation>> Navigation::make(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                                                     Parts parts) {
    std::unique_ptr<Navigation> navigation(new Navigation(web_view, environment, std::move(parts)));
    if (Status subscribed = navigation->subscribe(); !subscribed)
        return std::move(subscribed).error();
    return navigation;
}

Status Navigation::subscribe() {
    // The main frame's only: frames have an event of their own, which is
    // left alone. Followed also without an allow-list, for the tracker.
    if (HRESULT added =
            starting_.add<&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting>(
                web_view_.Get(),
                NavigationStarting::make([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    return on_starting(args);
                }));
        FAILED(added))
        return engine_failure("the navigation check could not be attached", added);
    if (HRESULT added =
            completed_.add<&ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted>(
                web_view_.Get(),
                NavigationCompleted::make([this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                    return on_completed(args);
                }));
        FAILED(added))
        return engine_failure("the ends of navigations could not be followed", added);
    if (HRESULT added = content_loading_.add<&ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading>(
            web_view_.Get(), ContentLoading::make([this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
                return on_content_loading(args);
            }));
        FAILED(added))
        return engine_failure("the ends of navigations could not be followed", added);
    if (HRESULT added =
            new_window_requested_
                .add<&ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested>(
                    web_view_.Get(),
                    NewWindowRequested::make([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                        return on_new_window_requested(args);
                    }));
        FAILED(added))
        return engine_failure("new-window requests could not be taken over", added);
    // A runtime older than the event leaves every application link to its
    // own dialog, past the hand-off limit.
    if (auto with_launches = query<ICoreWebView2_18>(web_view_.Get(), IID_ICoreWebView2_18)) {
        HRESULT added = external_launch_.add<&ICoreWebView2_18::add_LaunchingExternalUriScheme,
                                             &ICoreWebView2_18::remove_LaunchingExternalUriScheme>(
            with_launches.Get(), LaunchingExternalUriScheme::make(
                                     [this](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
                                         // Raised within the main frame's navigation, which then
                                         // ends as aborted: the window's own doing, not the network's.
                                         parts_.document.load_handed_elsewhere();
                                         return answer_external_launch(args);
                                     }));
        if (FAILED(added))
            return engine_failure("launches of other applications could not be limited", added);
    }
    return {};
}

Navigation::~Navigation() {
    pop_ups_.close();
    forget_aborted_load();
    // The load under way goes with the web view; the last loaded address
    // stays, for the web view made again.
    parts_.document.follow(LoadStep::page_process_ended, {});
}

bool Navigation::is_latest_load(UINT64 id) const noexcept {
    return has_latest_load_ && id == latest_load_ && !parts_.document.load_under_way().empty();
}

HRESULT Navigation::on_starting(ICoreWebView2NavigationStartingEventArgs* args) noexcept {
    // Raised for each redirect too, with the same navigation id. The engine
    // may already have sent a GET request for the address while this
    // decides; a cancel drops its answer and leaves the page as it was.
    UINT64 id = 0;
    const bool has_id = SUCCEEDED(args->get_NavigationId(&id));
    try {
        const std::string address = to_utf8(engine_address(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri));
        // The page for an unreachable address is the shell's own, put in
        // place of a page the window let in: not the road's question. The
        // packaged pages are asked about like any document, the first one
        // among them. An address that cannot be read goes nowhere.
        const std::optional<url::Url> target = url::parse(address);
        const Road road = !target                                      ? Road::dropped
                          : is_unreachable_page(local_origin, address) ? Road::window
                                                                       : road_asked_of(allowed_hosts(), *target);
        if (road == Road::browser)
            hand_to_browser(target->href());
        // Another scheme: the engine's own dialog asks, as it decides for the
        // scheme and the page (LaunchingExternalUriScheme).
        if (road != Road::window && road != Road::application) {
            args->put_Cancel(TRUE);
            if (has_id && is_latest_load(id))
                parts_.document.follow(LoadStep::failed, {});   // a redirect refused ends its load
            return S_OK;
        }
        // A document of the web (or the shell's own page in its place) is on
        // its way: the page shown until it paints is the connecting page,
        // opaque, and what it leaves uncovered is a browser's white.
        if (parts_.window.shows_stand_in() && !is_packaged_page(parts_.pages, local_origin, address))
            parts_.end_stand_in();
        if (has_id) {
            const bool redirect = is_latest_load(id);
            forget_aborted_load();   // a newer load overtakes the page it would have put up
            parts_.document.follow(redirect ? LoadStep::redirected : LoadStep::started, address);
            latest_load_ = id;
            has_latest_load_ = true;
        }
    } catch (...) {
        // Out of memory for the address: refused, as an unparsable one is.
        args->put_Cancel(TRUE);
    }
    return S_OK;
}

HRESULT Navigation::on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) noexcept {
    UINT64 id = 0;
    if (FAILED(args->get_NavigationId(&id)) || !is_latest_load(id))
        return S_OK;
    BOOL is_error_page = FALSE;
    // Unreadable, it counts as the engine's error page: the failed load's
    // entry is then ours to take, and a stopped page is the network's.
    if (FAILED(args->get_IsErrorPage(&is_error_page)))
        is_error_page = TRUE;
    MainFrameDocument& document = parts_.document;
    if (is_error_page)
        document.follow(LoadStep::error_page_committed, {});
    else
        document.follow(LoadStep::committed, document.load_under_way());
    return S_OK;
}

HRESULT Navigation::on_completed(ICoreWebView2NavigationCompletedEventArgs* args) noexcept {
    UINT64 id = 0;
    // Refused by the road, overtaken by a newer load, or already ended: a
    // second completion of the id finds nothing under way.
    if (FAILED(args->get_NavigationId(&id)) || !is_latest_load(id))
        return S_OK;
    MainFrameDocument& document = parts_.document;
    try {
        const std::string address = document.load_under_way();
        const bool error_page = document.shows_error_page();
        BOOL success = FALSE;
        const bool succeeded = SUCCEEDED(args->get_IsSuccess(&success)) && success;
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        if (!succeeded && FAILED(args->get_WebErrorStatus(&status)))
            status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        if (status == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED) {
            // A link whose answer is a file ends the same way, and the engine
            // may tell of the download just after: the page waits for that.
            if (document.end_aborted() == AbortedLoad::may_be_download)
                wait_for_download_of(address, error_page);
            return S_OK;
        }
        document.follow(succeeded ? LoadStep::finished : LoadStep::failed, address);
        put_unreachable_page(address, succeeded, status, error_page);
    } catch (...) {
        // Out of memory for the address: the load ends, and the window keeps
        // what it shows.
        document.follow(LoadStep::failed, {});
    }
    return S_OK;
}

void Navigation::put_unreachable_page(const std::string& address, bool succeeded, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                      bool shows_error_page) noexcept {
    try {
        const std::optional<std::string> page =
            parts_.unreachable.navigation_ended(parts_.document.keeps(), address, succeeded, status, shows_error_page);
        if (!page)
            return;
        // Over a packaged page of the local origin (the connecting page,
        // whose forward failed) our page takes its history entry, as the
        // forward would have; and the entry of the engine's error page.
        const bool over_packaged_page =
            is_packaged_page(parts_.pages, local_origin, parts_.document.last_loaded_address());
        put_in_place(web_view_.Get(), parts_.scripts, *page, over_packaged_page || shows_error_page);
    } catch (...) {
        // Out of memory for an address: the window keeps what it shows.
    }
}

void Navigation::wait_for_download_of(const std::string& address, bool shows_error_page) noexcept {
    // Only the timer of an earlier wait goes: the tracker waits for this one.
    timers_.cancel(std::exchange(aborted_wait_, 0));
    try {
        aborted_wait_ = timers_.after(download_grace, [this, address, shows_error_page] {
            aborted_wait_ = 0;
            parts_.document.stop_waiting_for_download();
            put_unreachable_page(address, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, shows_error_page);
        });
    } catch (...) {
        aborted_wait_ = 0;   // out of memory for the address: the engine's own error page stays
    }
    if (aborted_wait_ == 0)
        parts_.document.stop_waiting_for_download();   // no way to wait: the engine's own error page stays
}

void Navigation::forget_aborted_load() noexcept {
    timers_.cancel(std::exchange(aborted_wait_, 0));
    parts_.document.stop_waiting_for_download();
}

void Navigation::download_started(std::string_view address) noexcept {
    if (parts_.document.download_started(address) == DownloadOfLoad::aborted_load)
        timers_.cancel(std::exchange(aborted_wait_, 0));   // the aborted load was this download's
}

void Navigation::load_in_place(const std::wstring& address) noexcept {
    // Nothing but a web address may replace the page: a javascript:, data:
    // or file: address would run or show in the portal's window what no
    // link of its own may.
    try {
        const std::string text = to_utf8(address);
        std::optional<url::Url> target = url::parse(text);
        if (!target || !is_web_address(*target))
            return;
        switch (road_asked_of(allowed_hosts(), *target)) {
        case Road::window: web_view_->Navigate(address.c_str()); return;   // a failure leaves the page as it is
        case Road::browser: hand_to_browser(target->href()); return;
        case Road::application:
        case Road::dropped: return;
        }
    } catch (...) {
        // Out of memory for the address: nothing opens.
    }
}

HRESULT Navigation::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) noexcept {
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
    const std::wstring address = engine_address(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
    // window.open() without an address: the opener sets one later, on the
    // window it is given; that window is a hidden stand-in whose navigations
    // come back here (pop_up_stand_ins.hpp).
    if (address == L"about:blank") {
        pop_ups_.answer(environment_.Get(), parts_.window.handle(), args);
        return S_OK;
    }
    load_in_place(address);
    return S_OK;
}

}   // namespace shell::win32
