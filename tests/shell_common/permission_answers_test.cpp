// The answers a window keeps for the run: who is asked, who is refused
// without a question, and how an answer carries over to later requests.

#include "common/permission_answers.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

constexpr const char* portal = "https://portal.example";
constexpr const char* google = "https://accounts.google.com";

TEST(PermissionAnswers, AsksOnceThenKeepsTheAnswerPerOriginAndCapability) {
    PermissionAnswers answers;
    EXPECT_EQ(answers.verdict(portal, Capability::notifications), Verdict::ask);
    answers.remember(portal, Capability::notifications, true);
    answers.remember(portal, Capability::location, false);
    answers.remember("", Capability::location, true);   // never kept: the empty origin stays refused

    struct Case {
        const char* origin;
        Capabilities asked;
        Verdict expected;
    };
    const Case cases[] = {
        {portal, Capability::notifications, Verdict::allow},
        {portal, Capability::location, Verdict::deny},
        {portal, Capability::camera, Verdict::ask},                                 // another capability
        {google, Capability::notifications, Verdict::ask},                          // another origin
        {"https://portal.example:8443", Capability::notifications, Verdict::ask},   // another port
        {"http://portal.example", Capability::notifications, Verdict::ask},         // another scheme
        {"", Capability::notifications, Verdict::deny},   // a document the window does not keep
        {portal, Capabilities{}, Verdict::deny},          // a request for nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(answers.verdict(c.origin, c.asked), c.expected) << c.origin;
}

TEST(PermissionAnswers, CameraWithMicrophoneIsAllowedOnlyWhenBothAre) {
    PermissionAnswers answers;
    answers.remember(portal, Capability::camera, true);
    EXPECT_EQ(answers.verdict(portal, Capability::camera | Capability::microphone), Verdict::ask);

    answers.remember(portal, Capability::camera | Capability::microphone, true);
    EXPECT_EQ(answers.verdict(portal, Capability::microphone), Verdict::allow);
    EXPECT_EQ(answers.verdict(portal, Capability::camera | Capability::microphone), Verdict::allow);

    // A later refusal of one refuses the pair, and replaces the earlier answer.
    answers.remember(portal, Capability::microphone, false);
    EXPECT_EQ(answers.verdict(portal, Capability::camera | Capability::microphone), Verdict::deny);
    EXPECT_EQ(answers.answer(portal, Capability::microphone), false);
    EXPECT_EQ(answers.answer(portal, Capability::camera), true);
    EXPECT_EQ(answers.answer(portal, Capability::screen), std::nullopt);
}

TEST(PermissionAnswers, RequestsWithoutAQuestionGoOnlyToTheWindowsOwnPages) {
    PermissionAnswers answers;
    answers.remember(google, Capability::microphone, true);
    struct Case {
        const char* origin;
        UnaskedRequest request;
        bool allowed;
    };
    const Case cases[] = {
        {portal, UnaskedRequest::pointer_lock, true},
        {portal, UnaskedRequest::several_downloads, true},
        {portal, UnaskedRequest::autoplay, true},
        {portal, UnaskedRequest::persistent_storage, true},
        {portal, UnaskedRequest::other, false},               // the clipboard and the like: never
        {portal, UnaskedRequest::media_device_list, false},   // not before a call was allowed
        {google, UnaskedRequest::media_device_list, true},    // once it was
        {"", UnaskedRequest::autoplay, false},                // a page the window does not keep gets nothing
        {"", UnaskedRequest::media_device_list, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allowed_without_question(answers, c.origin, c.request), c.allowed)
            << c.origin << " " << static_cast<int>(c.request);
}

TEST(PermissionAnswers, ThePermissionsApiNamesTheFiveCapabilities) {
    struct Case {
        const char* name;
        std::optional<Capability> capability;
    };
    const Case cases[] = {
        {"camera", Capability::camera},
        {"microphone", Capability::microphone},
        {"display-capture", Capability::screen},
        {"notifications", Capability::notifications},
        {"push", Capability::notifications},
        {"geolocation", Capability::location},
        {"clipboard-read", std::nullopt},   // the engine's own to answer
        {"midi", std::nullopt},
        {"Camera", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capability_named(c.name), c.capability) << c.name;
}

}   // namespace
}   // namespace shell
