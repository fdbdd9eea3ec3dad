// The list of kept instantiations and the one run that makes each of them.
#include "framework/aot_keeper.h"

#include <stdexcept>
#include <vector>

#include "engine/math.h"
#include "netwire/typed_data.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/delegate.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace fw {
namespace {

// Names constructed generic types and vector methods in one constant table, then walks that table
// to make or look up what each entry names. Keep resolves an entry through the type registry and
// takes one of three paths: a named method is only looked up, a delegate type is built over a
// default-answering body, and another type is constructed and dropped. The built delegates live in
// one shared list, whose emptiness tells Keep whether it still has to build them. After the walk
// Keep calls the vector methods directly and dumps a small typed object.
#define FW_ELEMENTS(G)                                                                           \
  {G "[[System.Char]]"}, {G "[[System.String]]"}, {G "[[System.Byte]]"}, {G "[[System.Int16]]"}, \
      {G "[[System.Boolean]]"}, {G "[[System.Int32]]"}, {G "[[System.Single]]"},                 \
      {G "[[System.Double]]"}, {                                                                 \
    G "[[System.Object]]"                                                                        \
  }
#define FW_PAIR(K) "System.Collections.Generic.Dictionary`2[[" K "],[" K "]]"

constexpr AotKeeper::Entry kEntries[] = {
    FW_ELEMENTS("System.Collections.Generic.List`1"),
    FW_ELEMENTS("System.Collections.Generic.HashSet`1"),
    FW_ELEMENTS("System.Collections.Generic.Queue`1"),
    FW_ELEMENTS("System.Collections.Generic.Stack`1"),
    FW_ELEMENTS("System.Collections.Generic.LinkedList`1"),
    {FW_PAIR("System.Object")},
    {FW_PAIR("System.String")},
    {"System.Collections.Generic.Dictionary`2[[System.String],[System.Object]]"},
    {FW_PAIR("System.Byte")},
    {FW_PAIR("System.Int16")},
    {FW_PAIR("System.Boolean")},
    {FW_PAIR("System.Int32")},
    {FW_PAIR("System.Single")},
    {FW_PAIR("System.Double")},
    {"System.Func`2[[System.Object],[System.Object]]"},
    {"System.Func`2[[System.String],[System.String]]"},
    {"System.Func`2[[System.Int32],[System.Int32]]"},
    {"System.Func`2[[System.Single],[System.Single]]"},
    {"System.Func`2[[System.Double],[System.Double]]"},
    {"System.Func`2[[System.Int16],[System.Int16]]"},
    {"System.Func`2[[System.Byte],[System.Byte]]"},
    {"System.Func`2[[System.Double],[System.Object]]"},
    {"System.Func`1[[System.Object]]"},
    {"System.Func`1[[System.String]]"},
    {"System.Func`1[[System.Int32]]"},
    {"System.Func`1[[System.Single]]"},
    {"System.Func`1[[System.Int16]]"},
    {"System.Func`1[[System.Double]]"},
    {"UnityEngine.Vector2", "Angle"},
    {"UnityEngine.Vector2", "Lerp"},
    {"UnityEngine.Vector3", "Angle"},
    {"UnityEngine.Vector3", "Lerp"},
};

#undef FW_ELEMENTS
#undef FW_PAIR

std::vector<rt::Ref<rt::Delegate>>& Delegates() {
  static std::vector<rt::Ref<rt::Delegate>> kept;
  return kept;
}

// Turns a failed lookup into an exception that carries the entry's type name, so Keep can use the
// result without a null test.
rt::Type* Require(const AotKeeper::Entry& entry) {
  rt::Type* type = rt::TypeRegistry::Instance().Find(entry.type);
  if (!type) throw std::logic_error(std::string("no native type ") + entry.type);
  return type;
}

// A delegate over a body that answers the default of the delegate's result type. The object
// form answers the boxed integer 0 and the text form the empty text.
rt::Ref<rt::Delegate> DefaultAnswer(rt::Type* type) {
  // A function delegate lists its result last: [[System.Double],[System.Object]] takes a double
  // and gives an object.
  rt::Type* result = type->GenericArguments().back();
  rt::Ref<rt::Object> answer;
  if (result == rt::Core().String) {
    answer = rt::String::Empty();
  } else if (result == rt::Core().Object) {
    // Only the zero-argument form, whose single generic argument is the result, gets the boxed 0.
    // The one-argument forms with an object result answer null.
    answer = type->GenericArguments().size() == 1 ? rt::Box(int32_t{0}) : nullptr;
  } else {
    answer = result->CreateInstance();
  }
  // The callable holds its own reference to the answer, so the object outlives this call and
  // repeated invocations return the same one.
  return rt::Delegate::FromCallable(type,
                                    [answer](std::span<rt::Ref<rt::Object>>) { return answer; });
}

}  // namespace

std::span<const AotKeeper::Entry> AotKeeper::Entries() { return kEntries; }

size_t AotKeeper::KeptDelegates() { return Delegates().size(); }

std::string AotKeeper::Keep() {
  // Read once before the walk: testing for an empty list at each entry would stop after the first
  // delegate, leaving 1 instead of 14.
  bool build = Delegates().empty();
  for (const Entry& entry : kEntries) {
    rt::Type* type = Require(entry);
    if (entry.method) {
      if (type->GetMethods(entry.method).empty()) {
        throw std::logic_error(std::string("no method ") + entry.type + "." + entry.method);
      }
    } else if (type->IsDelegate()) {
      if (build) Delegates().push_back(DefaultAnswer(type));
    } else {
      type->CreateInstance();
    }
  }
  engine::Vector2::Angle({}, {});
  engine::Vector2::Lerp({}, {}, 0);
  engine::Vector3::Angle({}, {});
  engine::Vector3::Lerp({}, {}, 0);

  auto typed = wire::TypedObject::NewInstance();
  typed->PutInt("seat", 0);
  typed->PutUtfString("name", "kept");
  std::string plain = typed->ToDumpText();
  (void)plain;
  return typed->ToDumpText(true);
}

}  // namespace fw
