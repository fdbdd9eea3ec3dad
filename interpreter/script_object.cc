// Interpreted objects.
#include "interpreter/script_object.h"

#include <bit>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include "interpreter/boxing.h"
#include "interpreter/native_type_wrapper.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/small_blocks.h"
#include "modulereader/members.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// Declared ahead of its body because the CompareTo binding in ObjectTypeHolder calls it.
int32_t CompareInterpreted(ScriptObject& self, const rt::Ref<rt::Object>& other);

// Built as the function-local static of PlatformType, so the registration runs once, on the first
// call, and C++ makes concurrent first callers wait for it.
struct ObjectTypeHolder {
  rt::Type* type;
  ObjectTypeHolder() {
    rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
    // A type already registered under this name is reused; the C++ class mapping and the CompareTo
    // binding are added in either case.
    type = registry.Find("Interpreter.ScriptObject");
    if (!type) {
      type = registry.Define({.full_name = "Interpreter.ScriptObject", .assembly = "Interpreter"});
    }
    registry.MapNative<ScriptObject>(type);
    // Native code ordering interpreted objects (a sort, a sorted collection, the default
    // comparer) reaches their CompareTo through this method.
    rt::ClassBinder<ScriptObject>(type).Method("CompareTo",
                                               [](ScriptObject& self, rt::Ref<rt::Object> other) {
                                                 return CompareInterpreted(self, other);
                                               });
  }
};

// Runs an interpreted override of an Object virtual on the calling thread's context.
ScriptSlot CallOverride(IScriptMethod* method, const ScriptObject* self, const rt::Object* arg,
                        bool with_argument) {
  ScriptThreadContext* context = ScriptThreadContext::Current();
  // ToString, Equals and GetHashCode reach this point from native code, so a type that overrides
  // them needs a context on whichever thread calls.
  if (!context) ThrowInvalidOperation("No interpreter context on this thread.");
  ScriptSlot instance(rt::Ref<rt::Object>(const_cast<ScriptObject*>(self)));
  ScriptSlot argument(rt::Ref<rt::Object>(const_cast<rt::Object*>(arg)));
  // The flag, not a null test, sets the argument count: Equals(null) must still pass one argument,
  // a null one, while ToString and GetHashCode pass an empty span.
  return method->Invoke(context, instance, std::span<ScriptSlot>(&argument, with_argument ? 1 : 0),
                        false);
}

// Field comparison for ScriptObject::Equals on structures. Two cells compare by value and two
// objects through rt::Equals; a cell against an object is unequal.
bool SlotsEqual(const ScriptSlot& a, const ScriptSlot& b) {
  if (a.IsCell() && b.IsCell()) {
    const ScriptValue& x = a.Cell();
    const ScriptValue& y = b.Cell();
    // NaN differs from itself under ==, so the second test makes two NaN fields equal, as the
    // platform's Double.Equals does.
    if (x.kind == kDoubleKind)
      return x.double_value == y.AsDouble() ||
             (x.double_value != x.double_value && y.AsDouble() != y.AsDouble());
    return x.Equal(y);
  }
  if (a.IsCell() || b.IsCell()) return false;
  return rt::Equals(a.Object(), b.Object());
}

int32_t SlotHash(const ScriptSlot& s) {
  if (s.IsCell()) {
    const ScriptValue& v = s.Cell();
    int64_t bits = v.kind == kDoubleKind ? std::bit_cast<int64_t>(v.double_value) : v.AsInt64();
    // Folds the upper half into the lower so that both count: 5 gives 5, 0x100000005 gives 5 ^ 1 =
    // 4, and -1 gives 0.
    return static_cast<int32_t>(bits ^ (bits >> 32));
  }
  return s.Object() ? s.Object()->GetHashCode() : 0;
}

// The interpreted CompareTo (or an explicit IComparable implementation) of the object's type or a
// base that takes the other value; ArgumentException as the platform's when there is none.
int32_t CompareInterpreted(ScriptObject& self, const rt::Ref<rt::Object>& other) {
  ScriptThreadContext* context = ScriptThreadContext::Current();
  if (!context) ThrowInvalidOperation("No interpreter context on this thread.");
  // Walks from the object's own type towards its bases, so the most derived suitable CompareTo
  // wins.
  for (ScriptTypeWrapper* t = self.Type(); t; t = t->BaseType()) {
    for (const std::string& name : t->MethodNames()) {
      // An explicit interface implementation carries the interface's name as a prefix, hence the
      // test for the ".CompareTo" ending.
      if (name != "CompareTo" && !name.ends_with(".CompareTo")) continue;
      for (IScriptMethod* m : t->GetMethods(name)) {
        if (m->IsStatic() || m->ParameterTypes().Count() != 1) continue;
        IScriptType* parameter = m->ParameterTypes()[0];
        // A null `other` fits whatever the parameter type is, so the first instance overload with
        // one resolvable parameter takes it.
        if (!parameter || (other && !parameter->IsInstance(other.get()))) continue;
        ScriptSlot instance{rt::Ref<rt::Object>(&self)};
        ScriptSlot argument(other);
        // The callee gets its own copy of a structure, so changes it makes to its parameter don't
        // reach the caller's value.
        CopyIfValueType(argument);
        ScriptSlot r = m->Invoke(context, instance, std::span<ScriptSlot>(&argument, 1), true);
        return r.IsCell() ? r.Cell().AsInt32() : 0;
      }
    }
  }
  rt::Throw(rt::ExceptionKind::kArgument, "At least one object must implement IComparable.");
}

}  // namespace

rt::Type* ScriptObject::PlatformType() {
  static ObjectTypeHolder holder;
  return holder.type;
}

// Fields() starts right after the object, at `this + 1`. The object's size must therefore be a
// multiple of the slot alignment, or the first slot would be misaligned.
static_assert(sizeof(ScriptObject) % alignof(ScriptSlot) == 0);

// Lays out one block as the size prefix, the object, then room for `fields.count` slots. The slots
// are raw memory here; the constructor builds them.
void* ScriptObject::operator new(size_t size, SlotRoom fields) {
  static_assert(alignof(ScriptObject) <= kPrefix);
  const size_t total = kPrefix + size + fields.count * sizeof(ScriptSlot);
  // The recorded size covers the prefix and the slots too, since operator delete hands exactly
  // this number back to SmallBlocks::Free.
  auto* block = static_cast<char*>(SmallBlocks::Allocate(total));
  *reinterpret_cast<size_t*>(block) = total;
  return block + kPrefix;
}

// Steps back over the prefix to the start of the block and reads the size stored there. It also
// serves the placement form that C++ calls when the constructor throws.
void ScriptObject::operator delete(void* p) {
  char* block = static_cast<char*>(p) - kPrefix;
  SmallBlocks::Free(block, *reinterpret_cast<size_t*>(block));
}

ScriptObject::ScriptObject(ScriptTypeWrapper* type, size_t field_count, const ScriptSlot* source)
    : type_(type), field_count_(field_count) {
  ScriptSlot* fields = Fields();
  // Placement new is required: the memory holds no slot yet, so an assignment would treat garbage
  // as an old value to release.
  for (size_t i = 0; i < field_count_; ++i) new (&fields[i]) ScriptSlot(source[i]);
}

ScriptObject::~ScriptObject() {
  ScriptSlot* fields = Fields();
  // The slots aren't members, so the compiler doesn't destroy them; without this loop the
  // references they own would leak.
  for (size_t i = 0; i < field_count_; ++i) fields[i].~ScriptSlot();
}

// Shared by New and Clone. The constructor copies the slots, which leaves structure fields sharing
// their objects with `source`; the loop then separates them. `source` must have at least
// `field_count` slots.
rt::Ref<ScriptObject> ScriptObject::Make(ScriptTypeWrapper* type, size_t field_count,
                                         const ScriptSlot* source) {
  rt::Ref<ScriptObject> object = rt::detail::FirstReference::Of(
      new (SlotRoom{field_count}) ScriptObject(type, field_count, source));
  // Numbers were copied with the slots; only objects may be structures needing copies.
  ScriptSlot* fields = object->Fields();
  for (size_t i = 0; i < field_count; ++i) {
    // For a nested structure this calls Clone, which comes back to Make, so the copying goes down
    // through every level of nesting.
    if (!fields[i].IsCell()) CopyIfValueType(fields[i]);
  }
  return object;
}

rt::Ref<ScriptObject> ScriptObject::New(ScriptTypeWrapper* type,
                                        const std::vector<ScriptSlot>& field_templates) {
  return Make(type, field_templates.size(), field_templates.data());
}

rt::Ref<ScriptObject> ScriptObject::Clone() const {
  rt::Ref<ScriptObject> copy = Make(type_, field_count_, Fields());
  // The native base is shared with the copy, not duplicated. The delegate cache isn't carried
  // over, because its delegates are bound to the original object.
  copy->native_base_ = native_base_;
  return copy;
}

void ScriptObject::AssignFrom(const ScriptObject& other) {
  if (&other == this) return;
  ScriptSlot* fields = Fields();
  const ScriptSlot* source = other.Fields();
  for (size_t i = 0; i < field_count_ && i < other.field_count_; ++i) {
    // For a moment both locations share the object; the next call gives this one its own copy if
    // it is a structure. The delegate cache stays, as this object keeps its identity.
    fields[i] = source[i];
    CopyIfValueType(fields[i]);
  }
  native_base_ = other.native_base_;
}

rt::Ref<rt::Delegate> ScriptObject::GetDelegate(
    const rt::Type* delegate_type, IScriptMethod* method,
    const std::function<rt::Ref<rt::Delegate>()>& make) {
  // Made on first use, so an object that hands out no delegates pays for one pointer.
  if (!delegates_) delegates_ = std::make_unique<DelegateCache>();
  auto key = std::make_pair(delegate_type, method);
  auto it = delegates_->entries.find(key);
  if (it != delegates_->entries.end()) {
    // Lock yields nothing once the delegate has died. Control then falls through to `make`, and
    // the stale entry under the same key is overwritten.
    if (rt::Ref<rt::Delegate> alive = it->second.Lock()) return alive;
  }
  rt::Ref<rt::Delegate> made = make();
  delegates_->entries[key] = rt::WeakRef<rt::Delegate>(made);
  return made;
}

// Returns one shared platform type whatever the interpreted class is; code that needs the
// interpreted class, or whether it is a structure, must ask Type().
rt::Type* ScriptObject::GetType() const { return PlatformType(); }

std::vector<std::pair<std::string, rt::Ref<rt::Object>>> ScriptObject::PublicFields() const {
  constexpr uint16_t kAccessMask = 0x7, kPublic = 0x6;
  std::vector<ScriptTypeWrapper*> chain;
  // Inserting at the front puts the base's fields ahead of the derived type's. A hidden field is
  // listed as well, so a name can occur twice.
  for (ScriptTypeWrapper* t = type_; t; t = t->BaseType()) chain.insert(chain.begin(), t);
  std::vector<std::pair<std::string, rt::Ref<rt::Object>>> out;
  const ScriptSlot self{rt::Ref<rt::Object>(const_cast<ScriptObject*>(this))};
  for (ScriptTypeWrapper* t : chain) {
    for (const cil::FieldDefinition* definition : t->Definition()->Fields()) {
      if (definition->IsStatic() || (definition->Attributes() & kAccessMask) != kPublic) continue;
      IScriptField* field = t->FieldOf(definition);
      if (!field) continue;
      out.emplace_back(std::string(definition->Name()), SlotToObject(field->GetValue(self)));
    }
  }
  return out;
}

rt::Ref<rt::String> ScriptObject::ToString() const {
  if (IScriptMethod* m = type_->ObjectOverride(ScriptTypeWrapper::kToString)) {
    ScriptSlot r = CallOverride(m, this, nullptr, false);
    // An override that returns null gives an empty string here, not a null reference.
    if (auto* s = dynamic_cast<rt::String*>(r.Object())) return rt::Ref<rt::String>(s);
    return rt::String::Empty();
  }
  return rt::String::FromUtf8(type_->FullName());
}

bool ScriptObject::Equals(const rt::Object* other) const {
  // The override is asked before the identity test, so interpreted code decides even when an
  // object is compared with itself.
  if (IScriptMethod* m = type_->ObjectOverride(ScriptTypeWrapper::kEquals)) {
    ScriptSlot r = CallOverride(m, this, other, true);
    return r.IsCell() && r.Cell().AsBoolean();
  }
  if (other == this) return true;
  if (!type_->IsValueType()) return false;
  auto* o = dynamic_cast<const ScriptObject*>(other);
  // Structures are equal only when they have the same interpreted type and all their slots match;
  // null fails the cast and ends here.
  if (!o || o->type_ != type_ || o->field_count_ != field_count_) return false;
  for (size_t i = 0; i < field_count_; ++i) {
    if (!SlotsEqual(Fields()[i], o->Fields()[i])) return false;
  }
  return true;
}

int32_t ScriptObject::GetHashCode() const {
  if (IScriptMethod* m = type_->ObjectOverride(ScriptTypeWrapper::kGetHashCode)) {
    ScriptSlot r = CallOverride(m, this, nullptr, false);
    return r.IsCell() ? r.Cell().AsInt32() : 0;
  }
  if (!type_->IsValueType()) return rt::Object::GetHashCode();
  int32_t h = 17;
  // Field order matters: slots hashing to 5 and 7 give 17 * 31 + 5 = 532, then 532 * 31 + 7 =
  // 16499.
  for (size_t i = 0; i < field_count_; ++i) h = h * 31 + SlotHash(Fields()[i]);
  return h;
}

// Reports the references this object holds strongly. Cached delegates are left out because the
// cache holds them weakly.
void ScriptObject::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  for (size_t i = 0; i < field_count_; ++i) {
    if (rt::Object* o = Fields()[i].Object()) visit(o);
  }
  if (native_base_) visit(native_base_.get());
}

void CopyIfValueType(ScriptSlot& slot) {
  rt::Object* o = slot.Object();
  if (!o) return;
  // Tested before GetType(), which gives the same platform type for interpreted classes and
  // structures alike.
  if (typeid(*o) == typeid(ScriptObject)) {
    auto* s = static_cast<ScriptObject*>(o);
    // A structure only this slot holds (a fresh result, a value moved in) is nobody else's to
    // see changed: it becomes the location's own value as it is.
    if (s->Type()->IsValueType() && !(slot.Owns() && s->RefCount() == 1)) {
      slot = ScriptSlot(s->Clone());
    }
  } else if (o->GetType()->IsValueType()) {
    auto* v = static_cast<rt::ValueType*>(o);
    rt::Ref<rt::ValueType> copy = v->Copy();
    // Copy may hand back the same object, in which case the slot is left alone.
    if (copy.get() != v) slot = ScriptSlot(std::move(copy));
  }
}

ScriptSlot InitialValue(IScriptType* type) {
  if (!type) return ScriptSlot();
  int32_t code = CellCodeOf(type->PlatformType());
  // Numbers are settled before the value-type test, since they are value types too but live in
  // cells, not in objects.
  if (code != kNotNumeric) return ScriptValue(KindOfCode(code), code);
  if (!type->IsValueType()) return ScriptSlot();
  if (NativeTypeWrapper* native = type->AsNative(); native && !native->Type()->HasDefaultValue()) {
    return ScriptSlot();
  }
  return ScriptSlot(type->NewInstance());
}

}  // namespace interp
