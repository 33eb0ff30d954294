#pragma once
// The sentence that asks the student about a site's request, the same on
// both backends: "The site <host> asks to use the camera.", with the host
// kept left to right inside the Arabic sentence.

#include "permission_answers.hpp"

#include <string>
#include <string_view>

namespace shell {

std::string permission_question_text(std::string_view host, Capabilities asked);

}   // namespace shell
