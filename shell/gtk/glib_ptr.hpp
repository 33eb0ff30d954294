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
using GErrorPtr = std::unique_ptr<GError, ReleaseWith<&g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<&g_bytes_unref>>;

// Takes over a reference that GLib handed to us (transfer full).
template <class T> GObjectPtr<T> adopt(T* object) noexcept {
    return GObjectPtr<T>(object);
}

// Collects a GError out-parameter into an owner: `g_call(..., out_error(e))`.
class OutError {
  public:
    explicit OutError(GErrorPtr& owner) noexcept : owner_(owner) {}
    ~OutError() { owner_.reset(raw_); }
    operator GError**() noexcept { return &raw_; }

  private:
    GErrorPtr& owner_;
    GError* raw_ = nullptr;
};
inline OutError out_error(GErrorPtr& owner) noexcept {
    return OutError(owner);
}

}   // namespace shell::gtk
