#include "saved_permissions.hpp"

#include "engine_callback.hpp"
#include "engine_event.hpp"

namespace shell::win32 {
namespace {

using PermissionSettingsListed = EngineCallback<ICoreWebView2GetNonDefaultPermissionSettingsCompletedHandler,
                                                IID_ICoreWebView2GetNonDefaultPermissionSettingsCompletedHandler>;
using PermissionStateSet = EngineCallback<ICoreWebView2SetPermissionStateCompletedHandler,
                                          IID_ICoreWebView2SetPermissionStateCompletedHandler>;

// Each setting of `list` back to the default.
void clear_each(ICoreWebView2Profile4* permissions, ICoreWebView2PermissionSettingCollectionView* list) {
    UINT32 count = 0;
    if (FAILED(list->get_Count(&count)))
        return;
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2PermissionSetting> setting;
        COREWEBVIEW2_PERMISSION_KIND kind{};
        if (FAILED(list->GetValueAtIndex(i, &setting)) || !setting || FAILED(setting->get_PermissionKind(&kind)))
            continue;
        const std::wstring origin =
            engine_address(setting.Get(), &ICoreWebView2PermissionSetting::get_PermissionOrigin);
        if (origin.empty())
            continue;
        permissions->SetPermissionState(kind, origin.c_str(), COREWEBVIEW2_PERMISSION_STATE_DEFAULT,
                                        PermissionStateSet::make(nullptr).Get());
    }
}

}   // namespace

void forget_saved_permissions(ICoreWebView2* web_view) noexcept {
    // The one place a failure to clear them is dropped, whichever step
    // fails: the states stay as they were, and a request of a kind and
    // origin the profile holds is answered by it, for that run too.
    try {
        auto with_profile = query<ICoreWebView2_13>(web_view, IID_ICoreWebView2_13);
        ComPtr<ICoreWebView2Profile> profile;
        if (!with_profile || FAILED(with_profile->get_Profile(&profile)) || !profile)
            return;
        auto permissions = query<ICoreWebView2Profile4>(profile.Get(), IID_ICoreWebView2Profile4);
        if (!permissions)
            return;
        permissions->GetNonDefaultPermissionSettings(
            PermissionSettingsListed::make([permissions](HRESULT listed,
                                                         ICoreWebView2PermissionSettingCollectionView* list) {
                if (SUCCEEDED(listed) && list != nullptr)
                    clear_each(permissions.Get(), list);
                return S_OK;
            }).Get());
    } catch (...) {
        // Out of memory for a handler: as above.
    }
}

}   // namespace shell::win32
