#pragma once
// One handler added to one of the engine's events, owned: the owner removes
// it when it goes, so a component that subscribes in its constructor is rid
// of its handlers in its destructor, and no token is ever removed by hand.
//
//     EngineEvent started;
//     HRESULT added = started.add<&ICoreWebView2::add_NavigationStarting,
//                                 &ICoreWebView2::remove_NavigationStarting>(web_view, handler);
//
// The engine hands back a token for each handler it adds, and takes the same
// token back to remove it from the same object. After the engine closed the
// web view (its browser process ended) removing fails and the handler is
// gone with it all the same: the removal's result is dropped here, and only
// here.

#include "webview2.hpp"

#include <utility>

namespace shell::win32 {

class EngineEvent {
  public:
    EngineEvent() noexcept = default;
    EngineEvent(const EngineEvent&) = delete;
    EngineEvent& operator=(const EngineEvent&) = delete;
    EngineEvent(EngineEvent&& other) noexcept { *this = std::move(other); }
    EngineEvent& operator=(EngineEvent&& other) noexcept {
        if (this != &other) {
            remove();
            source_ = std::move(other.source_);
            remover_ = std::exchange(other.remover_, nullptr);
            token_ = std::exchange(other.token_, EventRegistrationToken{});
        }
        return *this;
    }
    ~EngineEvent() { remove(); }

    // Adds `handler` to `source` through `Add`, after removing the handler
    // this owner held; `Remove` takes it away again. Answers the engine's
    // code; on a failure the owner holds nothing.
    template <auto Add, auto Remove, class Source, class Handler>
    HRESULT add(Source* source, const ComPtr<Handler>& handler) noexcept {
        remove();
        if (source == nullptr || !handler)
            return E_POINTER;
        EventRegistrationToken token{};
        if (HRESULT added = (source->*Add)(handler.Get(), &token); FAILED(added))
            return added;
        source_ = ComPtr<IUnknown>(static_cast<IUnknown*>(source));
        token_ = token;
        remover_ = [](IUnknown* object, EventRegistrationToken held) noexcept {
            (void)(static_cast<Source*>(object)->*Remove)(held);   // see above
        };
        return S_OK;
    }

    bool added() const noexcept { return remover_ != nullptr; }

    // Removes the handler now, if there is one.
    void remove() noexcept {
        if (remover_ != nullptr && source_)
            remover_(source_.Get(), token_);
        remover_ = nullptr;
        source_.Reset();
        token_ = EventRegistrationToken{};
    }

  private:
    ComPtr<IUnknown> source_;   // the object the handler was added to, kept until it is removed
    void (*remover_)(IUnknown*, EventRegistrationToken) noexcept = nullptr;
    EventRegistrationToken token_{};
};

// The address an engine object reports through `get` (get_Uri and the like),
// or empty when it cannot say.
template <class Source, class Get> std::wstring engine_address(Source* source, Get get) noexcept {
    LPWSTR raw = nullptr;
    if (source == nullptr || FAILED((source->*get)(&raw)))
        return {};
    try {
        return take_engine_string(raw);
    } catch (...) {
        return {};   // no memory for the copy: as if the engine could not say
    }
}

}   // namespace shell::win32
