// The manager in binary mode against the loopback game-server peer: the main road from connect to
// an extension round trip and chat messages, the events it raises (only inside the fixed-step tick,
// on the main thread, in order, with their arguments), a connect that replaces a connecting client,
// and the server ending the session.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "connection/extension_message.h"
#include "connection/server_connection_manager.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "netclient/protocol.h"
#include "netclient/remote_room.h"
#include "netclient/tests/peer/game_server_peer.h"
#include "netwire/disconnect_reasons.h"

namespace conn {
namespace {

using client::testing::GameServerPeer;
using client::testing::PeerScript;

// One event as a line of text, with where it was raised.
struct Seen {
  std::string line;
  std::thread::id thread;
  bool inside_tick;
};

// Fixture that runs the manager against a peer speaking the binary protocol. The peer is built
// before the world and destroyed after it, so it is there for as long as the engine runs. Each
// event becomes a line in seen_, and the tests wait for a total number of lines and then compare
// them all.
class ManagerSessionTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::seconds kWait{10};

  void SetUp() override {
    PeerScript script;
    // Bob is user 11 in room 5. The chat part of the session relies on that id, both as the sender
    // of a public message and as the target of a private one.
    script.rooms = {{5, "lobby", "default", false, 20, {{11, "bob", 0, 2}}},
                    {6, "table", "default", true, 4, {}}};
    peer_.SetScript(script);
    manager_ = ServerConnectionManager::Instance();
    // The mode has to be set explicitly, since the manager starts out in legacy mode.
    manager_->SetServer(ServerTransportMode::kBinary, "127.0.0.1", peer_.Port(), "cards");
    Record();
  }

  void Note(std::string line) {
    seen_.push_back({std::move(line), std::this_thread::get_id(), in_tick_});
  }

  void Record() {
    auto& m = *manager_;
    m.on_connection.Add([this](bool ok, const std::string& error) {
      Note("connection " + std::string(ok ? "ok" : "failed ") + error);
    });
    m.on_connection_lost.Add([this](const std::string& reason) { Note("lost " + reason); });
    m.on_login.Add(
        [this](bool ok, const std::string& user, const ServerPayload&, const std::string& error) {
          // The error follows the name directly, so "login ok alice" also states that there was no
          // error.
          Note("login " + std::string(ok ? "ok " : "failed ") + user + error);
        });
    m.on_join_room.Add([this](bool ok, const std::string& error, int32_t code, int32_t room) {
      // The error stands between two spaces, so a join without one has a double space: "join ok  0
      // 5" is an empty error, code 0 and room 5.
      Note("join " + std::string(ok ? "ok " : "failed ") + error + " " + std::to_string(code) +
           " " + std::to_string(room));
    });
    m.on_user_exit_room.Add([this](int32_t room, const std::string& user, bool me) {
      Note("exit " + std::to_string(room) + " " + user + (me ? " me" : ""));
    });
    m.on_extension_response.Add([this](const std::string& command, const ServerPayload& room,
                                       const rt::Ref<wire::TypedObject>& parameters,
                                       int64_t packet) {
      // The room comes as a general payload and is cast back. A missing room or missing parameters
      // show as -1, so an incomplete event changes the line and does not crash the handler.
      auto joined = rt::DynamicRefCast<client::RemoteRoom>(room);
      Note("extension " + command + " " + std::to_string(joined ? joined->Id() : -1) +
           " bet=" + std::to_string(parameters ? parameters->GetInt("bet") : -1) + " " +
           std::to_string(packet));
    });
    m.on_public_message.Add([this](const std::string& text, const std::string& sender, int32_t room,
                                   const ServerPayload& data) {
      Note("public " + text + " from " + sender + " in " + std::to_string(room) + DataText(data));
    });
    m.on_private_message.Add(
        [this](const std::string& text, const std::string& sender, const ServerPayload& data) {
          Note("private " + text + " from " + sender + DataText(data));
        });
  }

  static std::string DataText(const ServerPayload& data) {
    // A null payload or one of another type adds nothing to the line, so the chat lines without
    // "seat=" had no such object attached.
    auto typed = rt::DynamicRefCast<wire::TypedObject>(data);
    return typed ? " seat=" + std::to_string(typed->GetInt("seat")) : "";
  }

  // Runs frames, as the app does, until that many events have been seen; the wall-clock deadline
  // only guards against a hang.
  bool FramesUntil(size_t events) {
    // Counts all events since the fixture began, not those since the call, and returns at once if
    // there are enough already.
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (seen_.size() < events) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The flag is raised only around the frame, so an event raised directly inside a manager
      // call would be recorded as outside the tick.
      in_tick_ = true;
      world_.Frame(0.02);
      in_tick_ = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Seen& s : seen_) lines.push_back(s.line);
    return lines;
  }

  engine::MemoryLogSink log_;
  GameServerPeer peer_;
  engine::TestPlayer world_;
  engine::Handle<ServerConnectionManager> manager_;
  std::vector<Seen> seen_;
  bool in_tick_ = false;
};

TEST_F(ManagerSessionTest, ConnectLoginJoinExtensionAndChatThroughTheManager) {
  manager_->Connect();
  ASSERT_TRUE(FramesUntil(1));
  EXPECT_TRUE(manager_->IsConnected());
  // The session token must already be there when the connection event has been delivered.
  EXPECT_FALSE(manager_->SessionToken().empty());

  manager_->Login("alice", "secret", std::nullopt, nullptr);
  // No frame has run since the call, so the answer cannot have been handled yet.
  EXPECT_TRUE(manager_->LoginPending());
  ASSERT_TRUE(FramesUntil(2));
  // The peer checks the login hash for itself, so this covers what was sent and not only the
  // result that came back.
  EXPECT_TRUE(peer_.LoginHashVerified());
  EXPECT_TRUE(manager_->IsLoggedIn());
  EXPECT_EQ(manager_->UserName(), "alice");

  manager_->JoinRoom(5);
  ASSERT_TRUE(FramesUntil(3));
  EXPECT_EQ(manager_->RoomId(), 5);
  EXPECT_EQ(manager_->RoomName(), "lobby");

  auto parameters = wire::TypedObject::NewInstance();
  parameters->PutInt("bet", 250);
  // Addressed to a room the client does not know: dropped, so only the second one arrives.
  manager_->SendExtension(ExtensionMessage::Create("placeBet", parameters)->WithRoom(99));
  manager_->SendExtension(ExtensionMessage::Create("placeBet", parameters));
  // Waiting until the peer holds the request makes sure that its reply can arrive during the
  // frames below.
  ASSERT_TRUE(peer_.WaitRequests(client::protocol::ids::kExtension));
  // Frames without a fixed step run no tick, so they deliver nothing.
  for (int i = 0; i < 5; ++i) {
    world_.Frame(0);
    // Five pauses of 5 ms leave the reply about 25 ms to come in. The count staying at 3 then
    // means that it is waiting for a tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(seen_.size(), 3u);
  ASSERT_TRUE(FramesUntil(4));
  EXPECT_TRUE(log_.Contains("room 99"));

  // The manager carries chat only in legacy mode; its binary transport sends it itself.
  manager_->Transport()->SendPublicMessage("hello table");
  ASSERT_TRUE(peer_.WaitRequests(client::protocol::ids::kChatMessage));
  // The chat message is the latest request the peer has received, so it is the last in the list.
  auto chat = peer_.Requests().back().content;
  EXPECT_EQ(chat->GetUtfString(client::protocol::chat_keys::kText), "hello table");
  // The call named no room; the transport filled in the one currently joined.
  EXPECT_EQ(chat->GetInt(client::protocol::chat_keys::kRoomId), 5);
  ASSERT_TRUE(FramesUntil(5));
  auto seat = wire::TypedObject::NewInstance();
  seat->PutInt("seat", 2);
  // A message the client did not ask for. The peer sends only ids, 5 for the room and 11 for the
  // sender, and the client has to find "bob" in its own user list. The attached object comes
  // through as " seat=2".
  peer_.SendSystem(client::protocol::ids::kChatMessage,
                   GameServerPeer::ChatMessage(0, 5, 11, "hi alice", seat));
  ASSERT_TRUE(FramesUntil(6));
  // The private message goes to bob, but it is reported back to its sender, so the line names
  // alice.
  manager_->Transport()->SendPrivateMessage("psst", 11);
  ASSERT_TRUE(FramesUntil(7));

  // Room 42 was never joined, so this call sends nothing and raises nothing. The single leave
  // request counted below is the one for room 5.
  manager_->LeaveRoom(42);
  manager_->LeaveRoom(5);
  ASSERT_TRUE(FramesUntil(8));

  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "connection ok",
                         "login ok alice",
                         "join ok  0 5",
                         "extension placeBet 5 bet=250 -1",
                         "public hello table from alice in 5",
                         "public hi alice from bob in 5 seat=2",
                         "private psst from alice",
                         "exit 5 alice me",
                     }));
  int extensions = 0, leaves = 0;
  for (const auto& request : peer_.Requests()) {
    // The comparison yields 0 or 1, so the sum counts the matching requests. Two extension
    // messages were given to the manager, and only the one without room 99 may reach the peer.
    extensions += request.controller == client::protocol::kExtensionController;
    leaves += request.id == client::protocol::ids::kLeaveRoom;
  }
  EXPECT_EQ(extensions, 1);
  EXPECT_EQ(leaves, 1);
  for (const Seen& s : seen_) {
    EXPECT_EQ(s.thread, std::this_thread::get_id()) << s.line;
    EXPECT_TRUE(s.inside_tick) << s.line;
  }
  // This is the password given to Login above, which must not show up in any log line.
  EXPECT_FALSE(log_.Contains("secret"));
  EXPECT_FALSE(log_.Contains("peer-session-token"));
}

TEST_F(ManagerSessionTest, ALoginBeforeTheSessionIsNotPending) {
  manager_->Login("alice", "secret", std::nullopt, nullptr);
  // With no session there is nothing to send the login to, so it must not count as pending;
  // otherwise the flag would wait for an answer that never comes. The same call after connecting
  // sets it, and the server's answer clears it again.
  EXPECT_FALSE(manager_->LoginPending());
  manager_->Connect();
  ASSERT_TRUE(FramesUntil(1));
  manager_->Login("alice", "secret", std::nullopt, nullptr);
  EXPECT_TRUE(manager_->LoginPending());
  ASSERT_TRUE(FramesUntil(2));
  EXPECT_FALSE(manager_->LoginPending());
}

TEST_F(ManagerSessionTest, ConnectTwiceOnlyTheNewerClientReports) {
  manager_->Connect();
  // Called while the first client is still connecting, so the second one replaces it.
  manager_->Connect();
  ASSERT_TRUE(FramesUntil(1));
  // Both connections did reach the peer, so the single event below is not due to the first one
  // never having been opened.
  ASSERT_TRUE(peer_.WaitAccepted(2));
  // Gives the replaced client time to report, in case it is still attached to the manager.
  for (int i = 0; i < 20; ++i) {
    world_.Frame(0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Lines(), (std::vector<std::string>{"connection ok"}));
  EXPECT_TRUE(manager_->IsConnected());
}

TEST_F(ManagerSessionTest, AServerDisconnectionIsLostOnce) {
  manager_->Connect();
  ASSERT_TRUE(FramesUntil(1));
  manager_->Login("alice", "secret", std::nullopt, nullptr);
  ASSERT_TRUE(FramesUntil(2));
  peer_.SendServerDisconnection(1);
  ASSERT_TRUE(FramesUntil(3));
  // The client closes its own end once it is told to disconnect. That closing must not be reported
  // as a second loss, and the frames below leave time for one to show.
  ASSERT_TRUE(peer_.WaitClientClosed());
  for (int i = 0; i < 20; ++i) {
    world_.Frame(0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The reason text is looked up in the table by the index the peer sent, so the expected line
  // follows the table if its wording changes.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"connection ok", "login ok alice",
                                               "lost " + wire::DisconnectReasons::ByIndex(1)}));
  EXPECT_FALSE(manager_->IsConnected());
  EXPECT_FALSE(manager_->LoginPending());
}

}  // namespace
}  // namespace conn
