#pragma once
// Fills in a window description step by step and hands it to the shell.

#include "shell/application.hpp"

namespace shell {

class WindowBuilder {
  public:
    WindowBuilder(Application& app, std::string label, url::Url first_address);

    WindowBuilder& title(std::string text);
    WindowBuilder& inner_size(int width, int height);
    WindowBuilder& min_inner_size(int width, int height);
    WindowBuilder& centred();
    WindowBuilder& document_start_script(std::string source, bool main_frame_only);
    // The hosts the window shows itself; every other web address goes to
    // the default browser.
    WindowBuilder& allowed_hosts(AllowedHosts hosts);
    WindowBuilder& on_download(DownloadNoticeHandler handler);

    Result<WindowHandle> build() &&;

  private:
    Application& app_;
    WindowDescription description_;
};

}   // namespace shell
