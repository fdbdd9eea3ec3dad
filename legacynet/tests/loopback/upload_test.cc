// The file upload against a loopback HTTP receiver.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "legacynet/tests/loopback/client_fixture.h"
#include "netwire/faults.h"

namespace legacy::testing {
namespace {

// Takes one request and answers it with the given status; keeps what it got.
class HttpReceiver {
 public:
  // The listener is bound to port 0, so the system picks a free port and getsockname reads it
  // back. The thread starts last, once listener_ and port_ are set, and a client may connect as
  // soon as the constructor returns.
  explicit HttpReceiver(int status) : status_(status) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpReceiver() {
    // Serve polls listener_, so the thread has to end before the descriptor is closed.
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int Port() const { return port_; }
  // What arrived; call after the upload returned.
  std::string Request() {
    // The join makes request_ readable without a lock, since only the thread writes it. A second
    // call finds nothing to join and returns the same text.
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void Serve() {
    pollfd waiting{listener_, POLLIN, 0};
    // The limit of 10 seconds lets the join return even when no client connects; request_ then
    // stays empty.
    if (poll(&waiting, 1, 10000) <= 0) return;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    char buffer[4096];
    // npos means the length is not known yet. No request reaches that size, so reading goes on
    // until a Content-Length is seen, the client closes or a poll times out.
    size_t expected = std::string::npos;
    bool continued = false;
    for (;;) {
      pollfd readable{connection, POLLIN, 0};
      if (poll(&readable, 1, 10000) <= 0) break;
      const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      request_.append(buffer, static_cast<size_t>(count));
      // The search covers all bytes so far, because the blank line may be split between two reads.
      const size_t end = request_.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      // A client that sends this header may hold back its body until it is told to go on. The flag
      // keeps the answer to one, as the header stays in request_ on later rounds.
      if (!continued && request_.find("Expect: 100-continue") < end) {
        continued = true;
        const std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        send(connection, go_on.data(), go_on.size(), MSG_NOSIGNAL);
      }
      if (expected == std::string::npos) {
        const size_t at = request_.find("Content-Length: ");
        // The 16 skips the header name, colon and space. With the blank line at 180 and a length
        // of 300, the request is whole at 180 + 4 + 300 = 484 bytes.
        if (at < end) expected = end + 4 + std::stoul(request_.substr(at + 16));
      }
      if (request_.size() >= expected) break;
    }
    const std::string answer = "HTTP/1.1 " + std::to_string(status_) +
                               " Done\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(connection);
  }

  int status_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

class LegacyUploadTest : public LegacyLoopbackTest {
 protected:
  void SetUp() override {
    LegacyLoopbackTest::SetUp();
    ConnectAndWait();
    // One file per test: ctest runs the tests of this program side by side.
    file_ = std::filesystem::path(::testing::TempDir()) /
            (std::string("legacy_upload_") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test uploads it.
    std::ofstream(file_) << "ace of spades";
  }
  void TearDown() override {
    std::filesystem::remove(file_);
    LegacyLoopbackTest::TearDown();
  }
  std::filesystem::path file_;
};

TEST_F(LegacyUploadTest, PostsTheFileToTheUserAddress) {
  client_->SetOwnUserId(7);
  // The space and the ampersand must arrive as %20 and %26; a bare ampersand would end the nick
  // parameter.
  client_->SetOwnUserName("ann b&c");
  HttpReceiver receiver(200);
  client_->UploadFile(file_.string(), -1, "", receiver.Port());
  const std::string request = receiver.Request();
  EXPECT_TRUE(request.starts_with("POST /upload?id=7&nick=ann%20b%26c HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("multipart/form-data"), std::string::npos);
  EXPECT_NE(request.find("ace of spades"), std::string::npos);

  // The overload's own id and name win over the session's.
  HttpReceiver second(200);
  client_->UploadFile(file_.string(), 12, "dee", second.Port());
  // The space after dee marks the end of the value, so a longer name would not match.
  EXPECT_TRUE(second.Request().starts_with("POST /upload?id=12&nick=dee "));
}

TEST_F(LegacyUploadTest, FailuresReachTheCaller) {
  HttpReceiver refusing(500);
  EXPECT_THROW(client_->UploadFile(file_.string(), 1, "a", refusing.Port()), wire::GeneralFault);
  // A request that arrived shows that the fault follows the status 500 and not a failed
  // connection.
  EXPECT_FALSE(refusing.Request().empty());

  const struct {
    const char* name;
    std::string path;
    int port;
  } cases[] = {
      {"no such file", (file_.parent_path() / "legacy_upload_missing.txt").string(), 1},
      {"a folder", file_.parent_path().string(), 1},
      {"an empty path", "", 1},
      {"nobody listens", file_.string(), RefusedPort()},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(client_->UploadFile(c.path, 1, "a", c.port), wire::GeneralFault) << c.name;
  }
}

}  // namespace
}  // namespace legacy::testing
