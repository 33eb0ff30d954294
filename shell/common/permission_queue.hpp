#pragma once
// The permission questions of one window, put to the student one at a time.
// A request is answered at once when the answers given so far decide it
// (permission_answers.hpp: a page the window does not keep, an empty origin,
// is refused without a question); otherwise it waits its turn. The question
// names the first waiting request; a camera or a microphone request also
// asks for the other one when the same origin waits for it, as a call asks
// for both: one question, one answer. The student's answer holds for the
// run and settles every waiting request it decides; a question that could
// not be put refuses the requests it was about, and nothing is remembered.
//
// `Request` is what a backend holds of one engine request (a reference to
// it, its deferral); the backend settles it when told, and never decides.

#include "common/permission_answers.hpp"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace shell {

// Whether every capability of `some` is in `all`.
constexpr bool covers(Capabilities all, Capabilities some) {
    for (Capability one : every_capability)
        if (some.has(one) && !all.has(one))
            return false;
    return true;
}

// A call's part: the camera, the microphone or both, and nothing else.
constexpr bool is_call(Capabilities asked) {
    return !asked.empty() && covers(Capability::camera | Capability::microphone, asked);
}

template <class Request> class PermissionQueue {
  public:
    struct Question {
        std::string origin;   // what the answer is remembered by
        std::string host;     // what the question names
        Capabilities asked;
    };

    // A request of the page of `origin`, whose host is `host`, for `asked`:
    // true or false when it is answered now, nothing when it waits for the
    // student (then see next_question). Throws only for want of memory,
    // before the request is kept.
    std::optional<bool> request(Request request, std::string origin, std::string host, Capabilities asked) {
        if (std::optional<bool> now = decided(origin, asked))
            return now;
        wait(std::move(request), std::move(origin), std::move(host), asked);
        return std::nullopt;
    }

    // The same in two steps, for a backend that must do something before a
    // request waits (take the engine's deferral): the answer, when there is
    // one without a question; and the request's wait, when there is not.
    std::optional<bool> decided(std::string_view origin, Capabilities asked) const {
        if (const Verdict verdict = answers_.verdict(origin, asked); verdict != Verdict::ask)
            return verdict == Verdict::allow;
        return std::nullopt;
    }
    void wait(Request request, std::string origin, std::string host, Capabilities asked) {
        waiting_.push_back(Waiting{std::move(request), std::move(origin), std::move(host), asked});
    }

    // The question to put now, which stays open until answered; nothing
    // while one is open or no request waits.
    std::optional<Question> next_question() {
        if (open_ || waiting_.empty())
            return std::nullopt;
        const Waiting& first = waiting_.front();
        Question question{first.origin, first.host, first.asked};
        if (is_call(first.asked))
            for (const Waiting& other : waiting_)
                if (other.origin == first.origin && is_call(other.asked))
                    question.asked = question.asked | other.asked;
        open_ = question;
        return question;
    }

    // The student's answer to the open question, or nothing when it could
    // not be put. `settle(request, allowed)` is called for each request the
    // answer decides, which then leaves the queue.
    template <class Settle> void answered(std::optional<bool> allowed, Settle settle) noexcept {
        if (!open_)
            return;
        const Question question = std::move(*open_);
        open_.reset();
        if (allowed) {
            try {
                answers_.remember(question.origin, question.asked, *allowed);
            } catch (...) {
                // Out of memory: the answer holds for the requests waiting now.
            }
        }
        std::erase_if(waiting_, [&](Waiting& request) {
            const bool about_it = request.origin == question.origin && covers(question.asked, request.asked);
            Verdict verdict = Verdict::ask;
            if (about_it)
                verdict = allowed.value_or(false) ? Verdict::allow : Verdict::deny;
            else
                verdict = verdict_of(request);
            if (verdict == Verdict::ask)
                return false;
            settle(request.request, verdict == Verdict::allow);
            return true;
        });
    }

    // Every waiting request is refused, for itself alone, and an open
    // question has nothing left to settle: the page that asked went. The
    // answers given stay.
    template <class Settle> void refuse_all(Settle settle) noexcept {
        for (Waiting& request : waiting_)
            settle(request.request, false);
        waiting_.clear();
        open_.reset();
    }

    bool asking() const noexcept { return open_.has_value(); }
    bool waiting() const noexcept { return !waiting_.empty(); }
    const PermissionAnswers& answers() const noexcept { return answers_; }

  private:
    struct Waiting {
        Request request;
        std::string origin;
        std::string host;
        Capabilities asked;
    };

    Verdict verdict_of(const Waiting& request) const noexcept {
        try {
            return answers_.verdict(request.origin, request.asked);
        } catch (...) {
            return Verdict::deny;   // out of memory to look the answers up: refused, as never asked
        }
    }

    PermissionAnswers answers_;   // for the run
    std::deque<Waiting> waiting_;
    std::optional<Question> open_;
};

}   // namespace shell
