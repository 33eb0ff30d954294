#include "permission_prompts.hpp"

#include "engine_callback.hpp"
#include "engine_failure.hpp"
#include "engine_prompts.hpp"
#include "permission_question.hpp"
#include "saved_permissions.hpp"
#include "text.hpp"

#include "common/kept_documents.hpp"
#include "common/permission_queue.hpp"

#include <chrono>
#include <optional>
#include <utility>

namespace shell::win32 {
namespace {

// Whatever state the request ends with is for it alone: the engine keeps
// nothing of it. A runtime older than SavesInProfile (1.0.1661) has no
// profile of permissions to keep it in.
void for_this_request_only(ICoreWebView2PermissionRequestedEventArgs* args) noexcept {
    if (auto this_request_only =
            query<ICoreWebView2PermissionRequestedEventArgs3>(args, IID_ICoreWebView2PermissionRequestedEventArgs3))
        this_request_only->put_SavesInProfile(FALSE);
}

// The answer, for this request alone.
void set_state(ICoreWebView2PermissionRequestedEventArgs* args, bool allowed) noexcept {
    for_this_request_only(args);
    args->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

// An engine request kept waiting for the student: the engine reads its
// state once the deferral completes.
struct Pending {
    ComPtr<ICoreWebView2PermissionRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
};

void settle(Pending& request, bool allowed) noexcept {
    set_state(request.args.Get(), allowed);
    // The one place a failed completion is dropped: the engine then keeps
    // the page waiting, as it would for a question not answered.
    request.deferral->Complete();
}

}   // namespace

struct PermissionPrompts::State {
    PermissionQueue<Pending> queue;   // its answers hold for the run
    HWND owner = nullptr;
    bool posted = false;      // a question is posted, not yet put
    bool on_screen = false;   // a question is up, modal, whatever the queue knows of it
    LoopTimers loop;

    void refuse_all() noexcept { queue.refuse_all(&settle); }

    // Asks the next question from the message loop, once this callback of
    // the engine has returned.
    static void post_question(const std::shared_ptr<State>& state) noexcept {
        if (state->posted || state->on_screen || state->queue.asking() || !state->queue.waiting())
            return;
        std::weak_ptr<State> weak = state;
        state->posted = true;
        if (state->loop.after(std::chrono::milliseconds(0), [weak] { ask_next(weak); }) == 0) {
            state->posted = false;
            state->refuse_all();   // no way to ask later: refused, each for itself
        }
    }

    static void ask_next(const std::weak_ptr<State>& weak) noexcept {
        std::optional<PermissionQueue<Pending>::Question> question;
        HWND owner = nullptr;
        if (std::shared_ptr<State> state = weak.lock()) {
            state->posted = false;
            try {
                question = state->queue.next_question();
            } catch (...) {
                state->refuse_all();   // out of memory for the names: nothing can be asked
            }
            owner = state->owner;
            if (!question)
                return;
            state->on_screen = true;
        }
        // Modal: the window's messages, the engine's events among them, go
        // on meanwhile, and the view may even go. Nothing of it is held here.
        std::optional<bool> allowed;
        try {
            if (const PermissionQuestion& ask = permission_question())
                allowed = ask(owner, question->host, question->asked);
        } catch (...) {
            allowed.reset();   // a question that failed: not answered
        }
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;   // the window went while the student was asked
        state->on_screen = false;
        state->queue.answered(allowed, &settle);
        post_question(state);
    }
};

PermissionPrompts::PermissionPrompts() : state_(std::make_shared<State>()) {}

PermissionPrompts::~PermissionPrompts() {
    end_questions();
}

void PermissionPrompts::end_questions() noexcept {
    state_->refuse_all();
}

HRESULT PermissionPrompts::on_requested(ICoreWebView2PermissionRequestedEventArgs* args, const KeepsAddress& keeps,
                                        HWND owner) noexcept {
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    if (FAILED(args->get_PermissionKind(&kind)))
        kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    ComPtr<ICoreWebView2Deferral> deferral;
    try {
        const std::optional<url::Url> kept =
            kept_web_address(keeps, to_utf8(engine_address(args, &ICoreWebView2PermissionRequestedEventArgs::get_Uri)));
        const std::string origin = kept ? web_origin(*kept) : std::string();
        const std::optional<Capability> capability = asked_capability(kind);
        if (!capability) {
            set_state(args, allowed_without_question(state_->queue.answers(), origin, unasked_request(kind)));
            return S_OK;
        }
        if (const std::optional<bool> now = state_->queue.decided(origin, *capability)) {
            set_state(args, *now);
            return S_OK;
        }
        // Said now as well as with the answer: the engine reads the
        // arguments again only once the deferral completes.
        for_this_request_only(args);
        if (FAILED(args->GetDeferral(&deferral)) || !deferral) {
            // The student cannot be asked without keeping the engine waiting
            // in its callback: refused, for this request.
            set_state(args, false);
            return S_OK;
        }
        state_->queue.wait(Pending{ComPtr<ICoreWebView2PermissionRequestedEventArgs>(args), deferral}, origin,
                           kept->host(), *capability);
        state_->owner = owner;
        State::post_question(state_);
    } catch (...) {
        // Out of memory for the origin or the queue: refused, as an origin
        // the window does not keep. A deferral taken completes with it.
        set_state(args, false);
        if (deferral)
            deferral->Complete();
    }
    return S_OK;
}

PermissionRequests::PermissionRequests(PermissionPrompts& prompts, const KeepsAddress& keeps,
                                       std::function<HWND()> owner)
    : prompts_(prompts), keeps_(keeps), owner_(std::move(owner)) {}

Result<std::unique_ptr<PermissionRequests>> PermissionRequests::make(ICoreWebView2* web_view,
                                                                     PermissionPrompts& prompts,
                                                                     const KeepsAddress& keeps,
                                                                     std::function<HWND()> owner) {
    std::unique_ptr<PermissionRequests> requests(new PermissionRequests(prompts, keeps, std::move(owner)));
    forget_saved_permissions(web_view);
    PermissionRequests* answering = requests.get();
    if (HRESULT added = requests->requested_.add<&ICoreWebView2::add_PermissionRequested,
                                                 &ICoreWebView2::remove_PermissionRequested>(
            web_view,
            PermissionRequested::make([answering](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                return answering->prompts_.on_requested(args, answering->keeps_,
                                                        answering->owner_ ? answering->owner_() : nullptr);
            }));
        FAILED(added))
        return engine_failure("permission requests could not be answered", added);
    return requests;
}

PermissionRequests::~PermissionRequests() {
    requested_.remove();
    prompts_.end_questions();
}

}   // namespace shell::win32
