#pragma once
// One making of the engine's web view: its environment, then its controller,
// each tried again from a new environment as the start-up rule says
// (common/start_up_rule.hpp); then, once its owner attached everything to
// the web view, the document-start scripts, added one after the other and
// waited for, and only then the first address. The engine makes all of it
// asynchronously, on this thread, through its message loop; the making is
// shared with the engine's completion handlers, which may still run after
// its owner gave up on it.

#include "engine_environment.hpp"
#include "loop_timers.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"
#include "top_level_window.hpp"
#include "webview2.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell::win32 {

struct EngineMaking;

// What a making hands over to the view it makes a web view for.
class MakingOwner {
  public:
    // An environment was made: the owner keeps it.
    virtual void environment_made(ICoreWebView2Environment* environment) = 0;
    // The attempt failed: the owner lets its environment go.
    virtual void release_environment() noexcept = 0;
    // The controller was made: the owner attaches everything to its web
    // view and answers it, or why it could not.
    virtual Result<ICoreWebView2*> controller_made(ComPtr<ICoreWebView2Controller> controller) = 0;
    // The making ended without a web view (`making.error`, `making.code`).
    virtual void making_failed(const EngineMaking& making) noexcept = 0;

  protected:
    ~MakingOwner() = default;
};

// What every making of one view is made from; the references are the
// view's, read only while it waits for the making.
struct EngineRecipe {
    TopLevelWindow& window;   // the web view's parent
    EnvironmentFactory factory;
    std::filesystem::path data_folder;
    const std::vector<DocumentStartScript>& scripts;
    LoopTimers& timers;   // the waits of the start-up rule
};

struct EngineMaking {
    // Starts making a web view for `owner` that then loads `address`.
    // `again`: after the browser process ended. Null when no memory is left
    // for it: the window then stays without a web view.
    static std::shared_ptr<EngineMaking> start(MakingOwner& owner, const EngineRecipe& recipe, std::wstring address,
                                               bool again) noexcept;

    // Nobody waits for it any more: what it still makes is closed.
    void abandon() noexcept { owner = nullptr; }

    MakingOwner* owner = nullptr;   // null once nobody waits for it any more
    const EngineRecipe* recipe = nullptr;
    std::wstring address;   // loaded once everything is attached
    bool again = false;
    bool finished = false;
    std::optional<Error> error;
    HRESULT code = S_OK;   // the engine's answer, when it failed
    std::size_t scripts_pending = 0;
    HRESULT scripts_result = S_OK;
    std::size_t failed_attempts = 0;

    void fail(Error why, HRESULT result) noexcept;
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
    void ended_without_web_view() noexcept;
};

// The build's answer for a first making that failed, once the start-up rule
// gave up: after the runtime-missing dialog, or the start-up failure's (what
// could not start and what to do) rather than a window that only vanishes.
Error report_failed_start(const TopLevelWindow& window, EngineMaking& making);

// A making after the browser process ended failed: from the message loop,
// the student is told, as at start, and the program ends, its report naming
// `product_name`. The task goes with `timers`.
void end_after_failed_remake(const EngineMaking& making, TopLevelWindow& window, LoopTimers& timers,
                             const std::string& product_name) noexcept;

// Runs a nested message loop until `making` finished, the window was closed,
// or the loop ended (a WM_QUIT taken here is put back for the main loop):
// the window's build must answer with success or an error. Answers why it
// stopped waiting, when it is not because the making finished.
std::optional<Error> wait_for(const TopLevelWindow& window, const EngineMaking& making);

}   // namespace shell::win32
