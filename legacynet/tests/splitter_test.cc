// Cutting the received stream into messages, over a table of chunkings.
#include <gtest/gtest.h>

#include <random>

#include "legacynet/message_splitter.h"
#include "netwire/faults.h"

namespace legacy {
namespace {

using Messages = std::vector<std::string>;

// Cycles through sizes until the stream is used up, cutting the last chunk to what is left. Sizes
// must not be empty, since its length is the divisor, nor hold only zeros, since the position
// would never advance.
Messages FeedInChunks(LegacyMessageSplitter& splitter, const std::string& stream,
                      const std::vector<size_t>& sizes) {
  Messages messages;
  size_t at = 0;
  for (size_t i = 0; at < stream.size(); ++i) {
    const size_t size = std::min(sizes[i % sizes.size()], stream.size() - at);
    splitter.Feed(stream.data() + at, size, messages);
    at += size;
  }
  return messages;
}

TEST(LegacySplitterTest, EveryChunkingGivesTheSameMessages) {
  // The zeros are added as single characters because a literal would stop at one. Two in a row
  // give no empty message, and "tail" has no closing zero, so its 4 bytes stay pending.
  const std::string stream = std::string("AB") + '\0' + "C" + '\0' + '\0' + std::string(5000, 'x') +
                             '\0' + "<msg t='sys'/>" + '\0' + "tail";
  const Messages expected = {"AB", "C", std::string(5000, 'x'), "<msg t='sys'/>"};
  // The fixed seed repeats the same chunk sizes, 1 to 97, on each run.
  std::mt19937 random(7);
  std::vector<size_t> uneven;
  for (int i = 0; i < 50; ++i) uneven.push_back(1 + random() % 97);
  const std::vector<std::vector<size_t>> chunkings = {
      {1}, {2}, {3}, {4096}, {stream.size()}, {1, 4096, 2}, uneven};
  for (const auto& sizes : chunkings) {
    LegacyMessageSplitter splitter;
    EXPECT_EQ(FeedInChunks(splitter, stream, sizes), expected) << sizes.size() << " " << sizes[0];
    EXPECT_EQ(splitter.Pending(), 4u);
  }
}

TEST(LegacySplitterTest, AReadEndingOnAZeroLeavesNothingPending) {
  LegacyMessageSplitter splitter;
  Messages messages;
  const std::string two = std::string("A") + '\0' + "B" + '\0';
  splitter.Feed(two.data(), two.size(), messages);
  EXPECT_EQ(messages, (Messages{"A", "B"}));
  EXPECT_EQ(splitter.Pending(), 0u);
  splitter.Feed("CD", 2, messages);
  // Feed appends to the caller's vector, so the two earlier messages remain while CD waits for its
  // zero.
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(splitter.Pending(), 2u);
}

TEST(LegacySplitterTest, TheCapHoldsWhateverTheChunking) {
  // The cap of 100 does not count the closing zero: 100 characters pass and 101 fault, even when
  // they arrive complete in one read. The fault also drops the pending bytes.
  const std::string too_long = std::string(101, 'z') + '\0';
  const std::string just_fits = std::string(100, 'z') + '\0';
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{500}}) {
    LegacyMessageSplitter splitter(100);
    EXPECT_EQ(FeedInChunks(splitter, just_fits, {chunk}).size(), 1u);
    EXPECT_THROW(FeedInChunks(splitter, too_long, {chunk}), wire::CodecFault) << chunk;
    EXPECT_EQ(splitter.Pending(), 0u);
  }
}

}  // namespace
}  // namespace legacy
