#pragma once
// Ownership of GLib objects as std::unique_ptr, so that no unref is paired by
// hand: each kind of thing GLib hands out goes back through its own release.

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace shell::gtk {

// A deleter that hands what it holds back to GLib's own `release`.
template <auto release> struct ReleaseWith {
    template <class T> void operator()(T* owned) const noexcept { release(owned); }
};

template <class T> using GObjectPtr = std::unique_ptr<T, ReleaseWith<&g_object_unref>>;
using GCharPtr = std::unique_ptr<gchar, ReleaseWith<&g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<&g_bytes_unref>>;

// Takes over a reference that GLib handed to us (transfer full).
template <class T> GObjectPtr<T> adopt(T* object) noexcept {
    return GObjectPtr<T>(object);
}

// The GError a GLib call may set, owned for as long as it is wanted:
// `g_call(..., error.out())`. Named rather than a temporary per call, so
// that two calls in one expression (`a(error.out()) && b(error.out())`)
// leave the error of the one that failed: each out() frees what an earlier
// call left, and GLib is always handed an empty place, as it requires.
class GErrorOwner {
  public:
    GErrorOwner() = default;
    GErrorOwner(const GErrorOwner&) = delete;
    GErrorOwner& operator=(const GErrorOwner&) = delete;
    ~GErrorOwner() { clear(); }

    GError** out() noexcept {
        clear();
        return &raw_;
    }
    GError* get() const noexcept { return raw_; }
    GError* operator->() const noexcept { return raw_; }
    explicit operator bool() const noexcept { return raw_ != nullptr; }

  private:
    void clear() noexcept {
        if (raw_ != nullptr)
            g_error_free(raw_);
        raw_ = nullptr;
    }
    GError* raw_ = nullptr;
};

}   // namespace shell::gtk
