// Text put into HTML: an answer's page or the console's. Attribute values
// are always written between double quotes, so the apostrophe needs no
// entity and is kept as it is (the answers' bytes carry it plain).
//
// Pure functions; thread-safe.
#ifndef VARLO_ENCODING_HTML_TEXT_H_
#define VARLO_ENCODING_HTML_TEXT_H_

#include <string>
#include <string_view>

namespace varlo::encoding {

// `text` with &, <, > and " written as &amp; &lt; &gt; &quot;; every other
// byte kept, so that a name or a setting shows as written.
std::string HtmlEscape(std::string_view text);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_HTML_TEXT_H_
