// Binary form of typed data: golden bytes, round trips, and hostile input.
#include "netwire/typed_data_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "netwire/faults.h"

namespace wire {
namespace {

using Bytes = std::vector<uint8_t>;

rt::Ref<TypedObject> Decode(const Bytes& bytes) {
  ByteBuffer buffer(bytes);
  return TypedDataCodec::Instance().BinaryToObject(buffer);
}

Bytes Encode(const TypedObject& object) { return object.ToBinary()->Bytes(); }

TEST(TypedDataCodecTest, GoldenBytes) {
  auto example = TypedObject::NewInstance();
  example->PutInt("a", 1);
  const Bytes example_bytes{0x12, 0x00, 0x01, 0x00, 0x01, 0x61, 0x04, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(Encode(*example), example_bytes);
  rt::Ref<TypedObject> decoded = Decode(example_bytes);
  EXPECT_EQ(decoded->Size(), 1);
  EXPECT_EQ(decoded->GetTypedValue("a").Type(), TypeId(TypedDataType::Int));
  EXPECT_EQ(decoded->GetInt("a"), 1);

  EXPECT_EQ(Encode(*TypedObject::NewInstance()), (Bytes{0x12, 0x00, 0x00}));
  EXPECT_EQ(Decode({0x12, 0x00, 0x00})->Size(), 0);

  ByteBuffer text;
  TypedDataCodec::Instance().EncodeValue(text, TypeId(TypedDataType::Text), std::string("hi"));
  EXPECT_EQ(text.Bytes(), (Bytes{0x14, 0x00, 0x00, 0x00, 0x02, 0x68, 0x69}));
  TypedValue hi = TypedDataCodec::Instance().DecodeValue(text);
  EXPECT_EQ(hi.Type(), TypeId(TypedDataType::UtfString));
  EXPECT_EQ(std::get<std::string>(hi.Data()), "hi");

  ByteBuffer one;
  TypedDataCodec::Instance().EncodeValue(one, TypeId(TypedDataType::Float), 1.0f);
  EXPECT_EQ(one.Bytes(), (Bytes{0x06, 0x3F, 0x80, 0x00, 0x00}));
}

TEST(TypedDataCodecTest, ShortBodiesAreRejectedBeforeReading) {
  for (const Bytes& body : {Bytes{}, Bytes{0x12}, Bytes{0x12, 0x00}}) {
    EXPECT_THROW(Decode(body), CodecFault);
  }
}

}  // namespace
}  // namespace wire
