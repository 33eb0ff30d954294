#include "permission_prompts.hpp"

#include "engine_prompts.hpp"
#include "permission_question.hpp"
#include "text.hpp"

#include "common/kept_documents.hpp"

#include <chrono>
#include <optional>
#include <utility>

namespace shell::win32 {
namespace {

// The capability the student is asked about for a kind that permission_answer
// puts to the student.
Capability capability_of(COREWEBVIEW2_PERMISSION_KIND kind) noexcept {
    switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return Capability::camera;
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return Capability::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return Capability::notifications;
    default: return Capability::location;
    }
}

bool is_media(Capability capability) noexcept {
    return capability == Capability::camera || capability == Capability::microphone;
}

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

}   // namespace

struct PermissionPrompts::State {
    struct Waiting {
        ComPtr<ICoreWebView2PermissionRequestedEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
        std::string origin;   // what the answer is remembered by
        std::string host;     // what the question names
        Capability capability;
    };

    PermissionAnswers answers;
    std::deque<Waiting> waiting;
    HWND owner = nullptr;
    bool asking = false;   // a question is posted or on screen
    LoopTimers loop;

    static void settle(Waiting& request, bool allowed) noexcept {
        set_state(request.args.Get(), allowed);
        // The one place a failed completion is dropped: the engine then
        // keeps the page waiting, as it would for a question not answered.
        request.deferral->Complete();
    }

    // Settles the waiting requests of `origin` for `asked` with the
    // student's answer, then those the answers given so far decide.
    void settle_answered(const std::string& origin, Capabilities asked, bool allowed) noexcept {
        std::deque<Waiting> left;
        for (Waiting& request : waiting) {
            const bool answered = request.origin == origin && asked.has(request.capability);
            const Verdict verdict = answered ? (allowed ? Verdict::allow : Verdict::deny)
                                             : answers.verdict(request.origin, request.capability);
            if (verdict == Verdict::ask) {
                try {
                    left.push_back(std::move(request));
                    continue;
                } catch (...) {
                    // Out of memory to keep it waiting: refused, below.
                }
            }
            settle(request, verdict == Verdict::allow);
        }
        waiting = std::move(left);
    }

    void refuse_all() noexcept {
        for (Waiting& request : waiting)
            settle(request, false);
        waiting.clear();
    }

    // Asks about the first waiting request from the message loop, once this
    // callback of the engine has returned.
    static void post_question(const std::shared_ptr<State>& state) noexcept {
        if (state->asking || state->waiting.empty())
            return;
        std::weak_ptr<State> weak = state;
        state->asking = true;
        if (state->loop.after(std::chrono::milliseconds(0), [weak] { ask_first(weak); }) == 0) {
            state->asking = false;
            state->refuse_all();   // no way to ask later: refused, each for itself
        }
    }

    static void ask_first(const std::weak_ptr<State>& weak) noexcept {
        std::string origin;
        std::string host;
        Capabilities asked;
        HWND owner = nullptr;
        {
            std::shared_ptr<State> state = weak.lock();
            if (!state)
                return;
            if (state->waiting.empty()) {
                state->asking = false;
                return;
            }
            const Waiting& first = state->waiting.front();
            try {
                origin = first.origin;
                host = first.host;
            } catch (...) {
                // Out of memory for the names: the first request is refused.
                settle(state->waiting.front(), false);
                state->waiting.pop_front();
                state->asking = false;
                post_question(state);
                return;
            }
            asked = first.capability;
            // A call asks for the camera and the microphone together: one
            // question for both.
            if (is_media(first.capability))
                for (const Waiting& other : state->waiting)
                    if (other.origin == origin && is_media(other.capability))
                        asked = asked | other.capability;
            owner = state->owner;
        }
        // Modal: the window's messages, the engine's events among them, go
        // on meanwhile, and the view may even go. Nothing of it is held here.
        std::optional<bool> allowed;
        try {
            if (const PermissionQuestion& question = permission_question())
                allowed = question(owner, host, asked);
        } catch (...) {
            allowed.reset();   // a question that failed: not answered
        }
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;   // the view went while the student was asked
        state->asking = false;
        if (allowed) {
            try {
                state->answers.remember(origin, asked, *allowed);
            } catch (...) {
                // Out of memory: the answer holds for the requests waiting now.
            }
        }
        // Not answered: refused, for the requests it was about alone.
        state->settle_answered(origin, asked, allowed.value_or(false));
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
        std::optional<url::Url> kept;
        LPWSTR raw = nullptr;
        if (SUCCEEDED(args->get_Uri(&raw)))
            kept = kept_web_address(keeps, to_utf8(take_engine_string(raw)));
        const PermissionAnswer answer = permission_answer(kind, kept.has_value());
        if (answer != PermissionAnswer::student_question) {
            set_state(args, answer == PermissionAnswer::allowed);
            return S_OK;
        }
        const Capability capability = capability_of(kind);
        std::string origin = web_origin(*kept);
        if (const Verdict verdict = state_->answers.verdict(origin, capability); verdict != Verdict::ask) {
            set_state(args, verdict == Verdict::allow);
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
        state_->waiting.push_back(State::Waiting{ComPtr<ICoreWebView2PermissionRequestedEventArgs>(args), deferral,
                                                 std::move(origin), kept->host(), capability});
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

}   // namespace shell::win32
