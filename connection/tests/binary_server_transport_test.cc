// The binary transport without a server: its construction check, the extension request's
// argument faults, records that never share parameters, and the state of an unconnected client.
#include "connection/binary_server_transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/extension_message.h"
#include "connection/server_connection_manager.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "runtime/exception.h"

namespace conn {
namespace {

// Members are built in this order and destroyed in reverse, so the log sink and the test player
// exist before the manager is requested and outlast its handle.
class BinaryTransportTest : public ::testing::Test {
 protected:
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
  engine::Handle<ServerConnectionManager> manager_ = ServerConnectionManager::Instance();
};

TEST_F(BinaryTransportTest, NeedsAnOwnerThatExists) {
  EXPECT_THROW(BinaryServerTransport(nullptr), rt::ManagedException);
  auto other = engine::GameObject::Create("other")->AddComponent<ServerConnectionManager>();
  // The handle still refers to the component after its game object is gone, which lets the test
  // pass in an owner that is destroyed rather than null. The same argument-null fault is expected
  // for both.
  engine::Object::DestroyImmediate(other->GetGameObject());
  try {
    BinaryServerTransport transport(other.get());
    ADD_FAILURE() << "a destroyed owner was accepted";
  } catch (const rt::ManagedException& fault) {
    EXPECT_TRUE(fault.Is(rt::ExceptionKind::kArgumentNull));
  }
}

// The transport is never connected here, so a fault can only be seen if the message is checked
// before the connection state. Each bad message must give its own kind of fault and a text that
// names the problem.
TEST_F(BinaryTransportTest, ExtensionRequestsAreCheckedBeforeAnythingElse) {
  BinaryServerTransport transport(manager_.get());
  transport.Init();
  struct Case {
    std::string name;
    rt::Ref<rt::Object> message;
    rt::ExceptionKind kind;
    std::string text;
  };
  std::vector<Case> cases = {
      {"no message", nullptr, rt::ExceptionKind::kArgumentNull, "missing"},
      {"another record", rt::MakeRef<rt::Object>(), rt::ExceptionKind::kArgument,
       "ExtensionMessage, got System.Object"},
      {"no parameters", ExtensionMessage::Create("deal", nullptr), rt::ExceptionKind::kArgumentNull,
       "no parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      transport.SendExtension(c.message);
      ADD_FAILURE() << "accepted";
    } catch (const rt::ManagedException& fault) {
      EXPECT_TRUE(fault.Is(c.kind));
      // Only a telling part of the text is compared, so the rest of the wording may change.
      EXPECT_NE(std::string(fault.what()).find(c.text), std::string::npos) << fault.what();
    }
  }
  // Well formed but not connected: the client drops it.
  transport.SendExtension(ExtensionMessage::Create("deal"));
}

TEST_F(BinaryTransportTest, RecordsMadeWithoutParametersEachGetTheirOwn) {
  auto first = ExtensionMessage::Create("deal");
  auto second = ExtensionMessage::Create("deal");
  // Writing to one record and then looking in the other would expose a parameter object shared
  // between them.
  first->Params()->PutInt("seat", 2);
  EXPECT_NE(first->Params(), second->Params());
  EXPECT_FALSE(second->Params()->ContainsKey("seat"));
  // The setters return the record they were called on, so the chained result must equal first and
  // not a copy; the second record must stay without a room or UDP.
  EXPECT_EQ(first->WithRoom(4)->WithUdp(true), first);
  EXPECT_EQ(first->RoomId(), 4);
  EXPECT_TRUE(first->Udp());
  EXPECT_FALSE(second->RoomId());
  EXPECT_FALSE(second->Udp());
}

TEST_F(BinaryTransportTest, AnUnconnectedClientAnswersTheDefaults) {
  BinaryServerTransport transport(manager_.get());
  EXPECT_FALSE(transport.IsReady());
  transport.Init();
  ASSERT_TRUE(transport.Client());
  EXPECT_TRUE(transport.IsReady());
  // Requests made without a connection must leave nothing pending, which the checks after the
  // login and the join confirm.
  transport.Login("ann", "pw-secret");
  EXPECT_FALSE(transport.LoginPending());
  transport.LeaveRoom(3);
  transport.JoinRoom(RoomKey(3), "", false, false, -1);
  EXPECT_FALSE(transport.IsConnected());
  EXPECT_FALSE(transport.IsConnecting());
  EXPECT_FALSE(transport.JoinPending());
  EXPECT_FALSE(transport.IsLoggedIn());
  // The value -1 stands for no room, matching the last argument of the join above.
  EXPECT_EQ(transport.RoomId(), -1);
  EXPECT_EQ(transport.RoomName(), "");
  EXPECT_EQ(transport.UserName(), "");
  EXPECT_EQ(transport.SessionToken(), "");
  EXPECT_EQ(transport.Version(), "1.7.5");
  // The password passed to Login must not turn up in anything logged along the way.
  EXPECT_FALSE(log_.Contains("pw-secret"));
}

TEST_F(BinaryTransportTest, DebugReachesEveryClientAResetMakes) {
  BinaryServerTransport transport(manager_.get());
  transport.Init();
  transport.SetDebug(true);
  EXPECT_TRUE(transport.Client()->DiagnosticsEnabled());
  transport.Disconnect();
  // The client is fetched again after Disconnect rather than kept from before, since the setting
  // must hold for whichever client the transport has now.
  EXPECT_TRUE(transport.Client()->DiagnosticsEnabled());
  EXPECT_FALSE(transport.Client()->UsesHttpTunnel());
}

}  // namespace
}  // namespace conn
