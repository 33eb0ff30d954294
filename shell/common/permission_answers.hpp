#pragma once
// The student's answers to a site's requests for the camera, the microphone,
// the screen, notifications and the location, remembered for the run only.
// Plain C++, so that a test can hold the rules without a window. Which
// documents may be asked at all is kept_documents.hpp's rule.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace shell {

enum class Capability : unsigned {
    camera = 1U << 0,
    microphone = 1U << 1,
    screen = 1U << 2,
    notifications = 1U << 3,
    location = 1U << 4,
};

// A set of capabilities asked for together, such as the camera with the
// microphone for a call.
class Capabilities {
  public:
    constexpr Capabilities() = default;
    // Implicit: one capability is a set of one.
    constexpr Capabilities(Capability one) : bits_(static_cast<unsigned>(one)) {}
    constexpr Capabilities operator|(Capabilities other) const { return from_bits(bits_ | other.bits_); }
    constexpr bool has(Capability one) const { return (bits_ & static_cast<unsigned>(one)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const Capabilities&) const = default;

  private:
    static constexpr Capabilities from_bits(unsigned bits) {
        Capabilities set;
        set.bits_ = bits;
        return set;
    }
    unsigned bits_ = 0;
};
constexpr Capabilities operator|(Capability a, Capability b) {
    return Capabilities(a) | b;
}

inline constexpr Capability every_capability[] = {Capability::camera, Capability::microphone, Capability::screen,
                                                  Capability::notifications, Capability::location};

// The capability a Permissions API name stands for ("camera",
// "display-capture", "push", ...); nothing for a name of another kind.
std::optional<Capability> capability_named(std::string_view name) noexcept;

enum class Verdict { allow, deny, ask };

class PermissionAnswers {
  public:
    // What to do with a request for `asked` by `origin`, the serialized
    // origin of the page asking. An empty origin stands for a page the window
    // does not keep as its own: it is denied without a question, as is a
    // request for nothing. Any capability the student refused refuses the
    // whole request; one never answered yet asks for all of it again.
    Verdict verdict(std::string_view origin, Capabilities asked) const;

    // The student's answer for every capability of `asked`.
    void remember(const std::string& origin, Capabilities asked, bool allowed);

    // The answer given for one capability, if any.
    std::optional<bool> answer(std::string_view origin, Capability capability) const;

    // Every origin with the answer `allowed` for `capability`.
    template <class Visit> void each_origin(Capability capability, bool allowed, Visit visit) const {
        for (const auto& [key, value] : answers_)
            if (key.second == capability && value == allowed)
                visit(key.first);
    }

  private:
    std::map<std::pair<std::string, Capability>, bool> answers_;
};

// Requests an engine answers without a question of their own.
enum class UnaskedRequest {
    media_device_list,    // the media devices by name
    pointer_lock,         // the pointer held by the page, until Escape releases it
    several_downloads,    // several files at once (a lesson's handouts)
    autoplay,             // a recorded class that plays by itself
    persistent_storage,   // storage kept through a full disk
    other,                // the clipboard's contents, the device's sensors, its files, ... and any kind not known
};

// Whether `request` of the page of `origin` (empty for a page the window
// does not keep, which gets nothing) is allowed, given the answers so far.
bool allowed_without_question(const PermissionAnswers& answers, std::string_view origin,
                              UnaskedRequest request) noexcept;

}   // namespace shell
