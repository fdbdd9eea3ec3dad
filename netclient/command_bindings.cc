// Registration of the requests the loaded module builds and hands to GameServerClient.Send, of
// the room settings they carry and of the match expressions of searches.
#include <string>
#include <vector>

#include "netclient/binding_support.h"
#include "netclient/buddy_commands.h"
#include "netclient/match_expression.h"
#include "netclient/room_change_commands.h"
#include "netclient/room_commands.h"
#include "netclient/room_create_spec.h"
#include "netclient/search_commands.h"
#include "runtime/box.h"

namespace client::bindings {

namespace {

using rt::ClassBinder;
using rt::Ref;

// Parent name that Command() passes for the types deriving directly from CommandBase, and the name
// RegisterBase registers. Parents are given by name, so both uses have to stay the same text.
constexpr const char* kCommand = "Netclient.CommandBase";

// The null test comes first because GetType() needs an object; none therefore counts as "not a
// text".
bool IsText(const Ref<rt::Object>& value) { return value && value->GetType() == rt::Core().String; }

// Precondition: the object is a non-null string. The static_cast checks nothing, so callers test
// with IsText first.
std::string Utf8(const Ref<rt::Object>& text) {
  return static_cast<const rt::String*>(text.get())->ToUtf8();
}

// Accepts a boxed 32-bit integer only. A boxed 64-bit integer or a double is not converted and
// falls through to the callers' later cases.
bool IsInt(const Ref<rt::Object>& value) {
  return value && value->GetType()->PrimitiveKind() == rt::Primitive::kInt32;
}

// A message's recipient: a user id, a user, a room, a group text or an array of users.
ChatMessageCommand::Recipient RecipientOf(const Ref<rt::Object>& value) {
  // No recipient is passed on as an empty alternative, for the command to judge; only a value that
  // is present but of an unfit type reaches the throw at the end.
  if (!value) return std::monostate{};
  if (IsInt(value)) return rt::Unbox<int32_t>(value);
  if (IsText(value)) return Utf8(value);
  // The cast gives an empty reference when the object is of another type, so each test simply
  // falls through to the next.
  if (auto user = rt::DynamicRefCast<RemoteUser>(value)) return user;
  if (auto room = rt::DynamicRefCast<RemoteRoom>(value)) return room;
  // Only the fact that it is an array is tested here; turning the elements into users is the
  // marshaller's work.
  if (value->GetType()->IsArray()) return rt::Marshal<std::vector<Ref<RemoteUser>>>::From(value);
  // The value is known to be non-null at this point, so its type name can go into the message.
  // Throw does not return, which is why no return statement follows.
  rt::Throw(rt::ExceptionKind::kArgument,
            "A message recipient is a user id, a user, a room, a group or users, not a " +
                value->GetType()->FullName() + ".");
}

// Unlike RecipientOf this never raises its own error for an unfit type. The text "lobby" becomes a
// name and a boxed 12 an id, while a boxed 12.0 ends as the empty choice, leaving the complaint to
// the command.
JoinRoomCommand::RoomChoice RoomChoiceOf(const Ref<rt::Object>& value) {
  if (IsText(value)) return Utf8(value);
  if (IsInt(value)) return rt::Unbox<int32_t>(value);
  if (auto room = rt::DynamicRefCast<RemoteRoom>(value)) return room;
  return std::monostate{};
}

// Keeps three outcomes apart: none becomes the empty target, a text or a room its own alternative,
// and any other object is passed on unchanged. A boxed integer takes that last path, since ids are
// not treated specially here.
UserSearchCommand::Target TargetOf(const Ref<rt::Object>& value) {
  if (!value) return std::monostate{};
  if (IsText(value)) return Utf8(value);
  if (auto room = rt::DynamicRefCast<RemoteRoom>(value)) return room;
  return value;
}

// Maps a boxed value to the alternative of its exact type, without widening: a boxed 64-bit
// integer or single-precision float is refused, not turned into an int or a double.
MatchCondition::Value MatchValueOf(const Ref<rt::Object>& value) {
  if (IsText(value)) return Utf8(value);
  if (value) {
    // Each case unboxes with the type that its primitive kind stands for; a new case has to keep
    // the two in step.
    switch (value->GetType()->PrimitiveKind()) {
      case rt::Primitive::kBoolean:
        return rt::Unbox<bool>(value);
      case rt::Primitive::kInt32:
        return rt::Unbox<int32_t>(value);
      case rt::Primitive::kDouble:
        return rt::Unbox<double>(value);
      default:
        break;
    }
  }
  // Shared end for unfit types and for none, hence the second null test inside the message. For
  // none it reads "..., not none."
  rt::Throw(rt::ExceptionKind::kArgument,
            "A match value is a bool, an int, a double or a text, not " +
                (value ? value->GetType()->FullName() : std::string("none")) + ".");
}

// Needs a Flags type whose member flags has a fixed size. The argument given separates no array at
// all, which means no set, from an empty array, which has size 0 and is refused.
template <typename Flags>
std::optional<Flags> FlagsOf(const std::vector<bool>& values, bool given) {
  if (!given) return std::nullopt;
  Flags flags;
  // Has to stay ahead of the copy: std::copy writes as many elements as the source holds and does
  // not look at the room in the target.
  if (values.size() != flags.flags.size()) {
    rt::Throw(rt::ExceptionKind::kArgument, "A room flag set has exactly four flags.");
  }
  std::copy(values.begin(), values.end(), flags.flags.begin());
  return flags;
}

// The way back from FlagsOf: a missing set reads as none and not as four false flags, so reading a
// property and writing it back changes nothing.
template <typename Flags>
Ref<rt::Object> ManagedFlags(const std::optional<Flags>& flags) {
  if (!flags) return nullptr;
  return rt::Marshal<std::vector<bool>>::To(
      std::vector<bool>(flags->flags.begin(), flags->flags.end()));
}

// Shorthand for types directly below CommandBase. Types with another command as parent call
// ClassBinder themselves, because this helper fixes the parent to kCommand.
template <typename C>
ClassBinder<C> Command(rt::TypeRegistry& registry, const char* name) {
  return ClassBinder<C>(registry, Class(name, kCommand));
}

// Binds no constructor, so the module gets the common properties here but creates commands only
// through the derived types. All four properties have a getter and no setter.
void RegisterBase(rt::TypeRegistry& registry) {
  ClassBinder<CommandBase>(registry, Class(kCommand))
      .Property("Id", &CommandBase::Id)
      .Property("TargetController", &CommandBase::TargetController)
      .Property("Content", [](CommandBase& c) { return c.Content(); })
      .Property("TypeName", [](CommandBase& c) { return std::string(c.TypeName()); });
}

void RegisterSessionAndRoomCommands(rt::TypeRegistry& r) {
  // The user name is a plain string, while password and zone arrive as references, because only a
  // reference can carry none. A missing zone therefore stays distinct from an empty one on its way
  // in.
  Command<LoginCommand>(r, "Netclient.LoginCommand")
      .Constructor([](std::string user, Ref<rt::String> password, Ref<rt::String> zone,
                      Ref<wire::TypedObject> parameters) {
        return rt::MakeRef<LoginCommand>(std::move(user), TextOf(password), TextOf(zone),
                                         std::move(parameters));
      });
  Command<LogoutCommand>(r, "Netclient.LogoutCommand").Constructor<>();
  Command<JoinRoomCommand>(r, "Netclient.JoinRoomCommand")
      .Constructor(
          [](Ref<rt::Object> room) { return rt::MakeRef<JoinRoomCommand>(RoomChoiceOf(room)); })
      .Constructor([](Ref<rt::Object> room, Ref<rt::String> password, bool as_spectator) {
        // The third argument is fixed to std::nullopt, so the module cannot choose it through this
        // constructor; it is passed just to reach the spectator flag behind it.
        return rt::MakeRef<JoinRoomCommand>(RoomChoiceOf(room), TextOf(password), std::nullopt,
                                            as_spectator);
      });
  Command<LeaveRoomCommand>(r, "Netclient.LeaveRoomCommand")
      .Constructor<>()
      .Constructor([](Ref<RemoteRoom> room) { return rt::MakeRef<LeaveRoomCommand>(room); });
  // The short constructor leaves the room and the udp choice to the defaults of the C++
  // constructor; changing those defaults changes what the module gets.
  Command<ExtensionCommand>(r, "Netclient.ExtensionCommand")
      .Constructor([](std::string command, Ref<wire::TypedObject> parameters) {
        return rt::MakeRef<ExtensionCommand>(std::move(command), std::move(parameters));
      })
      .Constructor([](std::string command, Ref<wire::TypedObject> parameters, Ref<RemoteRoom> room,
                      bool udp) {
        return rt::MakeRef<ExtensionCommand>(std::move(command), std::move(parameters),
                                             std::move(room), udp);
      });
}

void RegisterMessageCommands(rt::TypeRegistry& r) {
  // The general form: type and recipient mode are plain integers, handed on without a check.
  // RecipientOf runs while the arguments are built, so an unfit recipient throws before a command
  // exists.
  Command<ChatMessageCommand>(r, "Netclient.ChatMessageCommand")
      .Constructor([](int32_t type, Ref<rt::String> text, Ref<wire::TypedObject> parameters,
                      Ref<RemoteRoom> room, Ref<rt::Object> recipient, int32_t recipient_mode) {
        return rt::MakeRef<ChatMessageCommand>(type, TextOf(text), std::move(parameters),
                                               std::move(room), RecipientOf(recipient),
                                               recipient_mode);
      })
      .Property("Type", &ChatMessageCommand::Type);
  // Registered after its parent ChatMessageCommand and naming it, so Type is declared once, on the
  // parent. The pairs further down follow the same order of parent before child.
  ClassBinder<PublicMessageCommand>(
      r, Class("Netclient.PublicMessageCommand", "Netclient.ChatMessageCommand"))
      .Constructor([](std::string text) { return rt::MakeRef<PublicMessageCommand>(text); })
      .Constructor([](std::string text, Ref<wire::TypedObject> parameters, Ref<RemoteRoom> room) {
        return rt::MakeRef<PublicMessageCommand>(std::move(text), std::move(parameters),
                                                 std::move(room));
      });
  // Takes the recipient as a plain user id and so goes around RecipientOf; the other recipient
  // kinds are open only through the general ChatMessageCommand.
  ClassBinder<PrivateMessageCommand>(
      r, Class("Netclient.PrivateMessageCommand", "Netclient.ChatMessageCommand"))
      .Constructor([](std::string text, int32_t recipient) {
        return rt::MakeRef<PrivateMessageCommand>(std::move(text), recipient);
      })
      .Constructor([](std::string text, int32_t recipient, Ref<wire::TypedObject> parameters) {
        return rt::MakeRef<PrivateMessageCommand>(std::move(text), recipient,
                                                  std::move(parameters));
      });
  // Gives the module names for the modes, though the ChatMessageCommand constructor takes the mode
  // as an int32; a caller passes the enum's number there.
  rt::BindEnum<RecipientMode>(r, Class("Netclient.RecipientMode"),
                              {{"User", RecipientMode::kUser},
                               {"Room", RecipientMode::kRoom},
                               {"Group", RecipientMode::kGroup}});
}

// Getters and setters work straight on the fields and check no limits, so a spec may be filled in
// any order and be incomplete in between. The exception is the flag sets, whose length is checked
// on assignment.
void RegisterRoomSettings(rt::TypeRegistry& r) {
  using S = RoomCreateSpec;
  ClassBinder<S>(r, Class("Netclient.RoomCreateSpec"))
      .Constructor<>()
      .Property(
          "Name", [](S& s) { return TextOrNone(s.name); },
          [](S& s, Ref<rt::String> v) { s.name = TextOf(v); },
          {.parameters = {"System.String"}, .result = "System.String"})
      .Property(
          "Password", [](S& s) { return s.password; }, [](S& s, std::string v) { s.password = v; })
      .Property(
          "GroupId", [](S& s) { return s.group_id; }, [](S& s, std::string v) { s.group_id = v; })
      .Property(
          "IsGame", [](S& s) { return s.is_game; }, [](S& s, bool v) { s.is_game = v; })
      .Property(
          "MaxUsers", [](S& s) { return s.max_users; }, [](S& s, int32_t v) { s.max_users = v; })
      .Property(
          "SecondLimit", [](S& s) { return s.second_limit; },
          [](S& s, int32_t v) { s.second_limit = v; })
      .Property(
          "ThirdLimit", [](S& s) { return s.third_limit; },
          [](S& s, int32_t v) { s.third_limit = v; })
      .Property(
          "Variables", [](S& s) { return Managed(s.variables); },
          [](S& s, std::vector<Ref<ManagedVariable<RoomVar>>> v) { s.variables = VariablesOf(v); })
      // Four flags, or none for no set.
      .Property(
          "FlagsA", [](S& s) { return ManagedFlags(s.flags_a); },
          [](S& s, Ref<rt::Object> v) {
            // From runs even when v is none, since arguments are evaluated first; bool(v) then
            // makes FlagsOf drop the result. None clears the set, four values replace it, and
            // three values throw with the old set still in place.
            s.flags_a = FlagsOf<RoomFlagSetA>(rt::Marshal<std::vector<bool>>::From(v), bool(v));
          },
          {.parameters = {"System.Boolean[]"}, .result = "System.Boolean[]"})
      .Property(
          "FlagsB", [](S& s) { return ManagedFlags(s.flags_b); },
          [](S& s, Ref<rt::Object> v) {
            // The managed type is the same bool array as for FlagsA; only the template argument
            // decides which native set is built, so it has to agree with the field assigned.
            s.flags_b = FlagsOf<RoomFlagSetB>(rt::Marshal<std::vector<bool>>::From(v), bool(v));
          },
          {.parameters = {"System.Boolean[]"}, .result = "System.Boolean[]"})
      .Method("SetHandler",
              [](S& s, Ref<rt::String> first, Ref<rt::String> second, std::string third) {
                // Replaces the whole handler at once. First and second may be none and are stored
                // that way, to be reported later; the third is always a text. No getter is bound,
                // so the module cannot read a handler back.
                s.handler = RoomHandlerSpec{TextOf(first), TextOf(second), std::move(third)};
              })
      .Method("ClearHandler", [](S& s) { s.handler.reset(); })
      .Property(
          "FurtherFlag", [](S& s) { return s.further_flag; },
          [](S& s, bool v) { s.further_flag = v; });

  using A = AreaRoomCreateSpec;
  // Names RoomCreateSpec as parent, so only the additional area members are bound here. A
  // CreateRoomCommand takes its settings as a reference to the parent type and so accepts this one
  // too.
  ClassBinder<A>(r, Class("Netclient.AreaRoomCreateSpec", "Netclient.RoomCreateSpec"))
      .Constructor<>()
      .Property(
          "DefaultAreaSize", [](A& a) { return Managed(a.default_area_size); },
          [](A& a, Ref<ManagedVector3> v) { a.default_area_size = VectorOf(v); })
      // Either bound may be none, which validation refuses.
      .Method("SetBounds",
              [](A& a, Ref<ManagedVector3> lower, Ref<ManagedVector3> upper) {
                // Calling this with none on both sides still leaves bounds present, with two empty
                // sides, which is a different state from the one after ClearBounds.
                a.bounds = AreaBounds{VectorOf(lower), VectorOf(upper)};
              })
      .Method("ClearBounds", [](A& a) { a.bounds.reset(); })
      .Property(
          "FirstValue", [](A& a) { return a.first_value; },
          [](A& a, int32_t v) { a.first_value = v; })
      .Property(
          "SecondValue", [](A& a) { return a.second_value; },
          [](A& a, int32_t v) { a.second_value = v; })
      .Property(
          "AreaFlag", [](A& a) { return a.area_flag; }, [](A& a, bool v) { a.area_flag = v; });
}

void RegisterRoomCommands(rt::TypeRegistry& r) {
  // The binding hands over the reference to the settings and makes no copy of them. With the short
  // constructor, joining and the room to leave follow the C++ defaults.
  Command<CreateRoomCommand>(r, "Netclient.CreateRoomCommand")
      .Constructor([](Ref<RoomCreateSpec> settings) {
        return rt::MakeRef<CreateRoomCommand>(std::move(settings));
      })
      .Constructor([](Ref<RoomCreateSpec> settings, bool auto_join, Ref<RemoteRoom> room_to_leave) {
        return rt::MakeRef<CreateRoomCommand>(std::move(settings), auto_join,
                                              std::move(room_to_leave));
      });
  Command<RoomCapacityCommand>(r, "Netclient.RoomCapacityCommand")
      .Constructor([](Ref<RemoteRoom> room, int32_t users, int32_t spectators) {
        return rt::MakeRef<RoomCapacityCommand>(std::move(room), users, spectators);
      });
  // The name stays a reference up to TextOf, so none reaches the command as a missing name instead
  // of failing in the conversion to a string.
  Command<RoomRenameCommand>(r, "Netclient.RoomRenameCommand")
      .Constructor([](Ref<RemoteRoom> room, Ref<rt::String> name) {
        return rt::MakeRef<RoomRenameCommand>(std::move(room), TextOf(name));
      });
  Command<RoomPasswordCommand>(r, "Netclient.RoomPasswordCommand")
      .Constructor([](Ref<RemoteRoom> room, Ref<rt::String> password) {
        return rt::MakeRef<RoomPasswordCommand>(std::move(room), TextOf(password));
      });
  Command<PlayerSwitchCommand>(r, "Netclient.PlayerSwitchCommand")
      .Constructor<>()
      .Constructor([](Ref<RemoteRoom> room) { return rt::MakeRef<PlayerSwitchCommand>(room); });
  // Has its own constructors although it derives from PlayerSwitchCommand, because each
  // constructor has to build the type it belongs to.
  ClassBinder<SpectatorSwitchCommand>(
      r, Class("Netclient.SpectatorSwitchCommand", "Netclient.PlayerSwitchCommand"))
      .Constructor<>()
      .Constructor([](Ref<RemoteRoom> room) { return rt::MakeRef<SpectatorSwitchCommand>(room); });
  Command<RoomVariablesCommand>(r, "Netclient.RoomVariablesCommand")
      .Constructor([](std::vector<Ref<ManagedVariable<RoomVar>>> variables) {
        // The array's elements were copied into a vector for this call, so entries the module
        // later puts into its array do not reach the command.
        return rt::MakeRef<RoomVariablesCommand>(VariablesOf(variables));
      })
      .Constructor([](std::vector<Ref<ManagedVariable<RoomVar>>> variables, Ref<RemoteRoom> room) {
        return rt::MakeRef<RoomVariablesCommand>(VariablesOf(variables), std::move(room));
      });
  Command<UserVariablesCommand>(r, "Netclient.UserVariablesCommand")
      .Constructor([](std::vector<Ref<ManagedVariable<UserVar>>> variables) {
        return rt::MakeRef<UserVariablesCommand>(VariablesOf(variables));
      });
  Command<GroupSubscribeCommand>(r, "Netclient.GroupSubscribeCommand")
      .Constructor(
          [](Ref<rt::String> group) { return rt::MakeRef<GroupSubscribeCommand>(TextOf(group)); });
  // Shares the parent's bindings but not its constructor: without one of its own the module could
  // not create an unsubscribe request.
  ClassBinder<GroupUnsubscribeCommand>(
      r, Class("Netclient.GroupUnsubscribeCommand", "Netclient.GroupSubscribeCommand"))
      .Constructor([](Ref<rt::String> group) {
        return rt::MakeRef<GroupUnsubscribeCommand>(TextOf(group));
      });
}

void RegisterSearchCommands(rt::TypeRegistry& r) {
  // The one-argument form leaves group and limit to the C++ defaults; the longer one always sets
  // both, so a caller who wants just a limit passes none as the group.
  Command<RoomSearchCommand>(r, "Netclient.RoomSearchCommand")
      .Constructor([](Ref<MatchCondition> expression) {
        return rt::MakeRef<RoomSearchCommand>(std::move(expression));
      })
      .Constructor([](Ref<MatchCondition> expression, Ref<rt::String> group, int32_t limit) {
        return rt::MakeRef<RoomSearchCommand>(std::move(expression), TextOf(group), limit);
      });
  Command<UserSearchCommand>(r, "Netclient.UserSearchCommand")
      .Constructor([](Ref<MatchCondition> expression) {
        return rt::MakeRef<UserSearchCommand>(std::move(expression));
      })
      // The target is a room, a group text or none.
      .Constructor([](Ref<MatchCondition> expression, Ref<rt::Object> target, int32_t limit) {
        // TargetOf does not reject an unfit object, so creating the command succeeds and the
        // decision about the target falls to the command.
        return rt::MakeRef<UserSearchCommand>(std::move(expression), TargetOf(target), limit);
      });
  // Invitees come in as untyped objects and are passed on without a look at what they are, in
  // contrast to a message recipient, which RecipientOf sorts at once.
  Command<InvitationCommand>(r, "Netclient.InvitationCommand")
      .Constructor([](std::vector<Ref<rt::Object>> invitees, int32_t seconds) {
        return rt::MakeRef<InvitationCommand>(std::move(invitees), seconds);
      })
      .Constructor([](std::vector<Ref<rt::Object>> invitees, int32_t seconds,
                      Ref<wire::TypedObject> parameters) {
        return rt::MakeRef<InvitationCommand>(std::move(invitees), seconds, std::move(parameters));
      });
  // The position is converted by VectorOf while the command is built, so the command holds native
  // values and not the module's vector object.
  Command<AreaPositionCommand>(r, "Netclient.AreaPositionCommand")
      .Constructor([](Ref<ManagedVector3> position) {
        return rt::MakeRef<AreaPositionCommand>(VectorOf(position));
      })
      .Constructor([](Ref<ManagedVector3> position, Ref<RemoteRoom> room) {
        return rt::MakeRef<AreaPositionCommand>(VectorOf(position), std::move(room));
      });
}

void RegisterBuddyCommands(rt::TypeRegistry& r) {
  Command<BuddyListInitCommand>(r, "Netclient.BuddyListInitCommand").Constructor<>();
  Command<BuddyAddCommand>(r, "Netclient.BuddyAddCommand").Constructor([](Ref<rt::String> name) {
    return rt::MakeRef<BuddyAddCommand>(TextOf(name));
  });
  Command<BuddyRemoveCommand>(r, "Netclient.BuddyRemoveCommand")
      .Constructor(
          [](Ref<rt::String> name) { return rt::MakeRef<BuddyRemoveCommand>(TextOf(name)); });
  // The flag is the state wanted, not a toggle: true blocks and false unblocks, and asking for the
  // state already in force is what kSameBlockState in client_texts.h describes.
  Command<BuddyBlockCommand>(r, "Netclient.BuddyBlockCommand")
      .Constructor([](Ref<rt::String> name, bool blocked) {
        return rt::MakeRef<BuddyBlockCommand>(TextOf(name), blocked);
      });
  Command<BuddyOnlineStateCommand>(r, "Netclient.BuddyOnlineStateCommand")
      .Constructor([](bool online) { return rt::MakeRef<BuddyOnlineStateCommand>(online); });
  Command<BuddyVariablesCommand>(r, "Netclient.BuddyVariablesCommand")
      .Constructor([](std::vector<Ref<ManagedVariable<BuddyVar>>> variables) {
        // Same conversion as for room and user variables, with the element type BuddyVar choosing
        // the kind; the three managed variable types are not interchangeable.
        return rt::MakeRef<BuddyVariablesCommand>(VariablesOf(variables));
      });
}

// Binds the parts of a search expression: the holder classes hand out operators, an operator goes
// into a MatchCondition with a name and a value, and And or Or extend that condition to a chain
// for the search commands.
void RegisterMatchExpressions(rt::TypeRegistry& r) {
  // No constructor is bound, so the module gets its logic objects from these two static properties
  // or from a condition's Logic.
  ClassBinder<MatchLogic>(r, Class("Netclient.MatchLogic"))
      .StaticProperty("And", [] { return MatchLogic::And(); })
      .StaticProperty("Or", [] { return MatchLogic::Or(); })
      .Property("Id", [](MatchLogic& l) { return l.Id(); });
  ClassBinder<MatchOperator>(r, Class("Netclient.MatchOperator"))
      .Property("Symbol", [](MatchOperator& o) { return o.Symbol(); })
      .Property("Kind", [](MatchOperator& o) { return static_cast<int32_t>(o.Kind()); });
  // The operators as static properties of three holder classes, by the kind they compare.
  rt::Type::Decl bool_decl = Class("Netclient.BoolMatch");
  ClassBinder<BoolMatch>(r, bool_decl)
      .StaticProperty("Equal", [] { return BoolMatch::Equal(); })
      .StaticProperty("NotEqual", [] { return BoolMatch::NotEqual(); });
  ClassBinder<NumberMatch>(r, Class("Netclient.NumberMatch"))
      .StaticProperty("Equal", [] { return NumberMatch::Equal(); })
      .StaticProperty("NotEqual", [] { return NumberMatch::NotEqual(); })
      .StaticProperty("Greater", [] { return NumberMatch::Greater(); })
      .StaticProperty("GreaterOrEqual", [] { return NumberMatch::GreaterOrEqual(); })
      .StaticProperty("Less", [] { return NumberMatch::Less(); })
      .StaticProperty("LessOrEqual", [] { return NumberMatch::LessOrEqual(); });
  // Offers text tests in place of the ordering operators of NumberMatch; Equal and NotEqual exist
  // in both holders but come from different classes, so the holder has to be chosen by the kind of
  // value compared.
  ClassBinder<StringMatch>(r, Class("Netclient.StringMatch"))
      .StaticProperty("Equal", [] { return StringMatch::Equal(); })
      .StaticProperty("NotEqual", [] { return StringMatch::NotEqual(); })
      .StaticProperty("Contains", [] { return StringMatch::Contains(); })
      .StaticProperty("StartsWith", [] { return StringMatch::StartsWith(); })
      .StaticProperty("EndsWith", [] { return StringMatch::EndsWith(); });

  using M = MatchCondition;
  ClassBinder<M>(r, Class("Netclient.MatchCondition"))
      .Constructor([](std::string variable, Ref<MatchOperator> op, Ref<rt::Object> value) {
        // MatchValueOf runs before the condition is built, so a value of an unfit type, none
        // included, throws here and leaves no half-made condition.
        return rt::MakeRef<M>(std::move(variable), std::move(op), MatchValueOf(value));
      })
      // Each returns the condition it was called on, the chain's first when written in one go.
      .Method("And",
              [](M& m, std::string variable, Ref<MatchOperator> op, Ref<rt::Object> value) {
                // The value is converted before M::And is entered, so an unfit value throws while
                // the chain is still as it was.
                return m.And(std::move(variable), std::move(op), MatchValueOf(value));
              })
      .Method("Or",
              [](M& m, std::string variable, Ref<MatchOperator> op, Ref<rt::Object> value) {
                return m.Or(std::move(variable), std::move(op), MatchValueOf(value));
              })
      .Property("VariableName", [](M& m) { return m.VariableName(); })
      .Property("Operator", [](M& m) { return m.Operator(); })
      .Property("Logic", [](M& m) { return m.Logic(); })
      .Method("HasNext", &M::HasNext)
      .Method("Next", &M::Next)
      .Method("First", &M::First)
      .Method("ToText", &M::ToText)
      .Method("ChainToText", &M::ChainToText)
      .Method("ToTypedArray", &M::ToTypedArray)
      .Method("ChainToTypedArray", &M::ChainToTypedArray);
}

}  // namespace

// The one function here visible outside this source file; the helpers above are local to it. A new
// group of commands has to be added to this list, or its types stay unknown to the registry.
void RegisterCommandTypes(rt::TypeRegistry& registry) {
  // Goes first because the command types registered after it name CommandBase as their parent,
  // directly or through another command.
  RegisterBase(registry);
  RegisterSessionAndRoomCommands(registry);
  RegisterMessageCommands(registry);
  // Comes before the room commands, whose CreateRoomCommand takes these settings. MatchCondition,
  // by contrast, is registered after the search commands that take it.
  RegisterRoomSettings(registry);
  RegisterRoomCommands(registry);
  RegisterSearchCommands(registry);
  RegisterBuddyCommands(registry);
  RegisterMatchExpressions(registry);
}

}  // namespace client::bindings
