// The wire layer's faults as the game module sees them: a fault raised in native code reaches
// interpreted code as the managed exception of its kind, caught by a clause of that type, and
// escapes an unguarded module call as that type too.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_types.h"
#include "netwire/faults.h"
#include "runtime/binding.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"
#include "scripthost/tests/script_world.h"

namespace wire {
namespace {

// Each table row pairs a kind name with a native throw and the report that interpreted code should
// give for it. BindProbe exposes the throws to scripts as a static Raise method that picks a row
// by name. The fixture looks up methods of the script type FaultFixture.Probe and invokes them
// with one string argument. The first test checks what a script clause catches and then which
// managed type escapes when nothing catches; the second checks the caught reports of faults from
// typed containers.
struct KindCase {
  const char* kind;
  // A callable rather than a stored exception: a throw uses the static type of its operand, so an
  // object kept through a base class would lose its own kind.
  std::function<void()> raise;
  // What the module reports: the clause that caught the fault, its type and its message.
  const char* caught;
};

const std::vector<KindCase>& KindCases() {
  // Reports read clause, type and message, split by bars. In the format row "{{" and "}}" are
  // literal braces around the argument 2, which gives "{2}". The validation row also expects its
  // list of errors in square brackets after the message. The last row throws a plain
  // std::runtime_error, which has to arrive as System.Exception with its text kept.
  static const std::vector<KindCase> cases = {
      {"general", [] { throw GeneralFault("general {}", 1); },
       "Exception|System.Exception|general 1"},
      {"argument", [] { throw ArgumentFault("bad {}", "port"); },
       "ArgumentException|System.ArgumentException|bad port"},
      {"argument-null", [] { throw ArgumentNullFault("no controller"); },
       "ArgumentNullException|System.ArgumentNullException|no controller"},
      {"argument-out-of-range", [] { throw OutOfRangeFault("index out of range: {}", 7); },
       "ArgumentOutOfRangeException|System.ArgumentOutOfRangeException|index out of range: 7"},
      {"index-out-of-range", [] { throw IndexOutOfRangeFault("slot {}", 9); },
       "IndexOutOfRangeException|System.IndexOutOfRangeException|slot 9"},
      {"invalid-cast", [] { throw InvalidCastFault("{} as {}", "Utf", "Int"); },
       "InvalidCastException|System.InvalidCastException|Utf as Int"},
      {"invalid-operation", [] { throw InvalidOperationFault("not now"); },
       "InvalidOperationException|System.InvalidOperationException|not now"},
      {"not-supported", [] { throw NotSupportedFault("no text frames"); },
       "NotSupportedException|System.NotSupportedException|no text frames"},
      {"null-reference", [] { throw NullAccessFault("value is null: {}", "Bool"); },
       "NullReferenceException|System.NullReferenceException|value is null: Bool"},
      {"key-not-found", [] { throw KeyNotFoundFault("no entry under the key: {}", "k"); },
       "KeyNotFoundException|System.Collections.Generic.KeyNotFoundException|"
       "no entry under the key: k"},
      {"overflow", [] { throw OverflowFault("value does not fit a byte: {}", 300); },
       "OverflowException|System.OverflowException|value does not fit a byte: 300"},
      {"format", [] { throw FormatFault("placeholder {{{}}} has no argument", 2); },
       "FormatException|System.FormatException|placeholder {2} has no argument"},
      {"codec", [] { throw CodecFault("body too short to be a typed object: {} bytes", 2); },
       "CodecFault|Netwire.CodecFault|body too short to be a typed object: 2 bytes"},
      {"client", [] { throw ClientFault("no response controller with id {}", 4); },
       "ClientFault|Netwire.ClientFault|no response controller with id 4"},
      {"validation", [] { throw ValidationFault("Join refused", {"No room id or name given"}); },
       "ValidationFault|Netwire.ValidationFault|Join refused[No room id or name given]"},
      {"not a fault", [] { throw std::runtime_error("plain"); },
       "Exception|System.Exception|plain"},
  };
  return cases;
}

void BindProbe() {
  // The initialiser of a function-local static runs once per process, so the type is defined a
  // single time although each test builds a new fixture and calls this again.
  static bool bound = [] {
    rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
    rt::Type* probe =
        registry.Define({.full_name = "NetwireProbe.FaultProbe", .assembly = "Probe"});
    rt::ClassBinder<rt::Object>(probe).StaticMethod("Raise", [](const std::string& kind) {
      for (const KindCase& c : KindCases()) {
        // The matching row throws, which ends the loop. A kind that matches no row lets Raise
        // return normally.
        if (kind == c.kind) c.raise();
      }
    });
    return true;
  }();
  (void)bound;
}

class FaultKindsTest : public host::testing::ScriptWorld {
 protected:
  FaultKindsTest() {
    // Registers the probe type first, so it is in the registry by the time LoadedHost hands over
    // the host.
    BindProbe();
    host_ = LoadedHost();
  }

  interp::IScriptMethod* Method(const char* name) {
    interp::IScriptType* type = host_->Runtime()->GetType("FaultFixture.Probe");
    EXPECT_NE(type, nullptr);
    std::vector<interp::IScriptMethod*> methods = type->GetMethods(name);
    // Exactly one overload is expected, since the lookup is by name alone. The check only records
    // a failure; on an empty list at(0) then throws instead of reading past the end.
    EXPECT_EQ(methods.size(), 1u) << name;
    return methods.at(0);
  }

  // Leaves the handler bypass as it stands: Caught switches it off around this call, while the
  // unguarded check runs with it on.
  interp::ScriptSlot Call(const char* method, const std::string& argument) {
    interp::ScriptSlot args[] = {interp::ScriptSlot(rt::String::FromUtf8(argument))};
    return Method(method)->Invoke(host_->ThreadContext(), interp::ScriptSlot(), args, false);
  }

  // The module's own handlers run only with the host's handler bypass off.
  std::string Caught(const char* method, const std::string& argument) {
    host_->ThreadContext()->SetHandlerBypass(false);
    interp::ScriptSlot result = Call(method, argument);
    // Sets the bypass on whatever it was before, so the unguarded Call that follows in the first
    // test is not caught by module handlers.
    host_->ThreadContext()->SetHandlerBypass(true);
    // The cast gives null both for a null result and for an object that is not a string; either
    // way the placeholder text matches no expected report.
    auto* text = dynamic_cast<rt::String*>(result.Object());
    return text ? text->ToUtf8() : "(no text)";
  }

  // Borrowed from LoadedHost in the constructor; the fixture does not delete it.
  host::ScriptHost* host_ = nullptr;
};

TEST_F(FaultKindsTest, EachKindReachesTheModuleAsItsManagedException) {
  ASSERT_TRUE(host_->IsLoaded());
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(Caught("Catch", c.kind), c.caught);

    // Unguarded, the fault leaves the module as the same managed type.
    std::string caught = c.caught;
    // Cuts out the middle field. In "ArgumentException|System.ArgumentException|bad port" the
    // first bar is at 17, so the type starts at 18 and runs 24 characters to the bar at 42.
    size_t type_start = caught.find('|') + 1;
    std::string type = caught.substr(type_start, caught.find('|', type_start) - type_start);
    try {
      Call("Raise", c.kind);
      ADD_FAILURE() << "no fault";
    } catch (const rt::ManagedException& fault) {
      // Compares the type of the managed object itself, since every kind leaves the module wrapped
      // in the same C++ ManagedException.
      EXPECT_EQ(fault.Object()->GetType()->FullName(), type);
    }
  }
}

TEST_F(FaultKindsTest, TypedContainerFaultsKeepTheirKind) {
  ASSERT_TRUE(host_->IsLoaded());
  struct Case {
    // Serves both as the argument that tells the script which case to run and as the trace label,
    // so the text must match what the script expects.
    const char* which;
    const char* caught;
  };
  const Case cases[] = {
      {"text read as int",
       "InvalidCastException|System.InvalidCastException|cannot read a value of kind UtfString as "
       "Int"},
      {"array index past the end",
       "ArgumentOutOfRangeException|System.ArgumentOutOfRangeException|index out of range: 3"},
      {"null element read as bool",
       "NullReferenceException|System.NullReferenceException|value is null: Bool"},
      {"json too short",
       "InvalidOperationException|System.InvalidOperationException|JSON text too short: 1"},
      {"json root not an object",
       "InvalidOperationException|System.InvalidOperationException|JSON root is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    EXPECT_EQ(Caught("CatchContainer", c.which), c.caught);
  }
}

}  // namespace
}  // namespace wire
