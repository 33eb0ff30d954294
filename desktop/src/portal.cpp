/*
 * Parses the built-in portal address; an empty result makes window set-up fail.
 */
#include "portal.hpp"

namespace sorvel {

std::optional<url::Url> parse_portal_url() {
    return url::parse(PORTAL_URL);
}

}   // namespace sorvel
