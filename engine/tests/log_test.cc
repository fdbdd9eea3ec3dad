// The log's escaping of outside text: control characters of every kind written out, text and
// well-formed UTF-8 kept.
#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(EscapeControlsTest, WritesOutEveryControlAndKeepsText) {
  struct Case {
    std::string in;
    std::string escaped;
    std::string keeping_line_breaks;
  };
  const Case cases[] = {
      {"plain text, tabs\tstay", "plain text, tabs\tstay", "plain text, tabs\tstay"},
      {"\x1b]0;PWNED\x07", "\\x1B]0;PWNED\\x07", "\\x1B]0;PWNED\\x07"},
      {"\x1b[2Jcleared", "\\x1B[2Jcleared", "\\x1B[2Jcleared"},
      {"over\rwritten", "over\\rwritten", "over\\rwritten"},
      {"one\ntwo", "one\\ntwo", "one\ntwo"},
      {std::string("nul\0byte", 8), "nul\\x00byte", "nul\\x00byte"},
      {"del\x7f", "del\\x7F", "del\\x7F"},
      // C1 controls in UTF-8 (CSI is U+009B), and the same bytes standing alone.
      {"\xc2\x9b"
       "2J",
       "\\u009B2J", "\\u009B2J"},
      {"\x9b"
       "2J",
       "\\x9B2J", "\\x9B2J"},
      // Well-formed text beyond ASCII stays; broken sequences are bytes.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x82\xa1", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x82\xa1",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x82\xa1"},
      {"\xc3", "\\xC3", "\\xC3"},
      {"\xe2\x82", "\\xE2\\x82", "\\xE2\\x82"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
      {"\xc0\xaf", "\\xC0\\xAF", "\\xC0\\xAF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeControls(c.in), c.escaped);
    EXPECT_EQ(EscapeControls(c.in, LineBreaks::kKeep), c.keeping_line_breaks);
  }
}

}  // namespace
}  // namespace engine
