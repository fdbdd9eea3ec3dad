// Encoding and decoding a representative message (a typed object of 30 entries mixing numbers,
// texts, a nested object and an int array, about 1 KB), measured against memcpy of the encoded
// bytes; and compressing a 100 KB body against raw zlib at level 9. Each benchmark reports bytes
// per second; the ratio counters compare with the baseline measured in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <random>

#include "netwire/byte_buffer.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"

namespace {

rt::Ref<wire::TypedObject> Message() {
  auto o = wire::TypedObject::NewInstance();
  for (int i = 0; i < 8; ++i) o->PutInt("int" + std::to_string(i), i * 1000003);
  for (int i = 0; i < 4; ++i) o->PutLong("long" + std::to_string(i), (1LL << 40) + i);
  for (int i = 0; i < 4; ++i) o->PutShort("short" + std::to_string(i), static_cast<int16_t>(i));
  for (int i = 0; i < 3; ++i) o->PutBool("flag" + std::to_string(i), i % 2 == 0);
  o->Put("ratio", wire::TypedValue(wire::TypedDataType::Double, 0.75));
  for (int i = 0; i < 6; ++i) {
    o->PutUtfString("text" + std::to_string(i),
                    std::string("player display name, table title and lobby caption ") +
                        std::to_string(i * 7919));
  }
  auto nested = wire::TypedObject::NewInstance();
  nested->PutUtfString("room", std::string("Texas Hold'em 5/10"));
  nested->PutInt("seats", 9);
  nested->PutBool("private", false);
  o->PutTypedObject("table", nested);
  std::vector<int32_t> cards(52);
  for (int i = 0; i < 52; ++i) cards[i] = i;
  o->PutIntArray("cards", cards);
  o->PutUtfString("cmd", std::string("game.action"));
  o->PutByte("seat", 3);
  return o;
}

const std::vector<uint8_t>& EncodedMessage() {
  static const std::vector<uint8_t> bytes = Message()->ToBinary()->Bytes();
  return bytes;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = EncodedMessage();
  std::vector<uint8_t> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
  state.counters["message_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_MemcpyBaseline);

void BM_Encode(benchmark::State& state) {
  rt::Ref<wire::TypedObject> message = Message();
  size_t size = 0;
  for (auto _ : state) {
    rt::Ref<wire::ByteBuffer> body = message->ToBinary();
    size = body->Bytes().size();
    benchmark::DoNotOptimize(body.get());
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = EncodedMessage();
  // Decoding starts from byte 0 each time, so one received body serves every iteration.
  wire::ByteBuffer body(bytes);
  for (auto _ : state) {
    rt::Ref<wire::TypedObject> object = wire::TypedDataCodec::Instance().BinaryToObject(body);
    benchmark::DoNotOptimize(object.get());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Decode);

// A 100 KB body of typed data with the repetition real messages have (room and user lists).
std::vector<uint8_t> HundredKilobyteBody() {
  auto list = wire::TypedArray::NewInstance();
  std::mt19937 random(7);
  while (true) {
    auto user = wire::TypedObject::NewInstance();
    user->PutInt("id", static_cast<int32_t>(random() % 100000));
    user->PutUtfString("name", "player" + std::to_string(random() % 5000));
    user->PutShort("privilege", static_cast<int16_t>(random() % 4));
    user->PutBool("spectator", random() % 2 == 0);
    list->AddTypedObject(user);
    auto o = wire::TypedObject::NewInstance();
    o->PutTypedArray("users", list);
    std::vector<uint8_t> bytes = o->ToBinary()->Bytes();
    if (bytes.size() >= 100 * 1024) return bytes;
  }
}

void BM_CompressRawZlib(benchmark::State& state) {
  static const std::vector<uint8_t> body = HundredKilobyteBody();
  std::vector<uint8_t> out(compressBound(body.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, body.data(), body.size(), 9);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_CompressRawZlib);

void BM_CompressByteBuffer(benchmark::State& state) {
  static const std::vector<uint8_t> body = HundredKilobyteBody();
  for (auto _ : state) {
    wire::ByteBuffer buffer(body);
    buffer.Compress();
    benchmark::DoNotOptimize(buffer.Bytes().data());
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_CompressByteBuffer);

}  // namespace

BENCHMARK_MAIN();
