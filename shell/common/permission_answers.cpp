/*
 * Maps permission names to capabilities and keeps one yes or no for each pair of origin and
 * capability. A request for several is stored and judged one capability at a time, so an answer
 * given for camera and microphone together later counts for the camera alone.
 */
#include "permission_answers.hpp"

namespace shell {

std::optional<Capability> capability_named(std::string_view name) noexcept {
    if (name == "camera")
        return Capability::camera;
    if (name == "microphone")
        return Capability::microphone;
    if (name == "display-capture")
        return Capability::screen;
    if (name == "notifications" || name == "push")
        return Capability::notifications;
    if (name == "geolocation")
        return Capability::location;
    return std::nullopt;
}

Verdict PermissionAnswers::verdict(std::string_view origin, Capabilities asked) const {
    if (origin.empty() || asked.empty())
        return Verdict::deny;
    bool all_allowed = true;
    for (Capability capability : every_capability) {
        if (!asked.has(capability))
            continue;
        std::optional<bool> given = answer(origin, capability);
        // An unanswered capability does not end the loop, as a later one may be refused: camera
        // unanswered and microphone refused gives deny, not ask.
        if (given == false)
            return Verdict::deny;
        all_allowed = all_allowed && given == true;
    }
    return all_allowed ? Verdict::allow : Verdict::ask;
}

void PermissionAnswers::remember(const std::string& origin, Capabilities asked, bool allowed) {
    if (origin.empty())
        return;
    // A newer answer replaces the older one for the same pair.
    for (Capability capability : every_capability)
        if (asked.has(capability))
            answers_.insert_or_assign({origin, capability}, allowed);
}

std::optional<bool> PermissionAnswers::answer(std::string_view origin, Capability capability) const {
    auto found = answers_.find({std::string(origin), capability});
    if (found == answers_.end())
        return std::nullopt;
    return found->second;
}

}   // namespace shell
