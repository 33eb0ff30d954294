// The permission questions of a window: one at a time, the rest waiting
// their turn, a call's camera and microphone one question, and each answer
// settling exactly the requests it decides.

#include "common/permission_queue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace shell {
namespace {

constexpr const char* portal = "https://portal.example";
constexpr const char* other = "https://other.example";

// What each request ended with, by its number.
struct Settled {
    std::map<int, bool> ends;
    void operator()(int request, bool allowed) {
        EXPECT_FALSE(ends.contains(request)) << "settled twice: " << request;
        ends[request] = allowed;
    }
};

TEST(PermissionQueue, AsksOneQuestionAtATimeAndACallsCameraAndMicrophoneTogether) {
    PermissionQueue<int> queue;
    Settled settled;
    EXPECT_EQ(queue.request(1, portal, "portal.example", Capability::camera), std::nullopt);
    EXPECT_EQ(queue.request(2, other, "other.example", Capability::microphone), std::nullopt);
    EXPECT_EQ(queue.request(3, portal, "portal.example", Capability::microphone), std::nullopt);
    EXPECT_EQ(queue.request(4, portal, "portal.example", Capability::location), std::nullopt);

    auto first = queue.next_question();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->host, "portal.example");
    EXPECT_EQ(first->asked, Capability::camera | Capability::microphone);   // 1 and 3, not the location
    EXPECT_EQ(queue.next_question(), std::nullopt);                         // one open at a time

    queue.answered(true, std::ref(settled));
    EXPECT_EQ(settled.ends, (std::map<int, bool>{{1, true}, {3, true}}));

    auto second = queue.next_question();   // the other origin's turn, in the order they came
    ASSERT_TRUE(second);
    EXPECT_EQ(second->origin, other);
    EXPECT_EQ(second->asked, Capabilities(Capability::microphone));
    queue.answered(false, std::ref(settled));
    EXPECT_EQ(settled.ends.at(2), false);

    auto third = queue.next_question();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->asked, Capabilities(Capability::location));
    queue.answered(true, std::ref(settled));
    EXPECT_EQ(settled.ends.size(), 4u);
    EXPECT_FALSE(queue.waiting());
    EXPECT_EQ(queue.next_question(), std::nullopt);
}

TEST(PermissionQueue, AnAnswerHoldsForTheRunAndSettlesWhatItDecides) {
    PermissionQueue<int> queue;
    Settled settled;
    ASSERT_EQ(queue.request(1, portal, "portal.example", Capability::notifications), std::nullopt);
    ASSERT_EQ(queue.request(2, other, "other.example", Capability::notifications), std::nullopt);
    ASSERT_TRUE(queue.next_question());
    // Asked again while the question is open: waits, and the answer settles it too.
    ASSERT_EQ(queue.request(3, portal, "portal.example", Capability::notifications), std::nullopt);
    queue.answered(false, std::ref(settled));
    EXPECT_EQ(settled.ends, (std::map<int, bool>{{1, false}, {3, false}}));

    // Later requests are answered at once, with no question; another
    // origin's still waits for its own.
    struct Case {
        const char* origin;
        Capabilities asked;
        std::optional<bool> now;
    };
    const Case cases[] = {
        {portal, Capability::notifications, false},
        {"", Capability::camera, false},   // a page the window does not keep: never asked
        {portal, Capability::camera, std::nullopt},
    };
    int number = 10;
    for (const Case& c : cases)
        EXPECT_EQ(queue.request(number++, c.origin, "portal.example", c.asked), c.now) << c.origin;
    auto next = queue.next_question();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->origin, other);
}

TEST(PermissionQueue, AQuestionNotPutRefusesOnlyItsRequestsAndRemembersNothing) {
    PermissionQueue<int> queue;
    Settled settled;
    ASSERT_EQ(queue.request(1, portal, "portal.example", Capability::location), std::nullopt);
    ASSERT_EQ(queue.request(2, portal, "portal.example", Capability::camera), std::nullopt);
    ASSERT_TRUE(queue.next_question());
    queue.answered(std::nullopt, std::ref(settled));
    EXPECT_EQ(settled.ends, (std::map<int, bool>{{1, false}}));
    EXPECT_EQ(queue.answers().answer(portal, Capability::location), std::nullopt);
    EXPECT_EQ(queue.request(3, portal, "portal.example", Capability::location), std::nullopt);   // asked again

    // The page goes: everything waiting is refused, the open question
    // settles nothing more, and the answers given stay.
    ASSERT_TRUE(queue.next_question());
    queue.refuse_all(std::ref(settled));
    EXPECT_EQ(settled.ends, (std::map<int, bool>{{1, false}, {2, false}, {3, false}}));
    EXPECT_FALSE(queue.asking());
    queue.answered(true, std::ref(settled));   // the answer of a question the page outlived
    EXPECT_EQ(queue.answers().answer(portal, Capability::camera), std::nullopt);
}

}   // namespace
}   // namespace shell
