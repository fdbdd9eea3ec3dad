// The connection manager's managed surface, driven by name: the delegate types' signatures,
// requests through the bound overloads, properties, and events with managed handlers.
#include "connection/bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/tests/fake_transport.h"
#include "engine/bindings.h"
#include "engine/test_player.h"
#include "netwire/netwire_bindings.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/string.h"

namespace conn {
namespace {

using rt::Ref;

rt::TypeRegistry& Bound() {
  // The registry is one shared instance, and the static initialiser makes the registrations run
  // once, however many tests call this.
  static bool bound = [] {
    engine::RegisterBindings(rt::TypeRegistry::Instance());
    wire::RegisterNetwireTypes(rt::TypeRegistry::Instance());
    RegisterBindings(rt::TypeRegistry::Instance());
    return true;
  }();
  (void)bound;
  return rt::TypeRegistry::Instance();
}

rt::Type* ManagerType() { return Bound().Find("ServerConnectionManager"); }

// The overload whose parameters accept the arguments' run-time types.
Ref<rt::Object> Call(const char* method, const Ref<rt::Object>& target,
                     std::vector<Ref<rt::Object>> args) {
  for (rt::MethodInfo* m : ManagerType()->GetMethods(method)) {
    const auto& parameters = m->Parameters();
    // The argument count must match exactly, so no default values are filled in; each shorter call
    // in these tests needs an overload of its own.
    bool fits = parameters.size() == args.size();
    for (size_t i = 0; fits && i < args.size(); ++i) {
      rt::Type* declared = parameters[i].type.Get();
      // A null argument fits any parameter, and any boxed primitive fits any primitive parameter.
      // A string does not fit an Int32, which is how room names and room numbers reach different
      // overloads. The first fit in the order of GetMethods is taken.
      fits = !args[i] || declared->IsInstanceOfType(args[i].get()) ||
             (declared->IsPrimitive() && args[i]->GetType()->IsPrimitive());
    }
    if (fits) return m->Invoke(target, args);
  }
  // This is deliberately not a managed fault, so a test that expects rt::ManagedException cannot
  // pass merely because no overload matched.
  throw std::runtime_error(std::string("no method ") + method);
}

Ref<rt::Object> Text(const char* text) { return rt::String::FromUtf8(text); }

Ref<rt::Object> Mode(ServerTransportMode mode) {
  return rt::Marshal<ServerTransportMode>::To(mode);
}

class ConnectionBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bound();
    // Instance is a static property, hence the null target.
    manager_ = ManagerType()->GetProperty("Instance")->GetValue(nullptr);
    ASSERT_TRUE(manager_);
    // Drops whatever creating the manager recorded, so each test compares only the calls it makes
    // itself.
    calls_.Take();
  }
  Ref<rt::Object> Get(const char* property) {
    return ManagerType()->GetProperty(property)->GetValue(manager_);
  }

  // The fakes come first: calls_ refers into them, and they must be in place before SetUp asks for
  // the manager. Being declared before the player, they are also destroyed after it.
  FakeTransportScope fakes_;
  Calls& calls_ = fakes_.calls();
  engine::TestPlayer world_;
  Ref<rt::Object> manager_;
};

// Compares the parameters' short type names, such as Int32, in order, so a swapped, missing or
// additional parameter in a delegate type shows up here. It needs only the registry and therefore
// no fixture.
TEST(ConnectionDelegateTypesTest, EachHasItsInvokeSignature) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> expected = {
      {"ServerEvent01Handler", {"Boolean", "String"}},
      {"ServerEvent02Handler", {"String"}},
      {"ServerEvent03Handler", {"ServerConnectionManager"}},
      {"ServerEvent04Handler", {"Boolean", "String", "Int32", "Int32"}},
      {"ServerEvent05Handler", {"Boolean", "String", "Object", "String"}},
      {"ServerEvent06Handler", {}},
      {"ServerEvent07Handler", {"Boolean", "Int32", "String"}},
      {"ServerEvent08Handler", {"String", "String", "Object"}},
      {"ServerEvent09Handler", {"String", "String", "Int32", "Object"}},
      {"ServerEvent10Handler", {"String"}},
      {"ServerEvent11Handler", {"Object"}},
      {"ServerEvent12Handler", {"Object"}},
      {"ServerEvent13Handler", {"String"}},
      {"ServerEvent14Handler", {"String", "Object", "TypedObject", "Int64"}},
      {"ServerEvent15Handler", {"Boolean", "Int32", "String"}},
      {"ServerEvent16Handler", {"Int32", "Int32", "Int32"}},
      {"ServerEvent17Handler", {"Int32", "String", "Boolean"}},
      {"ServerEvent18Handler", {"Int32", "String", "Boolean"}},
  };
  for (const auto& [name, parameters] : expected) {
    SCOPED_TRACE(name);
    rt::Type* type = Bound().Find(name);
    // An assertion rather than an expectation, because the next lines dereference the type.
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->IsDelegate());
    rt::MethodInfo* invoke = type->GetMethods("Invoke").at(0);
    EXPECT_EQ(invoke->ReturnType(), rt::Core().Void);
    std::vector<std::string> names;
    for (const auto& p : invoke->Parameters()) names.push_back(p.type.Get()->Name());
    EXPECT_EQ(names, parameters);
  }
}

TEST_F(ConnectionBindingsTest, RequestsReachTheTransportThroughTheirOverloads) {
  Call("SetServer", manager_,
       {Mode(ServerTransportMode::kBinary), Text("game.example"), rt::Box(4000), Text("Cards")});
  // The null port and zone must leave the earlier values alone, so 4000 and Cards are still read
  // back below.
  Call("SetServer", manager_, {Mode(ServerTransportMode::kBinary), Text("h"), nullptr, nullptr});
  EXPECT_EQ(rt::Unbox<int32_t>(Get("Port")), 4000);
  EXPECT_EQ(rt::ToStringOrEmpty(Get("Zone").get())->ToUtf8(), "Cards");
  // Call itself would raise std::runtime_error if nothing fitted, so the expected fault shows that
  // an overload took the text and the port was refused during the call.
  EXPECT_THROW(Call("SetServer", manager_,
                    {Mode(ServerTransportMode::kBinary), Text("h"), Text("80"), nullptr}),
               rt::ManagedException);
  // Clears what SetServer recorded, so that the list compared at the end starts with the first
  // Login.
  calls_.Take();
  auto params = rt::MakeRef<rt::Object>();
  Call("Login", manager_, {Text("ann"), Text("pw")});
  // A null zone falls back to Cards from SetServer, while the next call's own zone wins and its
  // null parameters are recorded as absent.
  Call("Login", manager_, {Text("ann"), Text("pw"), nullptr, params});
  Call("Login", manager_, {Text("ann"), Text("pw"), Text("Other"), nullptr});
  // A boxed number selects a room by id, recorded as #3, and a string selects it by name. The
  // following calls add one argument at a time: password, spectator, keeping the current room, and
  // a last number that is -1 when not given.
  Call("JoinRoom", manager_, {rt::Box(3)});
  Call("JoinRoom", manager_, {Text("hall"), Text("secret")});
  Call("JoinRoom", manager_, {Text("hall"), Text(""), rt::Box(true)});
  Call("JoinRoom", manager_, {rt::Box(3), Text(""), rt::Box(false), rt::Box(true)});
  Call("JoinRoom", manager_, {rt::Box(3), Text("x"), rt::Box(true), rt::Box(true), rt::Box(9)});
  Call("LeaveRoom", manager_, {rt::Box(4)});
  Call("SendExtension", manager_, {params});
  Call("Connect", manager_, {});
  Call("Disconnect", manager_, {});
  Call("Logout", manager_, {});
  EXPECT_EQ(calls_.Take(), (std::vector<std::string>{
                               "binary Login ann pw",
                               "binary Login ann pw zone=Cards params",
                               "binary Login ann pw zone=Other no-params",
                               "binary JoinRoom #3 '' player leave -1",
                               "binary JoinRoom hall 'secret' player leave -1",
                               "binary JoinRoom hall '' spectator leave -1",
                               "binary JoinRoom #3 '' player keep -1",
                               "binary JoinRoom #3 'x' spectator keep 9",
                               "binary LeaveRoom 4",
                               "binary SendExtension object",
                               "binary Connect",
                               "binary Disconnect",
                               "binary Logout",
                           }));
}

TEST_F(ConnectionBindingsTest, PropertiesReadAndWriteTheManager) {
  // These values are set on the fake side and read through the manager's properties, which shows
  // that the properties pass on the transport's state.
  calls_.session_token = "tok";
  calls_.room_id = 12;
  calls_.logged_in = true;
  EXPECT_EQ(rt::ToStringOrEmpty(Get("SessionToken").get())->ToUtf8(), "tok");
  EXPECT_EQ(rt::Unbox<int32_t>(Get("RoomId")), 12);
  EXPECT_TRUE(rt::Unbox<bool>(Get("IsLoggedIn")));
  EXPECT_FALSE(rt::Unbox<bool>(Get("IsBusy")));
  // Setting the mode does not switch transports yet: the debug call that follows still reaches the
  // legacy one. Init then closes the legacy transport, initialises the binary one and repeats the
  // debug setting on it.
  ManagerType()->GetProperty("Mode")->SetValue(manager_, Mode(ServerTransportMode::kBinary));
  ManagerType()->GetProperty("Debug")->SetValue(manager_, rt::Box(true));
  EXPECT_EQ(calls_.Take(), (std::vector<std::string>{"legacy SetDebug on"}));
  Call("Init", manager_, {});
  EXPECT_EQ(calls_.Take(),
            (std::vector<std::string>{"legacy Close", "binary Init", "binary SetDebug on"}));
}

TEST_F(ConnectionBindingsTest, ManagedHandlersGetTheArgumentsAndAnEqualDelegateRemovesThem) {
  auto& manager = static_cast<ServerConnectionManager&>(*manager_);
  std::vector<std::string> seen;
  // Every make_join call builds a new delegate, and the shared address of this static is what lets
  // them compare equal, so a fresh delegate can remove one added earlier.
  static const int kIdentity = 0;
  auto make_join = [&] {
    return rt::MakeDelegate(
        Bound().Find("ServerEvent04Handler"),
        [&](bool ok, std::string error, int32_t code, int32_t room) {
          seen.push_back((ok ? "ok " : "failed ") + error + " " + std::to_string(code) + " " +
                         std::to_string(room));
        },
        nullptr, &kIdentity);
  };
  rt::EventInfo* join = ManagerType()->GetEvent("OnJoinRoom");
  join->AddEventHandler(manager_, make_join());
  // The same handler is added twice, so the first raise is seen twice. Each removal takes away one
  // entry: the second raise is seen once, and the third not at all.
  join->AddEventHandler(manager_, make_join());
  manager.on_join_room.Raise(false, std::string("full"), 20, -1);
  join->RemoveEventHandler(manager_, make_join());
  manager.on_join_room.Raise(true, std::string(), 0, 5);
  join->RemoveEventHandler(manager_, make_join());
  // One removal more than there were additions must be harmless.
  join->RemoveEventHandler(manager_, make_join());
  manager.on_join_room.Raise(true, std::string(), 0, 6);
  // The empty error text leaves two spaces in the last entry.
  EXPECT_EQ(seen, (std::vector<std::string>{"failed full 20 -1", "failed full 20 -1", "ok  0 5"}));

  Ref<rt::Object> initialised;
  ManagerType()
      ->GetEvent("OnInitialised")
      ->AddEventHandler(manager_, rt::MakeDelegate(Bound().Find("ServerEvent03Handler"),
                                                   [&](Ref<rt::Object> m) { initialised = m; }));
  std::vector<Ref<rt::Object>> held;
  manager.VisitReferences([&](rt::Object* o) { held.emplace_back(o); });
  // All the join handlers are gone by now, so the one reference left is the handler just added for
  // OnInitialised.
  EXPECT_EQ(held.size(), 1u);
  Call("Init", manager_, {});
  // The event must carry the manager object itself, so identity is compared.
  EXPECT_EQ(initialised.get(), manager_.get());

  auto typed = rt::MakeRef<wire::TypedObject>();
  std::vector<std::string> responses;
  ManagerType()
      ->GetEvent("OnExtensionResponse")
      ->AddEventHandler(
          manager_, rt::MakeDelegate(Bound().Find("ServerEvent14Handler"),
                                     [&](std::string command, Ref<rt::Object> room,
                                         Ref<wire::TypedObject> p, int64_t packet) {
                                       responses.push_back(command + (room ? " room" : " none") +
                                                           (p == typed ? " params " : " ? ") +
                                                           std::to_string(packet));
                                     }));
  // The default payload arrives as a null room and gives "none", the typed object must be the very
  // one passed in, and -1 must come through the 64-bit parameter unchanged.
  manager.on_extension_response.Raise(std::string("deal"), ServerPayload(), typed, int64_t{-1});
  EXPECT_EQ(responses, (std::vector<std::string>{"deal none params -1"}));
}

}  // namespace
}  // namespace conn
