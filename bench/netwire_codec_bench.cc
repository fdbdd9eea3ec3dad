// Encoding and decoding a representative message (a typed object of 30 entries mixing numbers,
// texts, a nested object and an int array, about 1 KB), measured against memcpy of the encoded
// bytes; and compressing a 1 KB frame and a 100 KB body against raw zlib at level 9. Each benchmark
// reports bytes per second; the ratio counters (time per run over the baseline's, and compressed
// size over zlib's) compare with the baseline measured earlier in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>

#include "netwire/byte_buffer.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"

namespace {

// Seconds per iteration of the last run of each baseline; the benchmarks registered after it
// divide by these.
double memcpy_seconds = 0;
double zlib_seconds = 0;
size_t zlib_bytes = 0;

// Runs the benchmark loop and returns the wall time of one iteration.
template <typename Body>
double TimedLoop(benchmark::State& state, Body body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(state.iterations());
}

void SetRatio(benchmark::State& state, const char* name, double value, double baseline) {
  if (baseline > 0) state.counters[name] = value / baseline;
}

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
  memcpy_seconds = TimedLoop(state, [&] {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  });
  state.SetBytesProcessed(state.iterations() * bytes.size());
  state.counters["message_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_MemcpyBaseline);

void BM_Encode(benchmark::State& state) {
  rt::Ref<wire::TypedObject> message = Message();
  size_t size = 0;
  double seconds = TimedLoop(state, [&] {
    rt::Ref<wire::ByteBuffer> body = message->ToBinary();
    size = body->Bytes().size();
    benchmark::DoNotOptimize(body.get());
  });
  state.SetBytesProcessed(state.iterations() * size);
  SetRatio(state, "x_memcpy", seconds, memcpy_seconds);
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = EncodedMessage();
  // Decoding starts from byte 0 each time, so one received body serves every iteration.
  wire::ByteBuffer body(bytes);
  double seconds = TimedLoop(state, [&] {
    rt::Ref<wire::TypedObject> object = wire::TypedDataCodec::Instance().BinaryToObject(body);
    benchmark::DoNotOptimize(object.get());
  });
  state.SetBytesProcessed(state.iterations() * bytes.size());
  SetRatio(state, "x_memcpy", seconds, memcpy_seconds);
}
BENCHMARK(BM_Decode);

// A body of typed data of at least `size` bytes with the repetition real messages have (room and
// user lists), built once per size.
const std::vector<uint8_t>& BodyOfAtLeast(size_t size) {
  static std::map<size_t, std::vector<uint8_t>> made;
  std::vector<uint8_t>& body = made[size];
  if (!body.empty()) return body;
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
    body = o->ToBinary()->Bytes();
    if (body.size() >= size) return body;
  }
}

void BM_CompressRawZlib(benchmark::State& state) {
  const std::vector<uint8_t>& body = BodyOfAtLeast(state.range(0));
  std::vector<uint8_t> out(compressBound(body.size()));
  uLongf size = 0;
  zlib_seconds = TimedLoop(state, [&] {
    size = out.size();
    compress2(out.data(), &size, body.data(), body.size(), 9);
    benchmark::DoNotOptimize(out.data());
  });
  zlib_bytes = size;
  state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_CompressByteBuffer(benchmark::State& state) {
  const std::vector<uint8_t>& body = BodyOfAtLeast(state.range(0));
  size_t size = 0;
  double seconds = TimedLoop(state, [&] {
    wire::ByteBuffer buffer(body);
    buffer.Compress();
    size = buffer.Bytes().size();
    benchmark::DoNotOptimize(buffer.Bytes().data());
  });
  state.SetBytesProcessed(state.iterations() * body.size());
  SetRatio(state, "x_zlib", seconds, zlib_seconds);
  SetRatio(state, "size_x_zlib", static_cast<double>(size), static_cast<double>(zlib_bytes));
}
// Each size's baseline runs right before the buffer's run it is compared with.
BENCHMARK(BM_CompressRawZlib)->Arg(1024);
BENCHMARK(BM_CompressByteBuffer)->Arg(1024);
BENCHMARK(BM_CompressRawZlib)->Arg(100 * 1024);
BENCHMARK(BM_CompressByteBuffer)->Arg(100 * 1024);

}  // namespace

BENCHMARK_MAIN();
