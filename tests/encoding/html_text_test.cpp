#include "encoding/html_text.h"

#include <gtest/gtest.h>

namespace varlo::encoding {
namespace {

TEST(HtmlText, MarkupBecomesEntitiesAndTheRestStays) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"", ""},
      {"Mesa 12", "Mesa 12"},
      {"<b>&\"", "&lt;b&gt;&amp;&quot;"},
      {"&amp;", "&amp;amp;"},  // an entity already written is escaped again
      // The apostrophe stays: the answers' bytes carry it plain, and every
      // attribute stands between double quotes.
      {"Pizza D'Oro", "Pizza D'Oro"},
      {"São João \xC3\xA7", "São João \xC3\xA7"},
      {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace varlo::encoding
