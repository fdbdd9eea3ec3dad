// Object XML, entity escaping and decoding, the XPath helpers and invariant numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "legacynet/entities.h"
#include "legacynet/numbers.h"
#include "legacynet/object_serializer.h"
#include "legacynet/xml_helpers.h"
#include "netwire/faults.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace legacy {
namespace {

const LegacyServerObjectSerializer& Serializer() {
  return LegacyServerObjectSerializer::Instance();
}

// Creates the list through the type registry by its managed type name. The name must be
// registered, since the result of Find is used unchecked, and the type must be a ManagedList for
// the cast below to hold.
rt::Ref<rt::Object> NewList(std::initializer_list<rt::Ref<rt::Object>> items) {
  rt::Ref<rt::Object> list = rt::TypeRegistry::Instance()
                                 .Find("System.Collections.Generic.List`1[[System.Object]]")
                                 ->CreateInstance();
  for (const auto& item : items) static_cast<rt::ManagedList*>(list.get())->Add(item);
  return list;
}

TEST(LegacySerializerTest, RoundTripsEveryKindItWrites) {
  LegacyServerDataObject data;
  data.Put("int", rt::Box(int32_t{7}));
  // Numbers come back as doubles, and 2^53 is the end of the range in which a double holds every
  // integer exactly, so this value must survive unchanged.
  data.Put("long", rt::Box(int64_t{1} << 53));
  data.Put("float", rt::Box(0.1f));
  data.PutNumber("double", 0.1);
  data.PutBool("yes", true);
  data.PutBool("no", false);
  data.PutString("text", "<a href=\"x\">'&'</a>");
  // A null value is written and comes back as a present key holding null, unlike the list below,
  // whose key disappears.
  data.Put("none", nullptr);
  data.Put("list", NewList({}));  // a kind it does not write: left out
  auto inner = rt::MakeRef<LegacyServerDataObject>();
  inner->PutString("deep", "value");
  data.Put("inner", inner);

  const std::string xml = Serializer().Serialize(data);
  // The markup inside the text value must have been escaped; a raw "<a" would turn data into an
  // element.
  EXPECT_EQ(xml.find("<a"), std::string::npos) << xml;
  rt::Ref<LegacyServerDataObject> back = Serializer().Deserialize(xml);
  EXPECT_EQ(back->GetNumber("int"), 7.0);
  // The int32 went out as a number and returns boxed as a double: the text form does not keep the
  // original width.
  EXPECT_NE(dynamic_cast<rt::Boxed<double>*>(back->Get("int").get()), nullptr);
  EXPECT_EQ(back->GetNumber("long"), 9007199254740992.0);
  // The value is read as the double nearest 0.1, which differs from 0.1f widened to double, so it
  // is narrowed before the comparison.
  EXPECT_EQ(static_cast<float>(back->GetNumber("float")), 0.1f);
  EXPECT_EQ(back->GetNumber("double"), 0.1);
  EXPECT_TRUE(back->GetBool("yes"));
  EXPECT_FALSE(back->GetBool("no"));
  EXPECT_EQ(back->GetString("text"), "<a href=\"x\">'&'</a>");
  EXPECT_TRUE(back->Contains("none"));
  EXPECT_EQ(back->Get("none"), nullptr);
  EXPECT_FALSE(back->Contains("list"));
  EXPECT_EQ(back->GetObject("inner")->GetString("deep"), "value");
  EXPECT_EQ(back->Keys(), (std::vector<std::string>{"int", "long", "float", "double", "yes", "no",
                                                    "text", "none", "inner"}));
}

TEST(LegacySerializerTest, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The text is copied because a later setlocale call may overwrite the buffer that the returned
  // pointer refers to.
  std::string saved = old ? old : "C";
  // German number formatting uses a decimal comma, so code that followed the locale would write
  // 1234567,25.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  LegacyServerDataObject data;
  data.PutNumber("n", 1234567.25);
  const std::string xml = Serializer().Serialize(data);
  // The angle brackets pin the whole element text: no digit grouping, no exponent and no trailing
  // zeros.
  EXPECT_NE(xml.find(">1234567.25<"), std::string::npos) << xml;
  EXPECT_EQ(Serializer().Deserialize(xml)->GetNumber("n"), 1234567.25);
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(LegacySerializerTest, ListsNestUnderDecimalKeys) {
  LegacyServerDataObject data;
  // PutList turns a list into a data object keyed by position, which the serializer can write,
  // whereas a list stored with Put is left out. The inner list becomes an object under "1", so "c"
  // sits at hand, 1, 1.
  data.PutList("hand", NewList({rt::String::FromUtf8("a"),
                                NewList({rt::String::FromUtf8("b"), rt::String::FromUtf8("c")})}));
  rt::Ref<LegacyServerDataObject> hand = data.GetObject("hand");
  EXPECT_EQ(hand->Keys(), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(hand->GetString("0"), "a");
  EXPECT_EQ(hand->GetObjectAt(1)->GetString("1"), "c");
  rt::Ref<LegacyServerDataObject> back = Serializer().Deserialize(Serializer().Serialize(data));
  EXPECT_EQ(back->GetObject("hand")->GetObject("1")->GetString("0"), "b");

  // A list that holds itself stops at the nesting cap instead of running away.
  rt::Ref<rt::Object> loop = NewList({});
  static_cast<rt::ManagedList*>(loop.get())->Add(loop);
  EXPECT_THROW(data.PutList("loop", loop), wire::ArgumentFault);
  // The list refers to itself; emptying it breaks that cycle so that it does not keep itself
  // alive.
  static_cast<rt::ManagedList*>(loop.get())->Clear();
  EXPECT_THROW(data.PutList("text", rt::String::FromUtf8("x")), wire::InvalidCastFault);
}

TEST(LegacySerializerTest, RefusesWhatXmlCannotCarry) {
  // The first text needs an explicit length because a literal alone would end at its zero byte. It
  // and the control character are barred by XML 1.0 even as references; the other three are a
  // cut-off, an overlong and a surrogate UTF-8 sequence.
  const std::vector<std::string> bad = {std::string("a\0b", 3), "bell\x07", "\xC3", "\xC0\xAF",
                                        "\xED\xA0\x80"};
  for (const std::string& text : bad) {
    // Text values are managed strings, which hold no malformed UTF-8; keys are native texts.
    if (!LegacyServerEntities::IsSendable(rt::String::FromUtf8(text)->ToUtf8())) {
      LegacyServerDataObject value;
      value.PutString("k", text);
      EXPECT_THROW(Serializer().Serialize(value), wire::CodecFault) << text;
    }
    // Keys do not pass through a managed string, so every text in the table must be refused here,
    // whatever happened to it as a value.
    LegacyServerDataObject key;
    key.PutString(text, "v");
    EXPECT_THROW(Serializer().Serialize(key), wire::CodecFault) << text;
  }
  auto self = rt::MakeRef<LegacyServerDataObject>();
  // Put accepts an object inside itself; the cycle is only noticed when it is serialized, which
  // must end in a fault and not in endless nesting.
  self->Put("me", self);
  EXPECT_THROW(Serializer().Serialize(*self), wire::CodecFault);
  self->Remove("me");
}

// Depth 2 gives k0 holding k1 and then two closing tags; the caller adds the dataObj root around
// it.
std::string NestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<obj o='k" + std::to_string(i) + "' t='a'>";
  for (int i = 0; i < depth; ++i) text += "</obj>";
  return text;
}

TEST(LegacySerializerTest, HostileDataTextsGiveWhatWasRead) {
  const struct {
    std::string text;
    std::vector<std::string> keys;
  } cases[] = {
      {"not xml", {}},
      {"", {}},
      {"<dataObj><var n='a' t='s'>1</var><var n='a' t='s'>2</var></dataObj>", {"a"}},
      {"<dataObj><var n='a' t='n'>1,5</var></dataObj>", {}},
      {"<dataObj><var n='a' t='n'>2</var><var n='b' t='q'>?</var><junk/></dataObj>", {"a", "b"}},
      {"<dataObj><var n='a' t='s'></var><var n='b' t='x'>ignored</var></dataObj>", {"a", "b"}},
      {std::string(200, '<'), {}},
      {"<dataObj>" + NestedObjects(100) + "</dataObj>", {}},
  };
  // Deserialize never throws for these texts. Broken XML gives an empty object, a repeated name
  // gives one key, and a number written 1,5 leaves no key, while the kinds q and x still leave b.
  // The hundred nested objects exceed kMaxDepth and give nothing at all, not the outer levels.
  for (const auto& c : cases) {
    rt::Ref<LegacyServerDataObject> data = Serializer().Deserialize(c.text);
    EXPECT_EQ(data->Keys(), c.keys) << c.text;
  }
  rt::Ref<LegacyServerDataObject> empty =
      Serializer().Deserialize("<dataObj><var n='a' t='s'></var></dataObj>");
  // An element without text is an empty string, which differs from the nullopt of a missing key.
  EXPECT_EQ(empty->GetString("a"), "");
}

TEST(LegacyXmlTest, DocumentTypeEntitiesAreNeverExpanded) {
  std::string laughs =
      "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>"
      "<!ENTITY lol1 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>";
  // Each entity refers ten times to the one before it. Expanded, lol1 would be 10 copies and lol9
  // a billion, about 3 GB from a text of well under a kilobyte or so of declarations.
  for (int i = 2; i <= 9; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) laughs += "&lol" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  laughs += "]><msg t='sys'><body action='x' r='1'><k>&lol9;</k></body></msg>";
  pugi::xml_document document;
  std::string error;
  // The document type is skipped, not refused, so parsing succeeds and the reference stays in the
  // text as written.
  ASSERT_TRUE(LegacyServerXmlHelpers::Parse(laughs, document, &error)) << error;
  EXPECT_EQ(LegacyServerXmlHelpers::GetText(document, "/msg/body/k/text()"), "&lol9;");
  // The same holds for an entity naming an external file: the value is the reference itself and no
  // file is read.
  rt::Ref<LegacyServerDataObject> data = Serializer().Deserialize(
      "<!DOCTYPE d [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>"
      "<dataObj><var n='a' t='s'>&e;</var></dataObj>");
  EXPECT_EQ(data->GetString("a"), "&e;");
}

TEST(LegacyXmlTest, HelpersGiveTheirDefaults) {
  pugi::xml_document document;
  ASSERT_TRUE(LegacyServerXmlHelpers::Parse(
      "<msg t='sys'><body action='a' r='12' f='TRUE' o='1' w='12x'><txt>hi</txt></body></msg>",
      document, nullptr));
  pugi::xml_node body = LegacyServerXmlHelpers::SelectNode(document, "/msg/body").node();
  EXPECT_EQ(LegacyServerXmlHelpers::GetText(document, "/msg/@t"), "sys");
  EXPECT_EQ(LegacyServerXmlHelpers::GetText(body, "txt"), "");  // an element has no value
  EXPECT_EQ(LegacyServerXmlHelpers::GetText(body, "txt/text()"), "hi");
  EXPECT_EQ(LegacyServerXmlHelpers::GetText(body, "@nothing"), "");
  EXPECT_EQ(LegacyServerXmlHelpers::GetInt(body, "@r"), 12);
  EXPECT_EQ(LegacyServerXmlHelpers::GetInt(body, "@nothing"), -1);
  // A value that is present but malformed faults, while an absent one gives -1; trailing
  // characters are not ignored.
  EXPECT_THROW(LegacyServerXmlHelpers::GetInt(body, "@w"), wire::FormatFault);
  EXPECT_TRUE(LegacyServerXmlHelpers::GetBool(body, "@f"));
  EXPECT_TRUE(LegacyServerXmlHelpers::GetBool(body, "@o"));
  EXPECT_FALSE(LegacyServerXmlHelpers::GetBool(body, "@action"));
  EXPECT_FALSE(LegacyServerXmlHelpers::GetBool(body, "@nothing"));
  // An invalid path selects nothing.
  EXPECT_FALSE(LegacyServerXmlHelpers::SelectNode(body, "]]bad[["));
  EXPECT_TRUE(LegacyServerXmlHelpers::SelectNodes(body, "((").empty());
  // A path that does not compile looks the same as one that selects nothing, so the default of -1
  // applies.
  EXPECT_EQ(LegacyServerXmlHelpers::GetInt(body, "(("), -1);

  std::string deep;
  // This writes 66 nested elements. The outermost is at depth 1 because the document itself is
  // depth 0, so 65 would already be over the cap of 64.
  for (int i = 0; i <= LegacyServerXmlHelpers::kMaxDepth + 1; ++i) deep += "<a>";
  for (int i = 0; i <= LegacyServerXmlHelpers::kMaxDepth + 1; ++i) deep += "</a>";
  EXPECT_FALSE(LegacyServerXmlHelpers::Parse(deep, document, nullptr));
}

TEST(LegacyXmlTest, DumpIndentsTwoSpacesPerLevel) {
  pugi::xml_document document;
  ASSERT_TRUE(LegacyServerXmlHelpers::Parse("<a><b><c x='1'/></b></a>", document, nullptr));
  std::ostringstream out;
  // Starting from the first child leaves the document node out and puts a at depth 0. An element
  // has no value of its own, hence the two spaces before each semicolon.
  LegacyServerXmlHelpers::DumpNode(document.first_child(), 0, out);
  EXPECT_EQ(out.str(),
            "a : Element :  ;\n"
            "  b : Element :  ;\n"
            "    c : Element :  ;\n"
            "    @ x = 1\n");
}

TEST(LegacyEntitiesTest, EscapeTouchesOnlyTheFiveCharacters) {
  // The ampersands that escaping adds must not be escaped again. Tabs, line breaks and non-ASCII
  // bytes pass through unchanged.
  EXPECT_EQ(LegacyServerEntities::Escape("<&>'\"\t\n\xC3\xA9"),
            "&lt;&amp;&gt;&apos;&quot;\t\n\xC3\xA9");
}

TEST(LegacyEntitiesTest, UnescapeTable) {
  // Whatever cannot be resolved stays exactly as written: unknown names, surrogates, values above
  // 0x10FFFF, zero, missing or wrong digits, and a number too large for 64 bits. In "&&lt;" the
  // stray ampersand must not swallow the reference after it.
  const std::pair<std::string, std::string> cases[] = {
      {"&lt;b&gt; &amp; &apos;&quot;", "<b> & '\""},
      {"&#65;&#x41;&#X42;", "AAB"},
      {"&#xE9;&#8364;&#x1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"&nbsp;&unknown;", "&nbsp;&unknown;"},
      {"&#xD800;&#x110000;&#0;&#;&#x;&#12a;", "&#xD800;&#x110000;&#0;&#;&#x;&#12a;"},
      {"tail &", "tail &"},
      {"&", "&"},
      {"&#x41", "&#x41"},
      {"&&lt;", "&<"},
      {"&#99999999999999999999;", "&#99999999999999999999;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LegacyServerEntities::Unescape(in), out) << in;
}

TEST(LegacyNumbersTest, InvariantTexts) {
  EXPECT_EQ(FormatNumber(0.1), "0.1");
  EXPECT_EQ(FormatNumber(1e21), "1e+21");
  EXPECT_EQ(FormatNumber(-0.5), "-0.5");
  // A float is formatted at its own precision; widened to double first, it would print as
  // 0.10000000149011612.
  EXPECT_EQ(FormatNumber(0.1f), "0.1");
  EXPECT_EQ(ParseNumber(" 2.5 "), 2.5);
  EXPECT_EQ(ParseNumber("-1e3"), -1000.0);
  EXPECT_EQ(ParseNumber("+4"), 4.0);
  // Outer spaces and one leading sign are accepted above, but no grouping, hexadecimal, inner
  // space or second sign.
  for (const char* bad : {"", "1,000", "1.2.3", "abc", "--1", "0x10", "1 2", "+-1"}) {
    EXPECT_EQ(ParseNumber(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
  // One above the largest int32 gives no value instead of wrapping to the negative end.
  EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(ParseInt32("1.0"), std::nullopt);
  EXPECT_EQ(ParseInt32("++1"), std::nullopt);

  EXPECT_FALSE(LegacyServerNumberCheck::IsNumber(nullptr));
  EXPECT_FALSE(LegacyServerNumberCheck::IsNumber(rt::Box(true)));
  EXPECT_TRUE(LegacyServerNumberCheck::IsNumber(rt::Box(int64_t{3})));
  // Text counts as a number when it reads as an invariant one, so 3.5 passes and 3,5 does not; a
  // boxed bool is not a number.
  EXPECT_TRUE(LegacyServerNumberCheck::IsNumber(rt::String::FromUtf8("3.5")));
  EXPECT_FALSE(LegacyServerNumberCheck::IsNumber(rt::String::FromUtf8("3,5")));
}

}  // namespace
}  // namespace legacy
