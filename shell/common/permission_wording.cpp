/*
 * Builds the permission question's text by filling the host and the name of what is asked into a
 * template.
 */
#include "permission_wording.hpp"

#include "arabic_texts.hpp"

namespace shell {
namespace {

// The first match wins, so the pair is tested before either device alone; otherwise a call would
// be named as camera only. Location is what remains.
std::string_view what_is_asked(Capabilities asked) {
    if (asked.has(Capability::camera) && asked.has(Capability::microphone))
        return texts::permission_camera_and_microphone;
    if (asked.has(Capability::camera))
        return texts::permission_camera;
    if (asked.has(Capability::microphone))
        return texts::permission_microphone;
    if (asked.has(Capability::screen))
        return texts::permission_screen;
    if (asked.has(Capability::notifications))
        return texts::permission_notifications;
    return texts::permission_location;
}

}   // namespace

std::string permission_question_text(std::string_view host, Capabilities asked) {
    // The host in its own direction, so that its dots and port stay in place.
    std::string isolated(texts::left_to_right_isolate);
    // Closes the isolate, so the forced direction ends with the host and the sentence around it
    // keeps its own.
    isolated.append(host).append(texts::pop_directional_isolate);
    return texts::fill(texts::fill(texts::permission_question, "{host}", isolated), "{what}", what_is_asked(asked));
}

}   // namespace shell
