#include "main_window.hpp"

#include "connecting_page.hpp"
#include "download_handler.hpp"
#include "navigation_policy.hpp"
#include "page_script.hpp"
#include "portal.hpp"
#include "texts.hpp"

#include <shell/window_builder.hpp>

#include <filesystem>
#include <optional>

namespace sorvel {

shell::Status set_up_main_window(shell::Application& app) {
    // The start address: fixed when the program is built, so a failure here is a broken build.
    std::optional<url::Url> portal_url = parse_portal_url();
    if (!portal_url)
        return shell::Error{"the portal address does not parse: " + std::string(PORTAL_URL)};

    // The window opens on the connecting page, which forwards to the portal,
    // or on the portal itself: the build's choice.
    std::optional<url::Url> first_address =
        opens_on_connecting_page ? parse_connecting_page_url() : std::move(portal_url);
    if (!first_address)
        return shell::Error{"the connecting page's address does not parse: " + std::string(CONNECTING_PAGE_URL)};

    // The Downloads folder: without one, downloads stay where the engine puts them.
    std::optional<std::filesystem::path> downloads_dir;
    if (auto found = app.downloads_dir())
        downloads_dir = std::move(found).value();

    // The window itself: its title, size and place on the screen.
    shell::WindowBuilder window(app, "main", std::move(*first_address));
    window.title(std::string(texts::window_title)).inner_size(1280, 800).min_inner_size(900, 600).centred();

    // What every page of the window goes through: the page script, the hosts it shows itself (every
    // other web address goes to the browser) and the download handler.
    window.document_start_script(std::string(PageScript), true);
    window.allowed_hosts(navigation_allowed_hosts());
    window.on_download(DownloadHandler(std::move(downloads_dir)));

    // Handing the window over: the shell owns it from now on, and the handle is not kept.
    auto built = std::move(window).build();
    if (!built)
        return std::move(built).error();
    return {};
}

}   // namespace sorvel
