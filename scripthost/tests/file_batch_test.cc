// The file task: bounded concurrency, the progress formula, and collected messages.
#include <gtest/gtest.h>

#include "scripthost/tests/content_site.h"
#include "scripthost/update_task.h"

namespace host::testing {
namespace {

using FileBatchTest = ContentSite;

// Drives a FileBatch by hand against the fixture's server. A test publishes files, queues
// ContentFileEntry records with the digests it expects, creates the player world, then calls Start
// and keeps calling Update until IsDone. The outcome is read back from Progress, Messages and the
// files left in the cache folder.
TEST_F(FileBatchTest, DownloadsAtMostTheSetNumberAtOnce) {
  std::vector<rt::Ref<ContentFileEntry>> queue;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "f" + std::to_string(i);
    // Sizes differ by one byte per file, so the 50009 bytes expected of f9 below cannot be a
    // neighbour's content.
    SetFile(name, std::string(50000 + i, 'x'));
    auto entry = rt::MakeRef<ContentFileEntry>();
    entry->name = name;
    // Only f7 is given the digest of other text: its bytes arrive, but the check after the
    // download refuses them.
    entry->md5 = i == 7 ? Md5("something else") : listed_[name];
    queue.push_back(entry);
  }
  world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string());
  auto batch =
      rt::MakeRef<FileBatch>(server_->BaseUrl() + "/1.2/iOS", CacheDir().string(), queue, 3);
  batch->Start();
  EXPECT_EQ(batch->Total(), 10);
  float last_progress = 0;
  int most_running = 0;
  ASSERT_TRUE(RunUntil([&] {
    batch->Update();
    int running = 0;
    // Finished operations are left out of the count, since one may still be listed when Update
    // returns.
    for (const auto& op : batch->Running()) running += op->IsDone() ? 0 : 1;
    most_running = std::max(most_running, running);
    EXPECT_GE(batch->Progress(), last_progress);
    last_progress = batch->Progress();
    return batch->IsDone();
  }));
  // Equality checks both sides of the limit: four would break it, while one or two would mean free
  // slots were left unused.
  EXPECT_EQ(most_running, 3);
  // Ten requests for ten entries, so the failed f7 is not asked for again.
  EXPECT_EQ(server_->Requests().size(), 10u);
  EXPECT_EQ(batch->Progress(), 1.0f);
  EXPECT_EQ(batch->Messages(), (std::vector<std::string>{"Downloading f7 failed: MD5 mismatch"}));
  EXPECT_FALSE(fs::exists(CacheDir() / "f7"));
  EXPECT_EQ(ReadFile(CacheDir() / "f9"), std::string(50009, 'x'));
}

TEST_F(FileBatchTest, EmptyQueueIsDoneAtTheFirstUpdate) {
  world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string());
  auto batch = rt::MakeRef<FileBatch>("http://127.0.0.1:1", CacheDir().string(),
                                      std::vector<rt::Ref<ContentFileEntry>>{});
  batch->Start();
  batch->Update();
  EXPECT_TRUE(batch->IsDone());
  // With a total of zero the progress must come out as 1, not as the result of 0/0.
  EXPECT_EQ(batch->Progress(), 1.0f);
}

TEST_F(FileBatchTest, AWriteFailureBecomesTheTaskMessage) {
  SetFile("a.txt", "a");
  auto entry = rt::MakeRef<ContentFileEntry>();
  entry->name = "a.txt";
  entry->md5 = listed_["a.txt"];
  // The cache folder's place is taken by a file, so nothing can be stored there.
  WriteFile(CacheDir(), "not a folder");
  world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string());
  auto batch = rt::MakeRef<FileBatch>(server_->BaseUrl() + "/1.2/iOS", CacheDir().string(),
                                      std::vector<rt::Ref<ContentFileEntry>>{entry});
  batch->Start();
  ASSERT_TRUE(RunUntil([&] {
    batch->Update();
    return batch->IsDone();
  }));
  ASSERT_EQ(batch->Messages().size(), 1u);
  // Only part of the text is compared, which leaves the rest of the message free to vary.
  EXPECT_NE(batch->Messages()[0].find("cannot store the file"), std::string::npos);
}

}  // namespace
}  // namespace host::testing
