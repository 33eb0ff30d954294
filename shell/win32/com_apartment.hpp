#pragma once
// The UI thread's COM apartment. The web engine's objects are single
// threaded and need a single-threaded apartment on the thread that makes
// them; without one, making the environment fails.

#include "shell/result.hpp"

namespace shell::win32 {

class ComApartment {
  public:
    // Enters a single-threaded apartment on the calling thread, or joins the
    // one it is already in. A thread already in a multithreaded apartment
    // cannot host the engine: that is an error with a description.
    static Result<ComApartment> enter();

    ComApartment(ComApartment&& other) noexcept;
    ComApartment& operator=(ComApartment&& other) noexcept;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // Leaves it again, on the thread that entered it.
    ~ComApartment();

  private:
    ComApartment() = default;
    bool entered_ = false;
};

}   // namespace shell::win32
