// Interpreted objects: one native class for every instance of an interpreted type (and for each
// type's static fields), holding its field values in slots fixed when the type is laid out, the
// native base instance when its constructor chain reached a native base class, and a weak cache
// of the native delegates made over its methods. Native code sees it as "Interpreter.ScriptObject"
// and reaches the interpreted ToString, Equals and GetHashCode through the usual virtuals.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "interpreter/script_slot.h"
#include "runtime/delegate.h"
#include "runtime/object.h"
#include "runtime/public_fields.h"

namespace rt {
class Type;
class String;
}  // namespace rt

namespace interp {

class ScriptTypeWrapper;
class IScriptType;
class IScriptMethod;

// The field slots follow the object in its own allocation, a pooled small block: making an
// object (or copying a structure) is one allocation, usually without the general allocator.
class ScriptObject final : public rt::Object, public rt::IPublicFields {
 public:
  // An object whose slots start from the type's field templates (zero cells for numeric fields,
  // new instances for interpreted structure fields, none otherwise).
  static rt::Ref<ScriptObject> New(ScriptTypeWrapper* type,
                                   const std::vector<ScriptSlot>& field_templates);
  ~ScriptObject() override;
  static void operator delete(void* p);

  // The platform type that stands for interpreted objects on the native side.
  static rt::Type* PlatformType();

  ScriptTypeWrapper* Type() const { return type_; }
  ScriptSlot* Fields() { return reinterpret_cast<ScriptSlot*>(this + 1); }
  const ScriptSlot* Fields() const { return reinterpret_cast<const ScriptSlot*>(this + 1); }
  size_t FieldCount() const { return field_count_; }

  const rt::Ref<rt::Object>& NativeBase() const { return native_base_; }
  void SetNativeBase(rt::Ref<rt::Object> base) { native_base_ = std::move(base); }

  // An independent copy (interpreted structures have copy semantics); nested structure fields
  // are copied too.
  rt::Ref<ScriptObject> Clone() const;
  // Gives this structure the value of `other`, a structure of the same type, field by field:
  // what a store through the address of a structure (`this = x`) does to the location.
  void AssignFrom(const ScriptObject& other);

  // The native delegate of `delegate_type` over `method` bound to this object: the same while
  // it lives, made by `make` otherwise. The cache holds it weakly.
  rt::Ref<rt::Delegate> GetDelegate(const rt::Type* delegate_type, IScriptMethod* method,
                                    const std::function<rt::Ref<rt::Delegate>()>& make);

  rt::Object* NativeBaseInstance() const override { return native_base_.get(); }
  rt::Type* GetType() const override;
  rt::Ref<rt::String> ToString() const override;
  bool Equals(const rt::Object* other) const override;
  int32_t GetHashCode() const override;
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;
  std::vector<std::pair<std::string, rt::Ref<rt::Object>>> PublicFields() const override;

 private:
  struct SlotRoom {
    size_t count;
  };
  // The block's size goes before the object, for the delete that cannot know it.
  static constexpr size_t kPrefix = sizeof(size_t);
  static void* operator new(size_t size, SlotRoom fields);
  static void operator delete(void* p, SlotRoom) { operator delete(p); }
  // Slots copied from `source` (field_count of them); New and Clone give structure fields their
  // own copies.
  ScriptObject(ScriptTypeWrapper* type, size_t field_count, const ScriptSlot* source);
  static rt::Ref<ScriptObject> Make(ScriptTypeWrapper* type, size_t field_count,
                                    const ScriptSlot* source);

  ScriptTypeWrapper* type_;
  size_t field_count_;
  rt::Ref<rt::Object> native_base_;
  struct DelegateCache {
    std::map<std::pair<const rt::Type*, IScriptMethod*>, rt::WeakRef<rt::Delegate>> entries;
  };
  std::unique_ptr<DelegateCache> delegates_;
};

// Gives a value-type location its own copy of the value it is handed: an interpreted structure
// or a boxed native value type held by the slot is replaced by a copy; anything else stays.
void CopyIfValueType(ScriptSlot& slot);

class IScriptType;
// The value a new location of `type` (a local, a field, initobj) starts with: a zero cell for a
// number, a fresh value for a structure, none for a reference and for an opaque native value
// (a collection's enumerator) that exists only once code assigns it.
ScriptSlot InitialValue(IScriptType* type);

}  // namespace interp
