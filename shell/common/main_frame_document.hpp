#pragma once
// What the window knows about its main frame's document, kept in one place
// for both backends. Each backend turns its engine's events into the steps
// below before it tells any feature of them, so that every feature reads the
// same answers, whatever it is told and in whatever order. Plain C++: a test
// follows loads through it without an engine.

#include "common/kept_documents.hpp"
#include "shell/window.hpp"

#include <url/url.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// A step of a main-frame load as the engine reports it, and the end of the
// page's process, which ends whatever load it had on its way. An engine that
// shows an error page of its own in a failed load's place reports it as
// `error_page_committed`.
enum class LoadStep { started, redirected, committed, error_page_committed, failed, finished, page_process_ended };

// How a main-frame load that the engine ended as aborted stands: the window's
// own doing (handed to another application, its document already up and
// stopped by the page, its answer became a download), or perhaps a download
// the engine tells of just after, which the window waits a moment for.
enum class AbortedLoad { windows_own, may_be_download };

// Whether a download that starts is the main frame's load on its way, or
// the aborted one that waited for it.
enum class DownloadOfLoad { none, load_under_way, aborted_load };

class MainFrameDocument {
  public:
    // `first_address` is what the window loads first: the address a web
    // view made again loads until a load has finished.
    explicit MainFrameDocument(KeepsAddress keeps, std::string first_address = {}) noexcept
        : keeps_(std::move(keeps)), last_loaded_(std::move(first_address)) {}

    // Follows `step`. `address` is the web view's address at that step: the
    // one asked for when a load starts, the new one after a redirect, the
    // document's own once committed or finished; it is not read for the
    // other steps.
    void follow(LoadStep step, std::string_view address) noexcept;

    // The load on its way was handed to another application by the engine,
    // which ends it as aborted.
    void load_handed_elsewhere() noexcept;
    // A download of `address` started.
    DownloadOfLoad download_started(std::string_view address) noexcept;
    // The load on its way ended as aborted: says how, and ends it. One that
    // may be a download is remembered until a download of its address
    // starts, a new load starts, or the wait is given up.
    AbortedLoad end_aborted() noexcept;
    void stop_waiting_for_download() noexcept { awaiting_download_.clear(); }

    // The address of the document the window shows, as it was committed;
    // empty before the first one.
    const std::string& committed_address() const noexcept { return committed_; }
    // That address when the window keeps it as its own (see kept); nothing
    // otherwise.
    const std::optional<url::Url>& kept_document() const noexcept { return kept_document_; }
    // The address of the main-frame load on its way: started or redirected,
    // and neither committed nor ended yet. Empty when there is none.
    const std::string& loading_address() const noexcept { return loading_; }
    // The address of the main-frame load under way, committed or not, until
    // it ends. Empty when there is none.
    const std::string& load_under_way() const noexcept { return under_way_; }
    // Whether the engine's error page took the place of the load under way.
    bool shows_error_page() const noexcept { return error_page_; }
    // The last address that finished loading, or the first address: what a
    // web view made again loads.
    const std::string& last_loaded_address() const noexcept { return last_loaded_; }

    // `address` when it is a web address the window keeps as its own.
    std::optional<url::Url> kept(std::string_view address) const noexcept { return kept_web_address(keeps_, address); }
    const KeepsAddress& keeps() const noexcept { return keeps_; }

  private:
    void end_load() noexcept;
    void forget_all() noexcept;

    KeepsAddress keeps_;
    std::string committed_;
    std::optional<url::Url> kept_document_;
    std::string loading_;
    std::string under_way_;
    bool document_up_ = false;   // the load under way committed a document of its own
    bool error_page_ = false;
    bool handed_elsewhere_ = false;
    bool became_download_ = false;
    std::string awaiting_download_;
    std::string last_loaded_;
};

}   // namespace shell
