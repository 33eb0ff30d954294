#pragma once
// Ownership of GLib objects as std::unique_ptr, so that no unref is paired by
// hand. One deleter per kind of thing GLib hands out.

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};

template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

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
