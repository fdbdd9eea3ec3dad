// Content document parsing and the name check that keeps files inside the content folder.
#include "scripthost/content_document.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Checks which file names a content document may use, how its JSON becomes records, and which
// documents are rejected. The name check is tested directly and again through the parser, which
// raises ContentError for a document listing an unsafe name.
TEST(ContentDocumentTest, NameSafety) {
  struct Case {
    const char* name;
    bool safe;
  };
  // A single leading dot is accepted, but two dots in a row are refused even inside a name, as in
  // x..y, which has no separator.
  const Case cases[] = {
      {"game.dll", true},     {"a b-c_d.json", true}, {".hidden", true}, {"", false},
      {".", false},           {"..", false},          {"../x", false},   {"a/b", false},
      {"/etc/passwd", false}, {"a\\b", false},        {"x..y", false},   {"C:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeContentName(c.name), c.safe) << c.name;
  // The explicit length keeps the zero byte in the view; built from a plain C string it would end
  // there and be tested as the harmless name "a".
  EXPECT_FALSE(IsSafeContentName(std::string_view("a\0b", 3)));
}

TEST(ContentDocumentTest, ParsesRecordsUnderTheirFieldNames) {
  auto doc = ParseContentDocument(R"({
    "platform": "iOS", "revision": "7",
    "files": [{"name": "game.dll", "md5": "0123", "size": 12},
              {"name": "movie.bin", "md5": "4567", "size": 5000000000}],
    "bundles": ["ui"],
    "app": {"title": "Cards", "packageName": "cards.apk", "version": "1.2",
            "downloadUrl": "https://x/y", "md5": "ab", "size": 3000000000, "inApp": true}})");
  ASSERT_EQ(doc->files.size(), 2u);
  EXPECT_EQ(doc->files[0]->name, "game.dll");
  EXPECT_EQ(doc->files[0]->size, 12);
  // Sizes beyond 2 GiB are files like any other.
  EXPECT_EQ(doc->files[1]->size, 5000000000);
  EXPECT_EQ(doc->app->size, 3000000000);
  EXPECT_EQ(doc->bundles, (std::vector<std::string>{"ui"}));
  EXPECT_EQ(doc->app->package_name, "cards.apk");
  EXPECT_TRUE(doc->app->in_app);
}

TEST(ContentDocumentTest, UnusableDocumentsAreRefused) {
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold, so it has to be
  // refused rather than wrap to a negative size.
  const char* cases[] = {
      "",
      "[1]",
      R"({"files": [], "app": 3})",
      R"({"files": [null], "app": {}})",
      R"({"files": [{"name": "a"}, {"name": "a"}], "app": {}})",
      R"({"files": [{"name": "../a"}], "app": {}})",
      R"({"files": [{"name": "a", "md5": 5}], "app": {}})",
      R"({"files": []})",
      R"({"files": [{"name": "a", "size": 9223372036854775808}], "app": {}})",
      R"({"files": [{"name": "a", "size": 1.5}], "app": {}})",
  };
  for (const char* text : cases) EXPECT_THROW(ParseContentDocument(text), ContentError) << text;
}

}  // namespace
}  // namespace host
