#include "engine_view.hpp"

#include "engine_callback.hpp"
#include "engine_prompts.hpp"
#include "environment_options.hpp"
#include "failure.hpp"
#include "local_origin.hpp"
#include "runtime_missing.hpp"
#include "saved_permissions.hpp"
#include "start_up_failure.hpp"
#include "text.hpp"

#include "common/address_road.hpp"
#include "common/local_pages.hpp"
#include "common/unreachable_page.hpp"

#include <shlwapi.h>

#include <chrono>
#include <functional>
#include <utility>

namespace shell::win32 {
namespace {

// The engine's own pages, menus and prompts speak the window's language.
constexpr wchar_t engine_language[] = L"ar";

// The engine's variable for the colour its web views start with, as
// AARRGGBB; and that colour under the stand-in.
constexpr wchar_t stand_in_background_variable[] = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
constexpr wchar_t transparent_background[] = L"00000000";

enum class Waited { Done, WindowClosed, Quit };

// The nested message loop of the build: dispatches everything, the engine's
// own messages among them, until `done` holds. A WM_QUIT taken here is put
// back for the main loop.
Waited pump_until(const TopLevelWindow& window, const std::function<bool()>& done) {
    MSG message{};
    while (!done()) {
        if (window.handle() == nullptr)
            return Waited::WindowClosed;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return Waited::Quit;
        }
        if (got == -1)
            return Waited::Quit;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return Waited::Done;
}

Error not_waited_for(Waited waited) {
    return Error{waited == Waited::WindowClosed ? "the window was closed before its web view was ready"
                                                : "the message loop ended before the web view was ready"};
}

Error engine_failure(std::string_view what, HRESULT result) {
    return failure(what, static_cast<std::uint32_t>(FAILED(result) ? result : E_FAIL));
}

// The settings the web view runs with, each set before the first navigation.
// Developer tools would let a student inspect and change the portal's pages
// and storage; host objects and web messages are ways for a page to reach
// the program, which exposes nothing to pages. The student keeps what a
// browser offers: context menus, the status bar, script dialogs, zoom and
// the engine's own keys (reload, find, print, zoom). The engine's error page
// stays on: it is what a page whose process failed shows, with a reload
// button, once the window stops reloading by itself.
struct Setting {
    const char* name;
    HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings::*put)(BOOL);
    BOOL value;
};
constexpr Setting settings[] = {
    {"AreDevToolsEnabled", &ICoreWebView2Settings::put_AreDevToolsEnabled, FALSE},
    {"AreHostObjectsAllowed", &ICoreWebView2Settings::put_AreHostObjectsAllowed, FALSE},
    {"IsWebMessageEnabled", &ICoreWebView2Settings::put_IsWebMessageEnabled, FALSE},
    {"AreDefaultContextMenusEnabled", &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled, TRUE},
    {"IsStatusBarEnabled", &ICoreWebView2Settings::put_IsStatusBarEnabled, TRUE},
    {"AreDefaultScriptDialogsEnabled", &ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled, TRUE},
    {"IsZoomControlEnabled", &ICoreWebView2Settings::put_IsZoomControlEnabled, TRUE},
    {"IsBuiltInErrorPageEnabled", &ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled, TRUE},
};

}   // namespace

// One making of the engine's web view, shared with the engine's completion
// handlers, which may still run after the view gave up on it.
struct EngineView::Making {
    EngineView* view = nullptr;   // null once nobody waits for it any more
    std::wstring address;         // loaded once everything is attached
    bool finished = false;
    std::optional<Error> error;
    HRESULT code = S_OK;   // the engine's answer, when it failed
    std::size_t scripts_pending = 0;
    HRESULT scripts_result = S_OK;
    bool again = false;   // after the browser process ended
    std::size_t failed_attempts = 0;

    void fail(Error why, HRESULT result) noexcept {
        error = std::move(why);
        code = FAILED(result) ? result : E_FAIL;
        ended_without_web_view();
    }
    // A step that threw (out of memory) ends the making; nothing more of
    // it can be done.
    template <class Step> void run(Step step) noexcept {
        try {
            step();
        } catch (...) {
            error.reset();
            code = E_OUTOFMEMORY;
            ended_without_web_view();
        }
    }

  private:
    void ended_without_web_view() noexcept {
        finished = true;
        if (view == nullptr)
            return;
        // No web view will show anything: nor may the stand-in say it connects.
        view->end_stand_in();
        // Nobody waits for a making after the browser process ended.
        if (again)
            view->making_again_failed(*this);
    }
};

EngineView::EngineView(TopLevelWindow& window, PageTable pages, std::filesystem::path data_folder,
                       EnvironmentFactory factory, std::string product_name)
    : window_(window), description_(window.description()), pages_(std::move(pages)),
      data_folder_(std::move(data_folder)), factory_(std::move(factory)),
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
    const std::shared_ptr<Making> making = view->making_;
    // A build that gives up leaves the view, whose destructor closes what
    // the engine made so far and what it still hands over.
    if (const Waited waited = pump_until(window, [&] { return making->finished; }); waited != Waited::Done)
        return not_waited_for(waited);
    if (making->error || FAILED(making->code)) {
        if (means_runtime_missing(making->code)) {
            show_runtime_missing(window.handle());
            return engine_failure("the WebView2 Runtime could not be found", making->code);
        }
        // Any other failure, once the start-up rule gave up: what could not
        // start and what to do, rather than a window that only vanishes.
        show_start_up_failure(window.handle(), start_up_failure_of(making->code));
        if (making->error)
            return *std::move(making->error);
        return engine_failure("the web view could not be made", making->code);
    }
    view->take_focus();
    return view;
}

void EngineView::start_making(std::wstring address, bool again) noexcept {
    if (making_)
        making_->view = nullptr;   // an earlier making that has not ended: what it still makes is closed
    std::shared_ptr<Making> making;
    try {
        making = std::make_shared<Making>();
    } catch (...) {
        making_.reset();   // out of memory: the window stays without a web view
        return;
    }
    making->view = this;
    making->address = std::move(address);
    making->again = again;
    making_ = making;
    make_environment(making);
}

void EngineView::make_environment(const std::shared_ptr<Making>& making) noexcept {
    making->run([&] {
        HWND parent = window_.handle();
        auto environment_created = EnvironmentCreated::make(
            [making, parent](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
                if (making->view == nullptr)
                    return S_OK;
                making->run([&] {
                    if (FAILED(result) || environment == nullptr) {
                        making->view->creation_failed(
                            making, engine_failure("the web view's environment could not be created", result), result);
                        return;
                    }
                    making->view->environment_ = environment;
                    // Where the engine tells when its browser process let the
                    // user data folder go; an older one does not.
                    if (auto with_exit = query<ICoreWebView2Environment5>(environment, IID_ICoreWebView2Environment5)) {
                        EngineView* view = making->view;
                        if (FAILED(with_exit->add_BrowserProcessExited(
                                BrowserProcessExited::make([view](ICoreWebView2Environment*,
                                                                  ICoreWebView2BrowserProcessExitedEventArgs*) {
                                    return view->on_browser_process_exited();
                                }).Get(),
                                &view->browser_process_exited_)))
                            view->browser_process_exited_ = EventRegistrationToken{};   // as without the event
                    }
                    auto controller_created =
                        ControllerCreated::make([making](HRESULT made, ICoreWebView2Controller* controller) -> HRESULT {
                            if (making->view == nullptr) {
                                // Nobody is left to show it.
                                if (controller != nullptr)
                                    controller->Close();
                                return S_OK;
                            }
                            making->run([&] {
                                if (FAILED(made) || controller == nullptr)
                                    making->view->creation_failed(
                                        making, engine_failure("the web view's controller could not be created", made),
                                        made);
                                else
                                    making->view->controller_made(controller);
                            });
                            return S_OK;
                        });
                    if (HRESULT started = environment->CreateCoreWebView2Controller(parent, controller_created.Get());
                        FAILED(started))
                        making->view->creation_failed(
                            making, engine_failure("the web view's controller could not be created", started), started);
                });
                return S_OK;
            });
        // Under the stand-in the web view starts transparent, so that the
        // stand-in shows through it until the connecting page paints. Set
        // through the environment, which the engine reads as it makes the
        // environment: a colour put on the controller would come after its
        // first, white, frame.
        SetEnvironmentVariableW(stand_in_background_variable,
                                window_.shows_stand_in() ? transparent_background : nullptr);
        // The options are read while the environment is made; the engine
        // keeps its own reference for as long as it needs them.
        auto options = EnvironmentOptions::make(engine_language);
        if (HRESULT started = factory_(data_folder_.native(), options.Get(), environment_created.Get());
            FAILED(started))
            creation_failed(making, engine_failure("the web view's environment could not be created", started),
                            started);
    });
}

void EngineView::creation_failed(const std::shared_ptr<Making>& making, Error why, HRESULT code) noexcept {
    // Nothing of this attempt is kept: the next starts from a new
    // environment, which also finds a runtime an update put in place of
    // this one's (CreateCoreWebView2Controller's own advice).
    release_environment();
    // A missing runtime has its own dialog at once; a closed window has
    // nobody left to show a web view to.
    if (!means_runtime_missing(code) && window_.handle() != nullptr) {
        if (auto wait = start_up_retry_wait(start_up_failure_of(code), ++making->failed_attempts)) {
            try {
                const UINT_PTR timer = timers_.after(*wait, [this, making] {
                    if (making_ == making && making->view != nullptr)
                        make_environment(making);
                });
                if (timer != 0)
                    return;
            } catch (...) {
                // Out of memory for the task: not tried again.
            }
        }
    }
    making->fail(std::move(why), code);
}

void EngineView::making_again_failed(const Making& making) noexcept {
    const HRESULT code = making.code;
    try {
        Error report = making.error ? *making.error : engine_failure("the web view could not be made again", code);
        // From the message loop: the engine's completion that failed must
        // not wait on a dialog, nor end the process under it.
        auto give_up = [this, code, report] {
            if (means_runtime_missing(code))
                show_runtime_missing(window_.handle());
            else
                show_start_up_failure(window_.handle(), start_up_failure_of(code));
            if (const FailureEnd& end = start_up_failure_end())
                end(product_name_, report);
        };
        if (timers_.after(std::chrono::milliseconds(0), give_up) == 0)
            give_up();
    } catch (...) {
        // Out of memory for the report: the one place the end of a web view
        // that could not be made again is dropped; the window stays empty.
    }
}

void EngineView::release_environment() noexcept {
    if (environment_ && browser_process_exited_.value != 0) {
        if (auto with_exit = query<ICoreWebView2Environment5>(environment_.Get(), IID_ICoreWebView2Environment5))
            with_exit->remove_BrowserProcessExited(browser_process_exited_);
    }
    browser_process_exited_ = EventRegistrationToken{};
    browser_released_ = false;
    environment_.Reset();
}

void EngineView::browser_process_ended() noexcept {
    if (make_again_posted_ || waiting_for_release_)
        return;
    // A new browser process cannot take the user data folder before the old
    // one let it go, which BrowserProcessExited tells, before or after
    // ProcessFailed. An engine without the event says nothing: the start-up
    // rule's attempts wait for the folder instead.
    if (browser_released_ || browser_process_exited_.value == 0) {
        make_again_posted_ = true;
        window_.post_to_content();
        return;
    }
    waiting_for_release_ = true;
    UINT_PTR timer = 0;
    try {
        timer = timers_.after(browser_release_wait, [this] {
            // The event never came: made all the same, and tried again while
            // the folder is held.
            if (!waiting_for_release_)
                return;
            waiting_for_release_ = false;
            make_again();
        });
    } catch (...) {
        // Out of memory for the task: not waited for, as without the event.
    }
    if (timer == 0) {
        waiting_for_release_ = false;
        make_again_posted_ = true;
        window_.post_to_content();
    }
}

HRESULT EngineView::on_browser_process_exited() noexcept {
    browser_released_ = true;
    if (waiting_for_release_) {
        // The timer that bounds the wait finds nothing left to do.
        waiting_for_release_ = false;
        make_again_posted_ = true;
        window_.post_to_content();
    }
    return S_OK;
}

void EngineView::controller_made(ComPtr<ICoreWebView2Controller> controller) {
    controller_ = std::move(controller);
    if (Status attached = attach(); !attached) {
        making_->fail(std::move(attached).error(), E_FAIL);
        return;
    }
    if (Status started = start_adding_scripts(); !started)
        making_->fail(std::move(started).error(), E_FAIL);
}

Status EngineView::start_adding_scripts() {
    // Added one after the other and waited for, so that the first
    // navigation comes after all of them. The engine has no main-frame-only
    // form: it also runs them in child frames. One count is held while they
    // are added, so that no completion can end the wait before the last one
    // was even asked for.
    std::shared_ptr<Making> making = making_;
    making->scripts_pending = 1;
    auto one_done = [making]() noexcept {
        if (--making->scripts_pending == 0 && making->view != nullptr)
            making->run([&] { making->view->scripts_added(*making); });
    };
    for (const DocumentStartScript& script : description_.document_start_scripts) {
        const std::wstring source = to_utf16(script.source);
        ++making->scripts_pending;
        HRESULT started = web_view_->AddScriptToExecuteOnDocumentCreated(
            source.c_str(), ScriptAdded::make([making, one_done](HRESULT result, LPCWSTR) -> HRESULT {
                                if (FAILED(result) && SUCCEEDED(making->scripts_result))
                                    making->scripts_result = result;
                                one_done();
                                return S_OK;
                            }).Get());
        if (FAILED(started))
            return engine_failure("a document-start script could not be added", started);
    }
    one_done();
    return {};
}

void EngineView::scripts_added(Making& making) {
    if (FAILED(making.scripts_result)) {
        making.fail(engine_failure("a document-start script could not be added", making.scripts_result),
                    making.scripts_result);
        return;
    }
    // Only now: the first document already gets the settings, the scripts
    // and the check.
    if (HRESULT navigated = web_view_->Navigate(making.address.c_str()); FAILED(navigated)) {
        making.fail(engine_failure("the web view could not start loading its first address", navigated), navigated);
        return;
    }
    making.finished = true;
}

void EngineView::end_stand_in() noexcept {
    window_.end_stand_in();
    SetEnvironmentVariableW(stand_in_background_variable, nullptr);   // web views made again start white
    // An engine without the setting keeps its own default, white.
    if (auto controller = query<ICoreWebView2Controller2>(controller_.Get(), IID_ICoreWebView2Controller2))
        controller->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{.A = 255, .R = 255, .G = 255, .B = 255});
}

void EngineView::make_again() noexcept {
    make_again_posted_ = false;
    waiting_for_release_ = false;
    detach();
    // A new environment too: the one whose browser process ended may belong
    // to a runtime version an update has since removed.
    release_environment();
    // Nobody waits for this making: it is tried as often as at start, and a
    // failure then tells the student and ends the program.
    try {
        start_making(to_utf16(document_.last_loaded_address()), true);
    } catch (...) {
        // Out of memory for the address: the window stays without a web view.
    }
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
    if (Status applied = apply_settings(); !applied)
        return applied;

    if (auto navigation =
            Navigation::make(web_view_.Get(), environment_.Get(),
                             {window_, pages_, document_, unreachable_, *this, [this] { end_stand_in(); }}))
        navigation_ = std::move(navigation).value();
    else
        return std::move(navigation).error();

    // The local origin: every request for it comes here, also those of
    // frames and workers where the engine can say so.
    local_origin_filter_ = local_origin_filter();
    const std::wstring& filter = local_origin_filter_;
    if (auto by_source = query<ICoreWebView2_22>(web_view_.Get(), IID_ICoreWebView2_22)) {
        HRESULT added = by_source->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (FAILED(added))
            return engine_failure("the local origin could not be registered", added);
        local_origin_filtered_by_source_ = true;
    } else {
        HRESULT added = web_view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (FAILED(added))
            return engine_failure("the local origin could not be registered", added);
        local_origin_filtered_ = true;
    }
    if (HRESULT added = web_view_->add_WebResourceRequested(
            WebResourceRequested::make([this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return on_web_resource_requested(args);
            }).Get(),
            &web_resource_requested_);
        FAILED(added))
        return engine_failure("the local origin could not be served", added);

    if (HRESULT added = web_view_->add_ProcessFailed(
            ProcessFailed::make([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                return on_process_failed(args);
            }).Get(),
            &process_failed_);
        FAILED(added))
        return engine_failure("the engine's process failures could not be followed", added);

    if (HRESULT added = web_view_->add_ContainsFullScreenElementChanged(
            FullScreenChanged::make([this](ICoreWebView2*, IUnknown*) { return on_full_screen_changed(); }).Get(),
            &full_screen_changed_);
        FAILED(added))
        return engine_failure("full screen could not be followed", added);

    // No certificate is ever gone past (unreachable_page.hpp). A runtime
    // older than the event offers its own warning page's way on; the window
    // still puts its page in place of a kept address's.
    if (auto with_certificates = query<ICoreWebView2_14>(web_view_.Get(), IID_ICoreWebView2_14)) {
        HRESULT added = with_certificates->add_ServerCertificateErrorDetected(
            ServerCertificateErrorDetected::make([](ICoreWebView2*,
                                                    ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
                return refuse_certificate_error(args);
            }).Get(),
            &certificate_error_);
        if (FAILED(added))
            return engine_failure("certificate errors could not be refused", added);
    }

    // Who may have the student asked anything (engine_prompts.hpp), and the
    // window's own permission question (permission_prompts.hpp), whose
    // answers no profile keeps: nor may those of earlier runs stand.
    forget_saved_permissions(web_view_.Get());
    if (HRESULT added = web_view_->add_PermissionRequested(
            PermissionRequested::make([this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                return permission_prompts_.on_requested(args, document_.keeps(), window_.handle());
            }).Get(),
            &permission_requested_);
        FAILED(added))
        return engine_failure("permission requests could not be answered", added);
    // A runtime older than these events asks with its own dialogs, for every
    // page: the one place the window's rule cannot reach.
    if (auto with_sign_in = query<ICoreWebView2_10>(web_view_.Get(), IID_ICoreWebView2_10)) {
        HRESULT added = with_sign_in->add_BasicAuthenticationRequested(
            BasicAuthenticationRequested::make([this](ICoreWebView2*,
                                                      ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
                return answer_password_request(args, document_.keeps(), document_.load_under_way());
            }).Get(),
            &password_requested_);
        if (FAILED(added))
            return engine_failure("password requests could not be answered", added);
    }
    if (description_.download_handler) {
        auto with_downloads = query<ICoreWebView2_4>(web_view_.Get(), IID_ICoreWebView2_4);
        if (!with_downloads)
            return engine_failure("the web view cannot report downloads", E_NOINTERFACE);
        downloads_.emplace(with_downloads.Get(), description_.download_handler, *this,
                           [this](std::string_view address) {
                               if (navigation_)
                                   navigation_->download_started(address);
                           });
        if (HRESULT added = downloads_->subscribed(); FAILED(added))
            return engine_failure("the download handler could not be attached", added);
    }
    return {};
}

Status EngineView::apply_settings() {
    ComPtr<ICoreWebView2Settings> current;
    if (HRESULT got = web_view_->get_Settings(&current); FAILED(got) || !current)
        return engine_failure("the web view's settings could not be reached", FAILED(got) ? got : E_POINTER);
    for (const Setting& setting : settings) {
        if (HRESULT put = (current.Get()->*setting.put)(setting.value); FAILED(put))
            return engine_failure(std::string("the web view's setting ") + setting.name + " could not be set", put);
    }
    // The engine's keys came with a later version of the settings; a runtime
    // without it has them on anyway.
    auto with_keys = query<ICoreWebView2Settings3>(current.Get(), IID_ICoreWebView2Settings3);
    if (!with_keys)
        return engine_failure("the web view's setting AreBrowserAcceleratorKeysEnabled could not be set",
                              E_NOINTERFACE);
    if (HRESULT put = with_keys->put_AreBrowserAcceleratorKeysEnabled(TRUE); FAILED(put))
        return engine_failure("the web view's setting AreBrowserAcceleratorKeysEnabled could not be set", put);
    return {};
}

void EngineView::detach() noexcept {
    if (web_view_) {
        // After a browser process ended, the engine has closed the web view
        // and these fail; its handlers are gone with it all the same.
        if (web_resource_requested_.value != 0)
            web_view_->remove_WebResourceRequested(web_resource_requested_);
        if (process_failed_.value != 0)
            web_view_->remove_ProcessFailed(process_failed_);
        if (full_screen_changed_.value != 0)
            web_view_->remove_ContainsFullScreenElementChanged(full_screen_changed_);
        if (permission_requested_.value != 0)
            web_view_->remove_PermissionRequested(permission_requested_);
        permission_prompts_.end_questions();
        if (password_requested_.value != 0) {
            if (auto with_sign_in = query<ICoreWebView2_10>(web_view_.Get(), IID_ICoreWebView2_10))
                with_sign_in->remove_BasicAuthenticationRequested(password_requested_);
        }
        if (certificate_error_.value != 0) {
            if (auto with_certificates = query<ICoreWebView2_14>(web_view_.Get(), IID_ICoreWebView2_14))
                with_certificates->remove_ServerCertificateErrorDetected(certificate_error_);
        }
        const std::wstring& filter = local_origin_filter_;   // as it was added
        if (local_origin_filtered_by_source_) {
            if (auto by_source = query<ICoreWebView2_22>(web_view_.Get(), IID_ICoreWebView2_22))
                by_source->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                    filter.data(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        }
        if (local_origin_filtered_)
            web_view_->RemoveWebResourceRequestedFilter(filter.data(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
    navigation_.reset();
    web_resource_requested_ = process_failed_ = full_screen_changed_ = permission_requested_ = password_requested_ =
        certificate_error_ = EventRegistrationToken{};
    local_origin_filtered_ = local_origin_filtered_by_source_ = false;
    // The page goes with the web view, and a question about it.
    unresponsive_.process_ended();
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
        making_->view = nullptr;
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
    if (make_again_posted_)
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

HRESULT EngineView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) noexcept {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind)))
        return S_OK;
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // The engine has closed this web view with its browser process, and
        // the page's full-screen element with it. A new one is made once
        // this handler has returned (the engine's event must not wait on
        // the message loop the making runs through) and the old browser
        // process let the user data folder go.
        window_.show_full_screen(false);
        browser_process_ended();
        return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        // The page's process exited: the engine shows its own error page,
        // with a reload button, in its place, and a question about waiting
        // for it has nothing left to ask. The window reloads once by itself;
        // a page that fails again within a minute is left on that page for
        // the student, so that it cannot fail in a loop.
        unresponsive_.process_ended();
        if (web_view_ && crash_recovery_.reload_by_itself(CrashRecoveryRule::Clock::now()))
            web_view_->Reload();
        return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        // Raised every few seconds while the page's process does not
        // respond. Never a reload by itself, which would lose what the
        // student typed: after a while the student is asked.
        unresponsive_.not_responding();
        return S_OK;
    default:
        // A frame's, the GPU's or a helper's process: the engine starts
        // them again itself, or the page goes on without them, and a
        // frame's content shows the engine's error page. Nothing for the
        // window to do; the one place such failures are dropped.
        return S_OK;
    }
}

HRESULT EngineView::on_full_screen_changed() noexcept {
    // A page element (a recorded class's video) went full screen or left
    // it: the window follows, on its monitor.
    BOOL full_screen = FALSE;
    if (web_view_ && SUCCEEDED(web_view_->get_ContainsFullScreenElement(&full_screen)))
        window_.show_full_screen(full_screen != FALSE);
    return S_OK;
}

HRESULT EngineView::on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) noexcept {
    try {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR raw = nullptr;
        if (FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(&raw)))
            return S_OK;
        const std::string address = to_utf8(take_engine_string(raw));
        // The shell's own page for an unreachable address, made for its
        // query; the packaged pages otherwise.
        const std::optional<std::string> unreachable = unreachable_page_for(local_origin, address);
        LocalAnswer answer = unreachable ? LocalAnswer{200, *unreachable} : answer_local_request(pages_, address);
        ComPtr<IStream> body;
        if (answer.status == 200) {
            // A copy of the page in memory; the engine reads it from there.
            body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                          static_cast<UINT>(answer.body.size())));
            if (!body)
                answer = {};
        }
        const bool found = answer.status == 200;
        ComPtr<ICoreWebView2WebResourceResponse> response;
        if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), answer.status, found ? L"OK" : L"Not Found",
                                                              found ? L"Content-Type: text/html; charset=utf-8"
                                                                    : L"Content-Type: text/plain; charset=utf-8",
                                                              &response)))
            args->put_Response(response.Get());
    } catch (...) {
        // Out of memory: no answer can be made. The one place a request of
        // the local origin is dropped; the engine then fetches it itself.
    }
    return S_OK;
}

}   // namespace shell::win32
