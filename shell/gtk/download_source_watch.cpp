#include "download_source_watch.hpp"

#include "download_source.hpp"

#include <array>
#include <string>
#include <utility>

namespace shell::gtk {
namespace {

constexpr const char* watch_key = "sorvel-download-source-watch";

// Enough for every navigation a page can start between a click and the
// download it leads to; older ones no longer matter.
constexpr std::size_t remembered_navigations = 32;

struct Navigation {
    std::string address;
    bool user_gesture = false;
};

struct Watch {
    AllowedHosts allowed_hosts;
    std::string page_address;                  // the main frame's page, once committed
    std::string main_frame_response_address;   // the main frame's latest response of its current load
    std::array<Navigation, remembered_navigations> navigations;
    std::size_t next_navigation = 0;

    void remember(const char* address, bool user_gesture) {
        navigations[next_navigation] = Navigation{address ? address : "", user_gesture};
        next_navigation = (next_navigation + 1) % navigations.size();
    }

    // The latest navigation to `address` came from a click.
    bool clicked(std::string_view address) const {
        for (std::size_t i = 0; i < navigations.size(); ++i) {
            const Navigation& navigation =
                navigations[(next_navigation + navigations.size() - 1 - i) % navigations.size()];
            if (navigation.address == address)
                return navigation.user_gesture;
        }
        return false;
    }
};

Watch* watch_of(WebKitWebView* web_view) {
    return static_cast<Watch*>(g_object_get_data(G_OBJECT(web_view), watch_key));
}

const char* request_address(WebKitURIRequest* request) {
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    return address ? address : "";
}

gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) noexcept {
    Watch* watch = watch_of(web_view);
    if (watch == nullptr)
        return FALSE;
    try {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (webkit_response_policy_decision_is_main_frame_main_resource(response))
                watch->main_frame_response_address =
                    request_address(webkit_response_policy_decision_get_request(response));
        } else {
            // Every frame's navigations, redirects included, of this window
            // and of those it would open.
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            watch->remember(request_address(webkit_navigation_action_get_request(action)),
                            webkit_navigation_action_is_user_gesture(action));
        }
    } catch (...) {
        // Only memory can run out here; a navigation not remembered counts
        // as one without a click.
    }
    return FALSE;   // the watch never decides
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer) noexcept {
    Watch* watch = watch_of(web_view);
    if (watch == nullptr)
        return;
    try {
        if (event == WEBKIT_LOAD_STARTED)
            watch->main_frame_response_address.clear();
        if (event == WEBKIT_LOAD_COMMITTED) {
            // The response was shown, not downloaded.
            watch->main_frame_response_address.clear();
            const char* address = webkit_web_view_get_uri(web_view);
            watch->page_address = address ? address : "";
        }
    } catch (...) {
        // Only memory can run out here; an unknown page owns no download.
        watch->page_address.clear();
    }
}

}   // namespace

void watch_download_sources(WebKitWebView* web_view, AllowedHosts allowed_hosts) {
    g_object_set_data_full(G_OBJECT(web_view), watch_key, new Watch{.allowed_hosts = std::move(allowed_hosts)},
                           [](gpointer owned) { delete static_cast<Watch*>(owned); });
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

bool is_drive_by_download(WebKitWebView* web_view, WebKitDownload* download) noexcept {
    Watch* watch = web_view ? watch_of(web_view) : nullptr;
    if (watch == nullptr)
        return false;
    std::string_view address = request_address(webkit_download_get_request(download));
    bool main_frame_response = !address.empty() && address == watch->main_frame_response_address;
    if (main_frame_response)
        watch->main_frame_response_address.clear();   // one download per response
    return is_drive_by(DownloadSource{.address = address,
                                      .page_address = watch->page_address,
                                      .allowed_hosts = &watch->allowed_hosts,
                                      .main_frame_response = main_frame_response,
                                      .user_gesture = watch->clicked(address)});
}

}   // namespace shell::gtk
