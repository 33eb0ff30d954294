// The owner of an engine event handler: the handler is removed, with the
// token the engine gave, when the owner goes, is moved, or takes another.

#include "engine_event.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::win32::ComPtr;
using shell::win32::EngineEvent;

struct Handler : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) noexcept override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
};

// An event source as the engine's objects are: tokens out, the same tokens back.
struct Source : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) noexcept override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --references; }

    HRESULT STDMETHODCALLTYPE add_Thing(Handler*, EventRegistrationToken* token) noexcept {
        if (refuse)
            return E_ACCESSDENIED;
        token->value = ++last_token;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_Thing(EventRegistrationToken token) noexcept {
        removed.push_back(token.value);
        return closed ? E_FAIL : S_OK;
    }

    ULONG references = 1;
    INT64 last_token = 40;
    bool refuse = false;
    bool closed = false;
    std::vector<INT64> removed;
};

HRESULT add_to(EngineEvent& event, Source& source) {
    Handler handler;
    return event.add<&Source::add_Thing, &Source::remove_Thing>(&source, ComPtr<Handler>(&handler));
}

TEST(EngineEvent, RemovesItsHandlerWithItsTokenOnceWhenItGoesIsMovedOrTakesAnother) {
    Source source;
    {
        EngineEvent first;
        ASSERT_EQ(add_to(first, source), S_OK);
        EXPECT_TRUE(first.added());
        EXPECT_EQ(source.references, 2u);   // the source stays until its handler is removed

        EngineEvent moved = std::move(first);
        EXPECT_FALSE(first.added());
        EXPECT_TRUE(source.removed.empty());

        ASSERT_EQ(add_to(moved, source), S_OK);   // takes another: the first goes
        EXPECT_EQ(source.removed, (std::vector<INT64>{41}));
    }
    EXPECT_EQ(source.removed, (std::vector<INT64>{41, 42}));
    EXPECT_EQ(source.references, 1u);
}

TEST(EngineEvent, AFailedAddHoldsNothingAndAFailedRemovalIsDropped) {
    Source source;
    source.refuse = true;
    EngineEvent refused;
    EXPECT_EQ(add_to(refused, source), E_ACCESSDENIED);
    EXPECT_FALSE(refused.added());
    refused.remove();
    EXPECT_TRUE(source.removed.empty());

    source.refuse = false;
    source.closed = true;   // as after the browser process ended
    {
        EngineEvent held;
        ASSERT_EQ(add_to(held, source), S_OK);
    }
    EXPECT_EQ(source.removed.size(), 1u);
    EXPECT_EQ(source.references, 1u);
}

}   // namespace
