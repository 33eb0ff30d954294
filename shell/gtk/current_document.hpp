#pragma once
// What the window knows about its main frame's document, kept in one place.
// The web view's one tracker (current_document.cpp) follows each step of the
// main frame's loads here before it tells any feature of it, so every
// feature reads the same answers, whatever it is told and in whatever order.
// Plain C++: a test can follow loads through it without an engine.

#include "common/kept_documents.hpp"
#include "shell/window.hpp"

#include <url/url.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace shell::gtk {

// A step of a main-frame load as the engine reports it, and the end of the
// page's process, which ends whatever load it had on its way.
enum class LoadStep { started, redirected, committed, failed, finished, page_process_ended };

class CurrentDocument {
  public:
    explicit CurrentDocument(KeepsAddress keeps) : keeps_(std::move(keeps)) {}

    // Follows `step`. `address` is the web view's address at that step: the
    // one asked for when a load starts, the new one after a redirect, the
    // document's own once committed; it is not read for the other steps.
    void follow(LoadStep step, std::string_view address) noexcept {
        try {
            switch (step) {
            case LoadStep::started:
            case LoadStep::redirected: loading_.assign(address); break;
            case LoadStep::committed:
                loading_.clear();
                committed_.assign(address);
                kept_document_ = kept(address);
                break;
            case LoadStep::failed:
            case LoadStep::finished:
            case LoadStep::page_process_ended: loading_.clear(); break;
            }
        } catch (...) {
            // Out of memory for an address: the window then knows of no
            // document and no load, so nothing is asked of the student until
            // the next document.
            loading_.clear();
            committed_.clear();
            kept_document_.reset();
        }
    }

    // The address of the document the window shows, as it was committed;
    // empty before the first one.
    const std::string& committed_address() const noexcept { return committed_; }
    // That address when the window keeps it as its own (see kept); nothing
    // otherwise.
    const std::optional<url::Url>& kept_document() const noexcept { return kept_document_; }
    // The address of the main-frame load on its way: started or redirected,
    // and neither committed nor ended yet. Empty when there is none.
    const std::string& loading_address() const noexcept { return loading_; }

    // `address` when it is a web address the window keeps as its own.
    std::optional<url::Url> kept(std::string_view address) const noexcept { return kept_web_address(keeps_, address); }
    const KeepsAddress& keeps() const noexcept { return keeps_; }

  private:
    KeepsAddress keeps_;
    std::string committed_;
    std::optional<url::Url> kept_document_;
    std::string loading_;
};

}   // namespace shell::gtk
