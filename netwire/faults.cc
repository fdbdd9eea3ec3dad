// The one place a fault's kind becomes a managed exception type.
#include "netwire/faults.h"

#include <array>

#include "runtime/binding.h"
#include "runtime/type_registry.h"

namespace wire {

namespace {

constexpr const char* kAssembly = "Netwire";

// One row of the kind table: the name a kind has in managed code and the built-in exception kind
// used when no type is looked up by that name.
struct KindInfo {
  FaultKind kind;
  const char* managed_name;
  // The built-in kind of a platform fault; unused for the client's own kinds.
  rt::ExceptionKind platform;
};

// A kind's number is its position here, so rows must stand in the order of FaultKind. The last
// three rows carry kException, which is what ToManaged falls back to when their own type is not
// registered.
constexpr std::array kKinds = {
    KindInfo{FaultKind::kGeneral, "System.Exception", rt::ExceptionKind::kException},
    KindInfo{FaultKind::kArgument, "System.ArgumentException", rt::ExceptionKind::kArgument},
    KindInfo{FaultKind::kArgumentNull, "System.ArgumentNullException",
             rt::ExceptionKind::kArgumentNull},
    KindInfo{FaultKind::kArgumentOutOfRange, "System.ArgumentOutOfRangeException",
             rt::ExceptionKind::kArgumentOutOfRange},
    KindInfo{FaultKind::kIndexOutOfRange, "System.IndexOutOfRangeException",
             rt::ExceptionKind::kIndexOutOfRange},
    KindInfo{FaultKind::kInvalidCast, "System.InvalidCastException",
             rt::ExceptionKind::kInvalidCast},
    KindInfo{FaultKind::kInvalidOperation, "System.InvalidOperationException",
             rt::ExceptionKind::kInvalidOperation},
    KindInfo{FaultKind::kNotSupported, "System.NotSupportedException",
             rt::ExceptionKind::kNotSupported},
    KindInfo{FaultKind::kNullReference, "System.NullReferenceException",
             rt::ExceptionKind::kNullReference},
    KindInfo{FaultKind::kKeyNotFound, "System.Collections.Generic.KeyNotFoundException",
             rt::ExceptionKind::kKeyNotFound},
    KindInfo{FaultKind::kOverflow, "System.OverflowException", rt::ExceptionKind::kOverflow},
    KindInfo{FaultKind::kFormat, "System.FormatException", rt::ExceptionKind::kFormat},
    KindInfo{FaultKind::kCodec, "Netwire.CodecFault", rt::ExceptionKind::kException},
    KindInfo{FaultKind::kClient, "Netwire.ClientFault", rt::ExceptionKind::kException},
    KindInfo{FaultKind::kValidation, "Netwire.ValidationFault", rt::ExceptionKind::kException},
};

// Checks both order and length at compile time: kValidation is 14, so 15 rows are required. The
// length test relies on kValidation being the last kind; one added after it would pass the check
// without a row.
constexpr bool InKindOrder() {
  for (size_t i = 0; i < kKinds.size(); ++i) {
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  }
  return kKinds.size() == static_cast<size_t>(FaultKind::kValidation) + 1;
}
static_assert(InKindOrder(), "one entry per kind, in the kinds' order");

// Indexes without a bounds check, which the assertion above makes valid for the declared kinds.
const KindInfo& InfoOf(FaultKind kind) { return kKinds[static_cast<size_t>(kind)]; }

// Picks the kinds whose managed types RegisterFaultTypes defines; the others map straight to a
// built-in exception kind.
bool IsClientKind(FaultKind kind) {
  return kind == FaultKind::kCodec || kind == FaultKind::kClient || kind == FaultKind::kValidation;
}

// The registered type of a client kind; none where the registry does not have it (a program
// that never registered the wire layer's bindings), and then the fault stays a System.Exception.
rt::Type* ClientKindType(FaultKind kind) {
  // Looks the type up on each call and keeps no result, so types registered after an earlier fault
  // are still found.
  return rt::TypeRegistry::Instance().Find(InfoOf(kind).managed_name);
}

}  // namespace

// The pointer refers to a literal in the constant table, so it stays valid for the whole run and
// the caller must not free it. The name is returned whether or not the type is registered.
const char* ManagedFaultTypeName(FaultKind kind) { return InfoOf(kind).managed_name; }

// A client kind becomes an exception of its registered type. Platform kinds, and client kinds
// whose type is not found, go through the built-in kind in the table; the message is the same on
// both ways.
rt::Ref<rt::Exception> Fault::ToManaged() const {
  if (IsClientKind(kind_)) {
    if (rt::Type* type = ClientKindType(kind_)) {
      return rt::MakeRef<rt::Exception>(type, rt::String::FromUtf8(Message()));
    }
  }
  return rt::NewException(InfoOf(kind_).platform, Message());
}

// Overrides the general conversion to carry the error list along. Without the registered type it
// falls back to the base conversion, which keeps the message but not the list.
rt::Ref<rt::Exception> ValidationFault::ToManaged() const {
  rt::Type* type = ClientKindType(FaultKind::kValidation);
  if (!type) return Fault::ToManaged();
  return rt::MakeRef<ManagedValidationFault>(type, rt::String::FromUtf8(Message()), errors_);
}

void RegisterFaultTypes(rt::TypeRegistry& registry) {
  // These two add nothing to rt::Exception, so one loop serves both. Validation is bound
  // separately because its managed form has its own C++ class and the Errors property.
  for (FaultKind kind : {FaultKind::kCodec, FaultKind::kClient}) {
    rt::Type* type = registry.Define({.full_name = InfoOf(kind).managed_name,
                                      .assembly = kAssembly,
                                      .base = "System.Exception"});
    // Both types share the C++ class rt::Exception, so the constructor captures the type of its
    // own loop pass; the class alone could not tell a codec fault from a client fault.
    rt::ClassBinder<rt::Exception>(type).Constructor([type](rt::Ref<rt::String> message) {
      return rt::MakeRef<rt::Exception>(type, std::move(message));
    });
  }
  rt::ClassBinder<ManagedValidationFault>(registry,
                                          {.full_name = InfoOf(FaultKind::kValidation).managed_name,
                                           .assembly = kAssembly,
                                           .base = "System.Exception"})
      .Constructor([](rt::Ref<rt::String> message, const std::vector<std::string>& errors) {
        // Here the C++ class identifies the managed type, so nothing needs to be captured.
        return rt::MakeRef<ManagedValidationFault>(rt::NativeTypeOf<ManagedValidationFault>(),
                                                   std::move(message), errors);
      })
      .Property("Errors", [](const ManagedValidationFault& f) { return f.Errors(); });
}

}  // namespace wire
