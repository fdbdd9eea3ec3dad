// JSON-to-record mapping: field kinds, nesting, and refusal of malformed or hostile text.
#include "engine/json_utility.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Maps JSON text onto two small record types and checks what is filled, left at its default or
// refused. Each type lists its fields in DescribeJson, and Root holds Leaf records both in a list
// and singly, so one FromJson call covers scalars, lists and nesting.
struct Leaf : rt::Object {
  std::string name;
  // Not zero, so a size missing from the text can be told from one that was read, as with leaf "y"
  // below.
  int32_t size = -1;
  static void DescribeJson(JsonFields<Leaf>& f) {
    f.Field("name", &Leaf::name).Field("size", &Leaf::size);
  }
};

struct Root : rt::Object {
  bool flag = false;
  float ratio = 0;
  std::vector<std::string> tags;
  std::vector<rt::Ref<Leaf>> leaves;
  rt::Ref<Leaf> main;
  static void DescribeJson(JsonFields<Root>& f) {
    f.Field("flag", &Root::flag)
        .Field("ratio", &Root::ratio)
        .Field("tags", &Root::tags)
        .Field("leaves", &Root::leaves)
        .Field("main", &Root::main);
  }
};

TEST(JsonUtilityTest, MapsListedFieldsAndIgnoresTheRest) {
  auto r = JsonUtility::FromJson<Root>(R"({"flag": true, "ratio": 0.5, "tags": ["a", "b"],
      "leaves": [{"name": "x", "size": 3}, {"name": "y", "extra": 1}],
      "main": {"name": "m"}, "unknown": [1, 2]})");
  EXPECT_TRUE(r->flag);
  EXPECT_FLOAT_EQ(r->ratio, 0.5f);
  EXPECT_EQ(r->tags, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(r->leaves.size(), 2u);
  EXPECT_EQ(r->leaves[0]->size, 3);
  EXPECT_EQ(r->leaves[1]->size, -1);
  EXPECT_EQ(r->main->name, "m");

  auto empty = JsonUtility::FromJson<Root>("{}");
  EXPECT_FALSE(empty->flag);
  EXPECT_EQ(empty->main, nullptr);
}

TEST(JsonUtilityTest, MalformedAndHostileTextIsAnError) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  // 4294967296 is 2 to the 32nd, beyond int32_t, and 1.5 is not whole. "[]" is valid JSON but not
  // an object.
  const char* cases[] = {
      "",
      "[]",
      "{\"flag\": 1}",
      "{\"tags\": \"a\"}",
      "{\"leaves\": [3]}",
      "{\"main\": {\"size\": 4294967296}}",
      "{\"main\": {\"size\": 1.5}}",
      "{\"flag\": true",
      "{\"tags\": [\"\\ud800\"]}x",
  };
  for (const char* text : cases) {
    EXPECT_THROW(JsonUtility::FromJson<Root>(text), JsonError) << text;
  }
  // The nesting sits under an unlisted key, so even a value that is not mapped must respect the
  // depth limit.
  EXPECT_THROW(JsonUtility::FromJson<Root>("{\"unknown\": " + deep + "}"), JsonError);
}

}  // namespace
}  // namespace engine
