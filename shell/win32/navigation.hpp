#pragma once
// The main frame's navigations on a WebView2 web view: each event of the
// engine becomes a step of the shared tracker (common/main_frame_document.hpp)
// or a question to the shared road of an address (common/address_road.hpp),
// and the answer becomes an engine call; nothing is decided here.
//
//   NavigationStarting          the road: the window goes on, anything else is
//                               cancelled (and handed out by the road); a load
//                               starts or is redirected in the tracker
//   ContentLoading              its document, or the engine's error page, is up
//   NavigationCompleted         the load ends; the page for an unreachable
//                               address may take its place
//   NewWindowRequested          a pop-up loads in this view, through the road
//                               (pop_up_stand_ins.hpp for one without an address)
//   LaunchingExternalUriScheme  the load went to another application
//   DownloadStarting            (through download_started) the load became a download
//
// The engine's navigation ids only say which event is the latest load's.
// Made for each web view, subscribed in `make`; its handlers go with it.

#include "engine_event.hpp"
#include "loop_timers.hpp"
#include "pop_up_stand_ins.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"
#include "top_level_window.hpp"
#include "unreachable_page.hpp"
#include "webview2.hpp"

#include "common/local_pages.hpp"
#include "common/main_frame_document.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace shell::win32 {

// Told of every address whose road is asked, as the URL parser serializes
// it, when a test program put a recorder here; empty otherwise.
using RoadAsked = std::function<void(std::string_view address)>;
RoadAsked& road_asked();

class Navigation {
  public:
    // What the navigations reach beyond the web view; every part outlives
    // the component.
    struct Parts {
        TopLevelWindow& window;
        const PageTable& pages;
        MainFrameDocument& document;
        UnreachablePage& unreachable;
        Webview& scripts;                     // runs the unreachable page's script in the document
        std::function<void()> end_stand_in;   // a document of the web is on its way
    };

    static Result<std::unique_ptr<Navigation>> make(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                                                    Parts parts);
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;
    // Closes the pop-up stand-in; the tracker forgets the load under way,
    // which goes with the web view.
    ~Navigation();

    // A download of `address` (UTF-8) starts, before the downloads hear of
    // it: a download of the main frame's load is that load's end.
    void download_started(std::string_view address) noexcept;

  private:
    Navigation(ICoreWebView2* web_view, ICoreWebView2Environment* environment, Parts parts);
    Status subscribe();

    HRESULT on_starting(ICoreWebView2NavigationStartingEventArgs* args) noexcept;
    HRESULT on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) noexcept;
    HRESULT on_completed(ICoreWebView2NavigationCompletedEventArgs* args) noexcept;
    HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) noexcept;
    const std::optional<AllowedHosts>& allowed_hosts() const noexcept {
        return parts_.window.description().allowed_hosts;
    }
    // Whether `id` is the latest main-frame load the road let into the window.
    bool is_latest_load(UINT64 id) const noexcept;
    // The page for an unreachable address in place of a main-frame load of
    // `address` that ended, when the common rule says so.
    void put_unreachable_page(const std::string& address, bool succeeded, COREWEBVIEW2_WEB_ERROR_STATUS status,
                              bool shows_error_page) noexcept;
    // A load of `address` ended as aborted: its page waits a moment for a
    // download of the same address, which takes it back.
    void wait_for_download_of(const std::string& address, bool shows_error_page) noexcept;
    void forget_aborted_load() noexcept;
    // A web address a pop-up asked for loads in this view, if its road is
    // the window's.
    void load_in_place(const std::wstring& address) noexcept;

    ComPtr<ICoreWebView2> web_view_;
    ComPtr<ICoreWebView2Environment> environment_;
    Parts parts_;
    UINT64 latest_load_ = 0;
    bool has_latest_load_ = false;
    LoopTimers timers_;
    UINT_PTR aborted_wait_ = 0;
    PopUpStandIns pop_ups_{[this](const std::wstring& address) { load_in_place(address); }};
    EngineEvent starting_;
    EngineEvent content_loading_;
    EngineEvent completed_;
    EngineEvent new_window_requested_;
    EngineEvent external_launch_;
};

}   // namespace shell::win32
