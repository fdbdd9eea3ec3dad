// Fuzzes the system controller's handlers: the input picks a message id and builds the typed
// object the handler reads, with keys drawn from the protocol's own key texts and values of every
// kind, arrays nested a few levels deep (room, user and variable arrays among them by chance).
// Whatever the content, a handler either completes or ends in one of the client's own faults, and
// every argument of every event it raises has the managed form the module reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netclient/game_server_client.h"
#include "netclient/netclient_bindings.h"
#include "netclient/protocol.h"
#include "netclient/response_controllers.h"
#include "netwire/faults.h"
#include "netwire/netwire_bindings.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_type.h"
#include "netwire/wire_message.h"

namespace {

namespace p = client::protocol;
using wire::TypedDataType;

// Each input is read as a small recipe: one byte picks the message id from this table, the next
// the number of entries, and each entry takes a key byte followed by the bytes of a value that may
// nest. The message goes straight to the controller without a connection, and PumpEvents then
// hands the raised events to ReadEveryArgument, which stops the process if an argument has no
// managed form. One client and controller serve every input of the process, so a result can depend
// on what earlier inputs left in them.
constexpr int kIds[] = {p::ids::kHandshake,
                        p::ids::kLogin,
                        p::ids::kLogout,
                        p::ids::kJoinRoom,
                        p::ids::kCreateRoom,
                        p::ids::kJoinError,
                        p::ids::kUserExitRoom,
                        p::ids::kLatency,
                        p::ids::kServerDisconnection,
                        p::ids::kReconnectionOff,
                        p::ids::kChatMessage,
                        3,
                        p::ids::kSetRoomVariables,
                        p::ids::kSetUserVariables,
                        p::ids::kSubscribeGroup,
                        p::ids::kUnsubscribeGroup,
                        p::ids::kRenameRoom,
                        p::ids::kSetRoomPassword,
                        p::ids::kBecomePlayer,
                        p::ids::kSetRoomCapacity,
                        p::ids::kRoomSearch,
                        p::ids::kUserSearch,
                        p::ids::kBecomeSpectator,
                        p::ids::kUserEnterRoom,
                        p::ids::kUserCountChange,
                        p::ids::kUserLost,
                        p::ids::kRoomRemoved,
                        p::ids::kBuddyList,
                        p::ids::kBuddyAdd,
                        p::ids::kBuddyRemove,
                        p::ids::kBuddyBlock,
                        p::ids::kBuddyOnline,
                        p::ids::kBuddyVariables,
                        p::ids::kInvitation,
                        p::ids::kInvitationReply,
                        p::ids::kAreaItemVariables,
                        p::ids::kProximity};

// An entry is chosen by a byte modulo the table's size, so one byte reaches all 41 keys.
// Inserting, removing or reordering keys, or ids above, changes what stored inputs mean.
constexpr std::string_view kKeys[] = {p::error_keys::kCode,
                                      p::error_keys::kArguments,
                                      p::handshake_keys::kSessionToken,
                                      p::handshake_keys::kCompressionThreshold,
                                      p::handshake_keys::kMaxMessageSize,
                                      p::login_keys::kZone,
                                      p::login_keys::kUserName,
                                      p::login_keys::kParameters,
                                      p::login_keys::kPrivilege,
                                      p::login_keys::kUserId,
                                      p::login_keys::kRoomList,
                                      p::login_keys::kReconnectionSeconds,
                                      p::room_keys::kRoomId,
                                      p::room_keys::kRoomData,
                                      p::room_keys::kUserList,
                                      p::room_keys::kUserId,
                                      p::disconnection_keys::kReason,
                                      p::chat_keys::kSenderId,
                                      p::chat_keys::kText,
                                      p::chat_keys::kType,
                                      p::chat_keys::kSender,
                                      p::room_keys::kGroup,
                                      p::notice_keys::kUserCount,
                                      p::notice_keys::kSpectatorCount,
                                      p::variable_keys::kVariables,
                                      p::room_change_keys::kMaxSpectators,
                                      p::search_keys::kRoomsFound,
                                      p::search_keys::kUsersFound,
                                      p::buddy_keys::kBuddyList,
                                      p::buddy_keys::kBuddyStates,
                                      p::buddy_keys::kMyVariables,
                                      p::buddy_keys::kBuddyName,
                                      p::buddy_keys::kBuddyArray,
                                      p::buddy_keys::kOnlineState,
                                      p::buddy_keys::kBuddyId,
                                      p::buddy_keys::kVariables,
                                      p::area_keys::kAddedItems,
                                      p::area_item_keys::kVariables,
                                      p::invitation_keys::kUserId,
                                      p::invitation_keys::kInvitationId,
                                      p::invitation_keys::kReply};

// A read cursor that borrows the fuzzer's bytes and must not outlive the call that supplied them.
// Past the end Byte gives 0 instead of failing, so an input of any length, even empty, still
// builds a message.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Lets the loops stop at the end of the input rather than fill up with values made of zeros.
  bool Done() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Declared ahead because values and arrays build each other.
rt::Ref<wire::TypedArray> MakeArray(Input& in, int depth);

// Takes two bytes for every kind, even where the second is unused, and more only for a nested
// array. The depth is the number of array levels still allowed below this value.
wire::TypedValue MakeValue(Input& in, int depth) {
  uint8_t kind = in.Byte();
  uint8_t small = in.Byte();
  // Remainders 0 to 9 have cases and 10 falls to the default, a double. A first byte of 20, for
  // example, gives 9, an array.
  switch (kind % 11) {
    case 0:
      return wire::TypedValue(TypedDataType::Null, std::monostate{});
    case 1:
      return wire::TypedValue(TypedDataType::Bool, small % 2 == 1);
    case 2:
      return wire::TypedValue(TypedDataType::Byte, uint8_t{small});
    case 3:
      // Runs from -500 for 0 to 3835 for 255, so it covers negative numbers and numbers beyond a
      // byte while staying within 16 bits.
      return wire::TypedValue(TypedDataType::Short, static_cast<int16_t>(small * 17 - 500));
    case 4:
      // Gives -3 to 252, a narrow range in which separate entries and inputs often repeat an id,
      // with a few negative ones.
      return wire::TypedValue(TypedDataType::Int, static_cast<int32_t>(small) - 3);
    case 5:
      return wire::TypedValue(TypedDataType::Long, int64_t{small});
    case 6:
      // A run of one letter: 27 gives length 3 and letter 'b', so "bbb". A multiple of 8 gives an
      // empty string.
      return wire::TypedValue(TypedDataType::UtfString, std::string(small % 8, 'a' + small % 26));
    case 7:
      // Zero to three copies. The {0} has the form of a format placeholder, so text built from
      // these arguments meets one inside an argument.
      return wire::TypedValue(TypedDataType::UtfStringArray,
                              std::vector<std::string>(small % 4, "x{0}"));
    case 8:
      // The parentheses mean a count and a value: 6 gives two elements, both 6. Braces would make
      // a list of the two numbers instead.
      return wire::TypedValue(TypedDataType::IntArray, std::vector<int32_t>(small % 4, small));
    case 9:
      // The depth falls by one per level and at 0 a null takes the array's place, which bounds the
      // recursion: an entry that starts with 3 holds at most three arrays inside one another.
      if (depth > 0) return wire::TypedValue(TypedDataType::TypedArray, MakeArray(in, depth - 1));
      return wire::TypedValue(TypedDataType::Null, std::monostate{});
    default:
      return wire::TypedValue(TypedDataType::Double, static_cast<double>(small));
  }
}

rt::Ref<wire::TypedArray> MakeArray(Input& in, int depth) {
  auto array = wire::TypedArray::NewInstance();
  // Up to 15 elements, enough for the 14 of an area room's array.
  int count = in.Byte() % 16;
  // The depth is passed on unchanged because MakeValue lowers it. The array ends up shorter than
  // the count if the input runs out.
  for (int i = 0; i < count && !in.Done(); ++i) array->Add(MakeValue(in, depth));
  return array;
}

// A listener's fault is logged by the pump, so a conversion that fails stops the run here.
void ReadEveryArgument(wire::ClientEventBase& event) {
  for (const auto& [key, value] : *event.GetArguments()) {
    try {
      // The converted value is dropped; what matters is whether the conversion throws.
      client::ManagedEventArgument(value);
    } catch (...) {
      __builtin_trap();
    }
  }
}

// The client is declared before the controller, which is built from its transport, and both exist
// by the time the constructor's body subscribes the listener to the client and buddy events.
struct Harness {
  Harness() {
    wire::RegisterNetwireTypes(rt::TypeRegistry::Instance());
    client::RegisterNetclientTypes(rt::TypeRegistry::Instance());
    for (std::string_view type : wire::kClientEventNames)
      client->Subscribe(type, ReadEveryArgument);
    for (std::string_view type : wire::kBuddyEventNames) client->Subscribe(type, ReadEveryArgument);
  }
  rt::Ref<client::GameServerClient> client = rt::MakeRef<client::GameServerClient>();
  client::SystemResponseController controller{client->Transport()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and kept until the process ends, so types are registered and listeners
  // subscribed once, not once per input.
  static Harness* harness = new Harness();
  Input in(data, size);
  int id = kIds[in.Byte() % std::size(kIds)];
  auto content = wire::TypedObject::NewInstance();
  // Zero to eleven entries, so handlers also meet an object that has none of their keys.
  int entries = in.Byte() % 12;
  for (int i = 0; i < entries && !in.Done(); ++i) {
    // Read in a statement of its own, so the key's byte comes before the value's bytes whatever
    // order a call evaluates its arguments in.
    std::string_view key = kKeys[in.Byte() % std::size(kKeys)];
    content->Put(key, MakeValue(in, 3));
  }
  wire::WireMessage message(id, content, p::kSystemController);
  // The two faults named here are accepted outcomes. Any other exception leaves the function and
  // ends the run as a failure.
  try {
    harness->controller.Handle(message);
  } catch (const wire::ClientFault&) {
  } catch (const wire::CodecFault&) {
  }
  // Runs after a fault as well, so events raised before the handler stopped are still checked and
  // do not wait for the next input.
  harness->client->PumpEvents();
  return 0;
}
