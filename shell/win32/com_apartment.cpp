#include "com_apartment.hpp"

#include "failure.hpp"
#include "win32.hpp"

#include <objbase.h>

#include <utility>

namespace shell::win32 {

Result<ComApartment> ComApartment::enter() {
    // Without the OLE1 DDE window, which nothing here needs and which only
    // answers broadcasts.
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (entered == RPC_E_CHANGED_MODE)
        return failure("the main thread is already in a multithreaded COM apartment, where the web view cannot live",
                       static_cast<std::uint32_t>(entered));
    if (FAILED(entered))
        return failure("COM could not be initialised for the web view", static_cast<std::uint32_t>(entered));
    // S_OK and S_FALSE (already in a single-threaded one) both take one
    // reference, which the destructor gives back.
    ComApartment apartment;
    apartment.entered_ = true;
    return apartment;
}

ComApartment::ComApartment(ComApartment&& other) noexcept : entered_(std::exchange(other.entered_, false)) {}

ComApartment& ComApartment::operator=(ComApartment&& other) noexcept {
    if (this != &other) {
        if (entered_)
            CoUninitialize();
        entered_ = std::exchange(other.entered_, false);
    }
    return *this;
}

ComApartment::~ComApartment() {
    if (entered_)
        CoUninitialize();
}

}   // namespace shell::win32
