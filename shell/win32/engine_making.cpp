#include "engine_making.hpp"

#include "engine_callback.hpp"
#include "engine_failure.hpp"
#include "environment_options.hpp"
#include "runtime_missing.hpp"
#include "stand_in.hpp"
#include "start_up_failure.hpp"
#include "text.hpp"

#include "common/start_up_rule.hpp"

#include <chrono>
#include <functional>
#include <utility>

namespace shell::win32 {
namespace {

// The engine's own pages, menus and prompts speak the window's language.
constexpr wchar_t engine_language[] = L"ar";

using Making = std::shared_ptr<EngineMaking>;

void make_environment(const Making& making) noexcept;

// The environment or the controller failed with `code`: tried again from a
// new environment after the rule's wait, or the making fails.
void creation_failed(const Making& making, Error why, HRESULT code) noexcept {
    // Nothing of this attempt is kept: the next starts from a new
    // environment, which also finds a runtime an update put in place of
    // this one's (CreateCoreWebView2Controller's own advice).
    making->owner->release_environment();
    // A missing runtime has its own dialog at once; a closed window has
    // nobody left to show a web view to.
    if (!means_runtime_missing(code) && making->recipe->window.handle() != nullptr) {
        if (auto wait = start_up_retry_wait(start_up_failure_of(code), ++making->failed_attempts)) {
            try {
                const UINT_PTR timer = making->recipe->timers.after(*wait, [making] {
                    if (making->owner != nullptr)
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

void scripts_added(EngineMaking& making, ICoreWebView2* web_view) {
    if (FAILED(making.scripts_result)) {
        making.fail(engine_failure("a document-start script could not be added", making.scripts_result),
                    making.scripts_result);
        return;
    }
    // Only now: the first document already gets the settings, the scripts
    // and the check.
    if (HRESULT navigated = web_view->Navigate(making.address.c_str()); FAILED(navigated)) {
        making.fail(engine_failure("the web view could not start loading its first address", navigated), navigated);
        return;
    }
    making.finished = true;
}

// Added one after the other and waited for, so that the first navigation
// comes after all of them. The engine has no main-frame-only form: it also
// runs them in child frames. One count is held while they are added, so
// that no completion can end the wait before the last one was even asked
// for.
Status start_adding_scripts(const Making& making, ICoreWebView2* web_view) {
    making->scripts_pending = 1;
    ComPtr<ICoreWebView2> held(web_view);
    auto one_done = [making, held]() noexcept {
        if (--making->scripts_pending == 0 && making->owner != nullptr)
            making->run([&] { scripts_added(*making, held.Get()); });
    };
    for (const DocumentStartScript& script : making->recipe->scripts) {
        const std::wstring source = to_utf16(script.source);
        ++making->scripts_pending;
        HRESULT started = web_view->AddScriptToExecuteOnDocumentCreated(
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

void controller_made(const Making& making, ICoreWebView2Controller* controller) {
    Result<ICoreWebView2*> attached = making->owner->controller_made(ComPtr<ICoreWebView2Controller>(controller));
    if (!attached) {
        making->fail(std::move(attached).error(), E_FAIL);
        return;
    }
    if (Status started = start_adding_scripts(making, attached.value()); !started)
        making->fail(std::move(started).error(), E_FAIL);
}

ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> when_controller_made(const Making& making) {
    return ControllerCreated::make([making](HRESULT made, ICoreWebView2Controller* controller) -> HRESULT {
        if (making->owner == nullptr) {
            // Nobody is left to show it.
            if (controller != nullptr)
                controller->Close();
            return S_OK;
        }
        making->run([&] {
            if (FAILED(made) || controller == nullptr)
                creation_failed(making, engine_failure("the web view's controller could not be created", made), made);
            else
                controller_made(making, controller);
        });
        return S_OK;
    });
}

ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> when_environment_made(const Making& making) {
    HWND parent = making->recipe->window.handle();
    return EnvironmentCreated::make([making, parent](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (making->owner == nullptr)
            return S_OK;
        making->run([&] {
            if (FAILED(result) || environment == nullptr) {
                creation_failed(making, engine_failure("the web view's environment could not be created", result),
                                result);
                return;
            }
            making->owner->environment_made(environment);
            if (HRESULT started = environment->CreateCoreWebView2Controller(parent, when_controller_made(making).Get());
                FAILED(started))
                creation_failed(making, engine_failure("the web view's controller could not be created", started),
                                started);
        });
        return S_OK;
    });
}

void make_environment(const Making& making) noexcept {
    making->run([&] {
        auto environment_created = when_environment_made(making);
        set_engine_start_colour(making->recipe->window);
        // The options are read while the environment is made; the engine
        // keeps its own reference for as long as it needs them.
        auto options = EnvironmentOptions::make(engine_language);
        if (HRESULT started =
                making->recipe->factory(making->recipe->data_folder.native(), options.Get(), environment_created.Get());
            FAILED(started))
            creation_failed(making, engine_failure("the web view's environment could not be created", started),
                            started);
    });
}

}   // namespace

std::shared_ptr<EngineMaking> EngineMaking::start(MakingOwner& owner, const EngineRecipe& recipe, std::wstring address,
                                                  bool again) noexcept {
    Making making;
    try {
        making = std::make_shared<EngineMaking>();
    } catch (...) {
        return nullptr;
    }
    making->owner = &owner;
    making->recipe = &recipe;
    making->address = std::move(address);
    making->again = again;
    make_environment(making);
    return making;
}

void EngineMaking::fail(Error why, HRESULT result) noexcept {
    error = std::move(why);
    code = FAILED(result) ? result : E_FAIL;
    ended_without_web_view();
}

void EngineMaking::ended_without_web_view() noexcept {
    finished = true;
    if (owner != nullptr)
        owner->making_failed(*this);
}

Error report_failed_start(const TopLevelWindow& window, EngineMaking& making) {
    if (means_runtime_missing(making.code)) {
        show_runtime_missing(window.handle());
        return engine_failure("the WebView2 Runtime could not be found", making.code);
    }
    show_start_up_failure(window.handle(), start_up_failure_of(making.code));
    if (making.error)
        return *std::move(making.error);
    return engine_failure("the web view could not be made", making.code);
}

void end_after_failed_remake(const EngineMaking& making, TopLevelWindow& window, LoopTimers& timers,
                             const std::string& product_name) noexcept {
    const HRESULT code = making.code;
    try {
        Error report = making.error ? *making.error : engine_failure("the web view could not be made again", code);
        // From the message loop: the engine's completion that failed must
        // not wait on a dialog, nor end the process under it.
        auto give_up = [&window, code, report, product_name] {
            if (means_runtime_missing(code))
                show_runtime_missing(window.handle());
            else
                show_start_up_failure(window.handle(), start_up_failure_of(code));
            if (const FailureEnd& end = start_up_failure_end())
                end(product_name, report);
        };
        if (timers.after(std::chrono::milliseconds(0), give_up) == 0)
            give_up();
    } catch (...) {
        // Out of memory for the report: the one place the end of a web view
        // that could not be made again is dropped; the window stays empty.
    }
}

std::optional<Error> wait_for(const TopLevelWindow& window, const EngineMaking& making) {
    MSG message{};
    while (!making.finished) {
        if (window.handle() == nullptr)
            return Error{"the window was closed before its web view was ready"};
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
            PostQuitMessage(static_cast<int>(message.wParam));
        if (got == 0 || got == -1)
            return Error{"the message loop ended before the web view was ready"};
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return std::nullopt;
}

}   // namespace shell::win32
