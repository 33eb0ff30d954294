#include "pop_up_stand_ins.hpp"

#include "engine_callback.hpp"
#include "engine_event.hpp"

#include <utility>

namespace shell::win32 {

struct PopUpStandIns::State {
    LoadInPlace load_in_place;
    bool closed = false;   // the owner has gone: what is still made is closed at once
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> web_view;
    EngineEvent navigation_starting;

    void close_stand_in() noexcept {
        navigation_starting.remove();
        if (controller)
            controller->Close();
        web_view.Reset();
        controller.Reset();
    }

    // The stand-in's navigation: never its own; its address is the window's.
    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) noexcept {
        args->put_Cancel(TRUE);
        // An address that cannot be read loads nothing, as one whose road
        // leads nowhere.
        const std::wstring address = engine_address(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
        if (!address.empty() && load_in_place)
            load_in_place(address);
        return S_OK;
    }

    // Sets up `made` as the stand-in; false when the engine refused a step.
    bool take(ICoreWebView2Controller* made, ICoreWebView2NewWindowRequestedEventArgs* args) {
        close_stand_in();
        controller = made;
        controller->put_IsVisible(FALSE);
        if (FAILED(controller->get_CoreWebView2(&web_view)) || !web_view)
            return false;
        State* self = this;   // the handler goes before the state does (close_stand_in)
        const HRESULT added =
            navigation_starting.add<&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting>(
                web_view.Get(),
                NavigationStarting::make([self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* starting) {
                    return self->on_navigation_starting(starting);
                }));
        if (FAILED(added))
            return false;
        return SUCCEEDED(args->put_NewWindow(web_view.Get()));
    }
};

PopUpStandIns::PopUpStandIns(LoadInPlace load_in_place) : state_(std::make_shared<State>()) {
    state_->load_in_place = std::move(load_in_place);
}

PopUpStandIns::~PopUpStandIns() {
    close();
}

void PopUpStandIns::close() noexcept {
    state_->closed = true;
    state_->close_stand_in();
    // Later stand-ins start afresh; one still being made keeps the state it
    // was made for, which says it is closed.
    try {
        auto next = std::make_shared<State>();
        next->load_in_place = state_->load_in_place;
        state_ = std::move(next);
    } catch (...) {
        // Out of memory: the closed state stays, and later pop-ups get no
        // stand-in (handled without a window).
    }
}

void PopUpStandIns::answer(ICoreWebView2Environment* environment, HWND parent,
                           ICoreWebView2NewWindowRequestedEventArgs* args) noexcept {
    if (environment == nullptr || state_->closed)
        return;
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(&deferral)) || !deferral)
        return;
    try {
        ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request(args);
        std::shared_ptr<State> state = state_;
        auto made = ControllerCreated::make(
            [state, request, deferral](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                try {
                    if (state->closed || FAILED(result) || controller == nullptr ||
                        !state->take(controller, request.Get())) {
                        // Nobody is left to take it, or the engine refused a
                        // step: the opener keeps the window handled without one.
                        if (controller != nullptr && controller != state->controller.Get())
                            controller->Close();
                        else
                            state->close_stand_in();
                    }
                } catch (...) {
                    state->close_stand_in();   // out of memory: as refused
                }
                deferral->Complete();
                return S_OK;
            });
        if (FAILED(environment->CreateCoreWebView2Controller(parent, made.Get())))
            deferral->Complete();
    } catch (...) {
        // Out of memory: handled without a window.
        deferral->Complete();
    }
}

}   // namespace shell::win32
