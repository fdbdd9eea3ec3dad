// Web downloads against a loopback http.server and file URLs: bodies, HTTP error statuses,
// request headers, release in the middle of a transfer, and the connect and stall limits.
#include "engine/web_download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/tests/loopback_http_server.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

bool AwaitDone(const WebDownload& d) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!d.IsDone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return d.IsDone();
}

void WriteFile(const fs::path& path, const std::string& content) {
  // The temporary stream is closed at the end of the statement, so the content is on disk before a
  // request can ask for it.
  std::ofstream(path, std::ios::binary) << content;
}

class WebDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run in parallel out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("web_download_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "www");
    server_ = std::make_unique<testing::LoopbackHttpServer>(dir_ / "www");
  }
  void TearDown() override {
    // The server goes first, so it is no longer running when its files are deleted.
    server_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::unique_ptr<testing::LoopbackHttpServer> server_;
};

TEST_F(WebDownloadTest, FetchesBodyAndReportsHttpErrors) {
  std::string big(3 << 20, 'x');
  // Marks the start of each of the 768 blocks of 4096 bytes with its number modulo 256, so a lost
  // or swapped neighbouring block changes the body. Some marks are zero bytes, which Text() must
  // carry through.
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
  WriteFile(dir_ / "www" / "big.bin", big);
  WriteFile(dir_ / "www" / "hello.txt", "hello");

  struct Case {
    std::string path;
    std::string body;
    std::string error_part;
  };
  const Case cases[] = {
      {"/hello.txt", "hello", ""},
      {"/big.bin", big, ""},
      {"/missing.txt", "", "404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto d = rt::MakeRef<WebDownload>(server_->BaseUrl() + c.path);
    ASSERT_TRUE(AwaitDone(*d));
    // Progress reaches 1 for failed downloads too, so it does not mean success.
    EXPECT_EQ(d->Progress(), 1.0f);
    EXPECT_EQ(d->Text(), c.body);
    if (c.error_part.empty()) {
      EXPECT_EQ(d->Error(), "");
      EXPECT_EQ(d->ResponseCode(), 200);
    } else {
      EXPECT_NE(d->Error().find(c.error_part), std::string::npos) << d->Error();
      // With an error status no body is kept, whatever the server sent along with it.
      EXPECT_TRUE(d->Bytes().empty());
    }
  }
}

TEST_F(WebDownloadTest, SendsRequestHeaders) {
  WriteFile(dir_ / "www" / "a.txt", "a");
  auto d = rt::MakeRef<WebDownload>(server_->BaseUrl() + "/a.txt",
                                    WebDownload::Headers{{"User-Agent", "CardClient/1"}});
  ASSERT_TRUE(AwaitDone(*d));
  // An assertion and not an expectation, because the next line indexes the list.
  ASSERT_EQ(server_->UserAgents().size(), 1u);
  EXPECT_EQ(server_->UserAgents()[0], "CardClient/1");
}

TEST_F(WebDownloadTest, FileUrlsAndUnreachableHosts) {
  WriteFile(dir_ / "local.txt", "local body");
  // This file lies outside www, so it is read from disk and not through the server. The absolute
  // path supplies the third slash of the URL.
  auto local = rt::MakeRef<WebDownload>("file://" + (dir_ / "local.txt").string());
  auto missing = rt::MakeRef<WebDownload>("file://" + (dir_ / "none.txt").string());
  // Port 1 on loopback has no listener: the connection is refused at once.
  auto refused = rt::MakeRef<WebDownload>("http://127.0.0.1:1/x");
  ASSERT_TRUE(AwaitDone(*local) && AwaitDone(*missing) && AwaitDone(*refused));
  EXPECT_EQ(local->Text(), "local body");
  EXPECT_EQ(local->Error(), "");
  EXPECT_NE(missing->Error(), "");
  EXPECT_NE(refused->Error(), "");
}

TEST_F(WebDownloadTest, DisposeStopsARunningTransfer) {
  WriteFile(dir_ / "www" / "slow.txt", "slow");
  WriteFile(dir_ / "www" / "slow.txt.hold", "");
  auto d = rt::MakeRef<WebDownload>(server_->BaseUrl() + "/slow.txt");
  // Waiting until the server has seen the request ensures that Dispose meets a transfer already
  // under way.
  ASSERT_TRUE(server_->AwaitRequest("/slow.txt"));
  EXPECT_FALSE(d->IsDone());
  d->Dispose();
  // Dispose finishes the download itself, so no further wait is needed.
  EXPECT_TRUE(d->IsDone());
  EXPECT_EQ(d->Error(), "request released");
  EXPECT_TRUE(d->Bytes().empty());
  fs::remove(dir_ / "www" / "slow.txt.hold");
}

TEST_F(WebDownloadTest, BodyLargerThanTheCapFails) {
  WriteFile(dir_ / "www" / "big.bin", std::string(100000, 'b'));
  // The cap of 1000 bytes is far below the 100000 served. Bytes that arrived before the cap was
  // hit are dropped as well.
  auto d = rt::MakeRef<WebDownload>(server_->BaseUrl() + "/big.bin", WebDownload::Headers{}, 1000);
  ASSERT_TRUE(AwaitDone(*d));
  EXPECT_NE(d->Error().find("larger"), std::string::npos) << d->Error();
  EXPECT_TRUE(d->Bytes().empty());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST_F(WebDownloadTest, SilentAndStallingServersAndFullBacklogsTimeOut) {
  // The connect and stall limits differ so that the number in the error shows which of them ran
  // out.
  testing::ScopedDownloadTimeouts limits(std::chrono::milliseconds(500),
                                         std::chrono::milliseconds(700));
  WriteFile(dir_ / "www" / "silent.bin", "never sent");
  WriteFile(dir_ / "www" / "silent.bin.hold", "");
  WriteFile(dir_ / "www" / "half.bin", std::string(200000, 'h'));
  WriteFile(dir_ / "www" / "half.bin.stall", "");

  // A listener whose backlog is full: connecting to it waits for the connect limit.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one; getsockname reads it back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  // Nothing ever accepts, so this connection stays in the queue and takes its place. It must
  // remain open until the cases have run.
  int filler = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), size), 0);
  const std::string full = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

  struct Case {
    std::string url;
    std::string error;
  };
  // A server that sends nothing and one that stops half way meet the same stall limit, and the
  // part already received is not kept.
  const Case cases[] = {
      {server_->BaseUrl() + "/silent.bin", "no data received for 700 ms"},
      {server_->BaseUrl() + "/half.bin", "no data received for 700 ms"},
      {full, "no connection within 500 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto d = rt::MakeRef<WebDownload>(c.url);
    ASSERT_TRUE(AwaitDone(*d));
    EXPECT_EQ(d->Error(), c.error);
    EXPECT_TRUE(d->Bytes().empty());
  }
  close(filler);
  close(listener);
}

// A body written to a file as it arrives: kept with its digest after a success, gone after any
// failure.
TEST_F(WebDownloadTest, ToFileWritesTheBodyWithItsDigestAndRemovesItOnFailure) {
  WriteFile(dir_ / "www" / "hello.txt", "hello");
  WriteFile(dir_ / "www" / "big.bin", std::string(100000, 'b'));
  // All the downloads but the last write to this one path, so each case also shows what happens to
  // a file left by the one before.
  const fs::path body = dir_ / "body..part";
  auto ok = WebDownload::ToFile(server_->BaseUrl() + "/hello.txt", body.string());
  ASSERT_TRUE(AwaitDone(*ok));
  EXPECT_EQ(ok->Error(), "");
  EXPECT_EQ(ok->BodyMd5(), "5d41402abc4b2a76b9719d911017c592");
  // The body goes to the file and is not held in memory as well.
  EXPECT_TRUE(ok->Bytes().empty());
  std::ifstream in(body, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");

  struct Case {
    std::string path;
    size_t cap;
    std::string error_part;
    bool store_failed;
  };
  const Case cases[] = {
      {"/missing.txt", WebDownload::kDefaultMaxFileBytes, "404", false},
      {"/big.bin", 1000, "response larger than 1000 bytes", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto d = WebDownload::ToFile(server_->BaseUrl() + c.path, body.string(), {}, c.cap);
    ASSERT_TRUE(AwaitDone(*d));
    EXPECT_NE(d->Error().find(c.error_part), std::string::npos) << d->Error();
    EXPECT_EQ(d->BodyMd5(), "");
    // A failure on the network side is not reported as a failure to write the file.
    EXPECT_FALSE(d->BodyFileFailed());
    // In the first case the path still holds "hello" from the download above, so a failed download
    // removes an older file there too.
    EXPECT_FALSE(fs::exists(body));
  }
  // The parent directories do not exist and are not created, so the failure is reported as one of
  // writing the file.
  auto unwritable =
      WebDownload::ToFile(server_->BaseUrl() + "/hello.txt", (dir_ / "no" / "such" / "f").string());
  ASSERT_TRUE(AwaitDone(*unwritable));
  EXPECT_TRUE(unwritable->BodyFileFailed());
  EXPECT_NE(unwritable->Error().find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace engine
