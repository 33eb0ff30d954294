#pragma once
// The WebView2 web view that fills a top-level window, with everything the
// window description attaches to it: document-start scripts, the navigation
// check, the download handler, and the packaged pages at the local origin.
//
// The engine makes its environment and controller asynchronously, on this
// thread, through its message loop; the window's build must still answer
// with success or an error. So `create` runs a nested message loop until the
// web view is ready, has failed, or the window was closed meanwhile.

#include "engine_downloads.hpp"
#include "engine_environment.hpp"
#include "shell/context.hpp"
#include "shell/window.hpp"
#include "top_level_window.hpp"
#include "webview2.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace shell::win32 {

class EngineView final : public WindowContent, public Webview {
  public:
    // Creates the web view in `window`'s client area, attaches everything
    // of `description` to it, and starts loading its first address. When no
    // WebView2 runtime is installed, shows the runtime-missing dialog first.
    // A window closed while this waits leaves `window.handle()` null and
    // answers an error.
    static Result<std::unique_ptr<EngineView>> create(TopLevelWindow& window, PageTable pages,
                                                      const std::filesystem::path& data_folder,
                                                      const EnvironmentFactory& factory);

    EngineView(const EngineView&) = delete;
    EngineView& operator=(const EngineView&) = delete;
    // Removes every event handler it added and closes the engine's web view.
    ~EngineView() override;

    void fit(const RECT& client) noexcept override;
    void window_moved() noexcept override;
    void take_focus() noexcept override;

    Status evaluate_script(std::string_view script) override;

  private:
    EngineView(const WindowDescription& description, PageTable pages);
    Status attach(HWND window);
    Status add_document_start_scripts(const TopLevelWindow& window);

    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) noexcept;
    HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) noexcept;
    HRESULT on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) noexcept;
    bool allows(const std::wstring& address) const noexcept;

    const WindowDescription& description_;   // owned by the window, which outlives this
    PageTable pages_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    EventRegistrationToken navigation_starting_{};
    EventRegistrationToken new_window_requested_{};
    EventRegistrationToken web_resource_requested_{};
    EventRegistrationToken download_starting_{};
    bool local_origin_filtered_ = false;
    bool local_origin_filtered_by_source_ = false;
    std::optional<EngineDownloads> downloads_;
};

}   // namespace shell::win32
