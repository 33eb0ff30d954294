#include "idna.hpp"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <climits>
#include <cstdint>

namespace url::detail {
namespace {

// ICU always reports the hyphen and DNS-length errors; with CheckHyphens and
// VerifyDnsLength false UTS #46 would not have raised them, so they are not
// failures for the lenient form.
constexpr std::uint32_t kErrorsIgnoredWhenLenient = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

const UIDNA* instance(bool be_strict) {
    // ICU documents a UTS #46 instance as immutable and safe to use from
    // several threads at once, so one per flag set lives for the process.
    static const UIDNA* const lenient = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                             UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                         &status);
        return U_FAILURE(status) ? nullptr : p;
    }();
    static const UIDNA* const strict = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* p = uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                             UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                         &status);
        return U_FAILURE(status) ? nullptr : p;
    }();
    return be_strict ? strict : lenient;
}

}   // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict) {
    const UIDNA* idna = instance(be_strict);
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4))
        return std::nullopt;
    std::string out(domain.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t len =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                                   static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && len > 0) {
            out.assign(static_cast<std::size_t>(len) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status) || len < 0)
            return std::nullopt;
        std::uint32_t errors = info.errors;
        if (!be_strict)
            errors &= ~kErrorsIgnoredWhenLenient;
        if (errors != 0)
            return std::nullopt;
        out.resize(static_cast<std::size_t>(len));
        return out;
    }
    return std::nullopt;
}

}   // namespace url::detail
