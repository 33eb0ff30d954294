#pragma once
// Whether the network may have come back, told on the window's own thread.
// The system tells of a change to an IP interface (one added, its address or
// state changed) on a thread of its own; that notice is only posted to a
// message-only window here, and the work it starts runs from the message
// loop, as every other event of the window's does. The source of the
// notices is replaceable, so that a test can say "the network came back".

#include "win32.hpp"

#include <atomic>
#include <functional>
#include <memory>

namespace shell::win32 {

// Starts listening and calls `changed`, from any thread, each time the
// network may have come back. Answers what stops listening: once it has
// returned, `changed` is never called again. An empty answer: nothing could
// be listened to.
using NetworkChangeSource = std::function<std::function<void()>(std::function<void()> changed)>;

// NotifyIpInterfaceChange, stopped with CancelMibChangeNotify2.
NetworkChangeSource ip_interface_changes();

// The source every watch made from now on listens to.
NetworkChangeSource& network_change_source();

class NetworkWatch {
  public:
    // `on_change` runs on the thread that makes the watch, from its message loop.
    explicit NetworkWatch(std::function<void()> on_change) : on_change_(std::move(on_change)) {}
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;
    // Stops listening before the window that takes the notices goes.
    ~NetworkWatch();

    // Starts listening, the first time only. A source that cannot start
    // leaves the watch deaf: the one place that failure is dropped, since
    // the retries' own timer still runs.
    void start() noexcept;

  private:
    static bool register_class() noexcept;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    std::function<void()> on_change_;
    HWND window_ = nullptr;
    bool started_ = false;
    // Set by a notice posted and not yet taken: a burst of notices (every
    // interface and address of an adapter that comes up) posts one message.
    std::shared_ptr<std::atomic<bool>> posted_ = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> stop_;
};

}   // namespace shell::win32
