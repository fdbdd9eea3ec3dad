// JSON conversion, dumps, hex dumps and the masking of secret values.
#include <gtest/gtest.h>

#include "netwire/dump_formatter.h"
#include "netwire/faults.h"
#include "netwire/secret_keys.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"

namespace wire {
namespace {

// Checks the text forms of typed data: JSON in both directions, the readable dump and the hex
// dump. Objects are built from JSON or through the Put and Add calls, rendered, and compared with
// exact strings or searched for text that must not appear. The later tests register secret keys
// and then follow one message through the dump paths, including the one that starts from encoded
// bytes.
TEST(TypedDataJsonTest, JsonToTypedObject) {
  rt::Ref<TypedObject> o = TypedObject::NewFromJson(
      R"({"a":1,"b":[true],"c":{},"d":"t","e":4294967296,"f":2.5,"g":null,"h":{"x":-3}})");
  ASSERT_NE(dynamic_cast<JsonTypedObject*>(o.get()), nullptr);
  EXPECT_EQ(o->GetKeys(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_EQ(o->GetTypedValue("a").Type(), TypeId(TypedDataType::Int));
  EXPECT_EQ(o->GetInt("a"), 1);
  rt::Ref<TypedArray> b = o->GetTypedArray("b");
  ASSERT_NE(dynamic_cast<JsonTypedArray*>(b.get()), nullptr);
  EXPECT_TRUE(b->GetBool(0));
  // An empty JSON object as a member reads as a null value, although "{}" as the whole text gives
  // an empty object.
  EXPECT_EQ(o->GetTypedValue("c").Type(), TypeId(TypedDataType::Null));
  EXPECT_EQ(o->GetUtfString("d"), "t");
  // 4294967296 is 2^32, one past what 32 unsigned bits hold, so the number is widened to Long,
  // while 1 above stays an Int.
  EXPECT_EQ(o->GetTypedValue("e").Type(), TypeId(TypedDataType::Long));
  EXPECT_EQ(o->GetLong("e"), 4294967296LL);
  EXPECT_EQ(std::get<double>(o->GetTypedValue("f").Data()), 2.5);
  EXPECT_TRUE(o->IsNull("g"));
  EXPECT_EQ(o->GetTypedObject("h")->GetInt("x"), -3);

  EXPECT_EQ(TypedObject::NewFromJson("{}")->Size(), 0);
  // In turn: no text, an object left open, an array at the root, a member without its value, and
  // no JSON at all. They share one fault type, unlike excessive depth below.
  for (std::string_view bad : {"", "{", "[1,2]", "{\"a\":", "nonsense"}) {
    EXPECT_THROW(TypedObject::NewFromJson(bad), InvalidOperationFault) << bad;
  }
  // These 200 levels are properly closed, so depth is the only ground for refusal, and it has a
  // fault type of its own.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "{\"a\":";
  deep += "1";
  for (int i = 0; i < 200; ++i) deep += "}";
  EXPECT_THROW(TypedObject::NewFromJson(deep), CodecFault);
}

TEST(TypedDataJsonTest, NestingIsLimitedWhileParsing) {
  // Each level adds an object and an array: nested(2, true) gives {"a":[{"a":[1]}]}. Without
  // closing, the text stops after the 1.
  const auto nested = [](int levels, bool closed) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":[";
    text += "1";
    if (closed) {
      for (int i = 0; i < levels; ++i) text += "]}";
    }
    return text;
  };
  // 50 objects with an array each: the deepest object sits at level 99.
  EXPECT_EQ(TypedObject::NewFromJson(nested(50, true))->ToJson(), nested(50, true));
  // Objects sit at the odd levels, so a 51st pair puts its object at level 101 and its array at
  // 102.
  EXPECT_THROW(TypedObject::NewFromJson(nested(51, true)), CodecFault);
  // A text that only opens levels is refused for its depth long before its end, not built whole
  // and found unbalanced.
  EXPECT_THROW(TypedObject::NewFromJson(nested(1 << 20, false)), CodecFault);
}

TEST(TypedDataJsonTest, ToJsonNestsObjectsAndArrays) {
  auto o = TypedObject::NewInstance();
  o->PutInt("n", 1);
  auto inner = TypedObject::NewInstance();
  inner->PutUtfString("s", std::string("v"));
  o->PutTypedObject("o", inner);
  auto list = TypedArray::NewInstance();
  list->AddBool(false);
  list->AddNull();
  o->PutTypedArray("l", list);
  o->PutIntArray("ia", {1, 2});
  o->Put("bytes",
         TypedValue(TypedDataType::ByteArray, rt::MakeRef<ByteBuffer>(std::vector<uint8_t>{7, 8})));
  // The byte 0xFF cannot occur in UTF-8. The expected text holds EF BF BD in its place, the
  // encoding of the replacement character U+FFFD, so the JSON stays valid UTF-8.
  o->PutUtfString("bad", std::string("\xFF"));
  EXPECT_EQ(o->ToJson(),
            "{\"n\":1,\"o\":{\"s\":\"v\"},\"l\":[false,null],\"ia\":[1,2],\"bytes\":[7,8],"
            "\"bad\":\"\xEF\xBF\xBD\"}");
  EXPECT_EQ(TypedObject::NewFromJson(R"({"n":1,"o":{"s":"v"}})")->ToJson(),
            R"({"n":1,"o":{"s":"v"}})");
}

TEST(DumpFormatterTest, PrettyPrint) {
  // An opening brace starts a line one tab deeper, a semicolon starts one at the same depth, and a
  // closing brace starts one a tab shallower. The braces and semicolons themselves are not
  // printed.
  EXPECT_EQ(DumpFormatter::PrettyPrint("{a;b}"), "\n\ta\n\tb\n");
  EXPECT_EQ(DumpFormatter::PrettyPrint("{a{b}}"), "\n\ta\n\t\tb\n\t\n");
  // Depth must neither fall below zero nor end above it, so a lone brace of either kind is a
  // fault.
  EXPECT_THROW(DumpFormatter::PrettyPrint("}"), ClientFault);
  EXPECT_THROW(DumpFormatter::PrettyPrint("{"), ClientFault);
  EXPECT_EQ(DumpFormatter::Indent(3), "\t\t\t");
}

TEST(DumpFormatterTest, FlatDumpsAndTokensInsideTexts) {
  EXPECT_EQ(TypedObject::NewInstance()->ToDumpText(false), "{}");
  auto o = TypedObject::NewInstance();
  o->PutInt("n", 5);
  // The key and the value hold the characters that structure a dump. The flat form puts a
  // backslash before each, and doubles a backslash in the text, so the pretty printer can tell
  // content from structure and drop the escapes again.
  o->PutUtfString("k{ey}", std::string("a;b}c\\"));
  o->PutIntArray("ia", {1, 2});
  auto list = TypedArray::NewInstance();
  list->AddNull();
  list->AddBool(true);
  o->PutTypedArray("l", list);
  EXPECT_EQ(o->ToDumpText(false),
            "{(int) n: 5;(utfstring) k\\{ey\\}: a\\;b\\}c\\\\;(intarray) ia: [1, 2];"
            "(typedarray) l: {(null) null;(bool) True}}");
  // Texts holding the dump's own tokens pretty-print and keep their characters.
  std::string pretty = o->ToDumpText();
  EXPECT_NE(pretty.find("k{ey}: a;b}c\\"), std::string::npos) << pretty;

  auto broken = TypedArray::NewInstance();
  // The value claims to be an Int but carries no data, and dumping it has to fail with a fault.
  broken->Add(TypedValue(TypedDataType::Int, std::monostate{}));
  EXPECT_THROW(broken->ToDumpText(), NullAccessFault);
}

TEST(DumpFormatterTest, HexDump) {
  ByteBuffer three(std::vector<uint8_t>{0x41, 0x00, 0x7F});
  // A row has 16 columns. Three are filled here, so 13 blanks of three characters each keep the
  // text column aligned. In that column 0x41 shows as A, while 0x00 and 0x7F are not printable and
  // show as dots.
  std::string expected = "Binary size: 3\n41 00 7F ";
  for (int i = 0; i < 13; ++i) expected += "   ";
  expected += "\tA..";
  for (int i = 0; i < 13; ++i) expected += " ";
  expected += "\n";
  EXPECT_EQ(DumpFormatter::HexDump(three), expected);

  ByteBuffer full(std::vector<uint8_t>(1024, 'z'));
  std::string dump = DumpFormatter::HexDump(full);
  // 1024 bytes at 16 a row make 64 lines, plus the size line. This is the largest size still
  // shown; one byte more gives the notice below.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 1 + 64);
  ByteBuffer too_big(std::vector<uint8_t>(1025, 'z'));
  EXPECT_EQ(DumpFormatter::HexDump(too_big),
            "Binary size: 1025\nData larger than 1024 bytes is not shown");
}

TEST(DumpFormatterTest, SecretValuesNeverAppearInDumps) {
  SecretKeys::Add("test.password");
  const std::string secret = "hunter2-secret";
  auto login = TypedObject::NewInstance();
  login->PutUtfString("user", std::string("bob"));
  auto params = TypedObject::NewInstance();
  params->PutUtfString("test.password", secret);
  auto list = TypedArray::NewInstance();
  // The secret also sits in an object inside an array, so masking has to go down through both
  // kinds of container.
  list->AddTypedObject(params);
  login->PutTypedArray("list", list);
  login->PutUtfString("test.password", secret);

  // The four texts cover the flat, the pretty and the hex dump of the object, and the hex dump
  // made from encoded bytes alone, which must be decoded before a key can be recognised.
  for (const std::string& text :
       {login->ToDumpText(false), login->ToDumpText(true), login->ToHexDumpText(),
        DumpFormatter::MaskedHexDump(*login->ToBinary())}) {
    EXPECT_EQ(text.find("hunter"), std::string::npos) << text;
  }
  // Finding the mask shows that the value was replaced and that the search above did not pass
  // merely because the field was left out.
  EXPECT_NE(login->ToDumpText(false).find(SecretKeys::kMask), std::string::npos);
  // The message itself is untouched.
  EXPECT_EQ(login->GetUtfString("test.password"), secret);
  EXPECT_EQ(params->GetUtfString("test.password"), secret);
  // Bodies without secrets dump as they are; bodies that do not decode show only their size.
  auto plain = TypedObject::NewInstance();
  // Without a secret the masked dump must equal the plain one byte for byte.
  plain->PutInt("a", 1);
  EXPECT_EQ(DumpFormatter::MaskedHexDump(*plain->ToBinary()),
            DumpFormatter::HexDump(*plain->ToBinary()));
  // These bytes spell "hunter", which the text column of a plain hex dump would show.
  ByteBuffer garbage(std::vector<uint8_t>{'h', 'u', 'n', 't', 'e', 'r'});
  EXPECT_EQ(DumpFormatter::MaskedHexDump(garbage).find("hunter"), std::string::npos);
}

// A key that holds a password as text and parameter objects elsewhere: only the text is masked.
TEST(DumpFormatterTest, TextSecretKeysMaskTextsOnly) {
  // Registered with AddText instead of Add: the mask then depends on the type of the value as well
  // as on its key.
  SecretKeys::AddText("test.p");
  auto join = TypedObject::NewInstance();
  join->PutUtfString("test.p", std::string("room-hunter2"));
  auto extension = TypedObject::NewInstance();
  auto parameters = TypedObject::NewInstance();
  parameters->PutInt("bet", 250);
  extension->PutTypedObject("test.p", parameters);
  for (const std::string& text : {join->ToDumpText(false), join->ToHexDumpText(),
                                  DumpFormatter::MaskedHexDump(*join->ToBinary())}) {
    EXPECT_EQ(text.find("hunter"), std::string::npos) << text;
  }
  EXPECT_NE(extension->ToDumpText(false).find("bet"), std::string::npos);
  // An object under the same key leaves the hex dump identical to the unmasked one.
  EXPECT_EQ(extension->ToHexDumpText(), DumpFormatter::HexDump(*extension->ToBinary()));
}

}  // namespace
}  // namespace wire
