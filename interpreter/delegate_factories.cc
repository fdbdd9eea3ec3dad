// Delegate factories and the registry.
#include "interpreter/delegate_factories.h"

#include <array>
#include <vector>

#include "interpreter/boxing.h"
#include "interpreter/faults.h"
#include "interpreter/native_type_wrapper.h"
#include "interpreter/script_object.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/script_types.h"
#include "runtime/exception.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// Builds native delegates that run interpreted methods. A request finds the factory registered for
// the delegate type, or picks and registers one by whether the signature returns a value, and the
// factory wraps the method in a closure. When the delegate fires, the closure turns native
// arguments into slots, invokes the method and converts the result back. Delegates made by
// interpreted code are requested through the object that owns the method, or through its type's
// static instance. The factories accept at most this many parameters, and the closure uses the
// same number to size its inline argument storage.
constexpr size_t kMaxParameters = 4;

// Shared by the whole process. The mutex guards the map, and the map shares ownership of the
// factories in it.
struct Registry {
  std::mutex mutex;
  std::unordered_map<rt::Type*, std::shared_ptr<IScriptDelegateFactory>> factories;
};

Registry& Factories() {
  static Registry registry;
  return registry;
}

// Does not return, so callers can use it as a plain guard before building anything.
[[noreturn]] void TooManyParameters(const rt::Type* type) {
  rt::Throw(rt::ExceptionKind::kNotSupported,
            "Delegates with more than four parameters cannot call interpreted methods: " +
                type->FullName());
}

// Turns both a null type and a type without an Invoke method into a fault, so callers can use the
// result unchecked.
rt::MethodInfo* InvokeOf(rt::Type* type) {
  rt::MethodInfo* invoke = type ? type->DelegateInvokeMethod() : nullptr;
  if (!invoke) ThrowNullReference("The type has no Invoke method.");
  return invoke;
}

// The closure a native delegate calls: boxed arguments become slots by the declared parameter
// types, the interpreted method runs on the context (the firing thread's when none is given),
// and a result is boxed and checked against the delegate's result type.
rt::Ref<rt::Delegate> MakeClosure(rt::Type* type, ScriptThreadContext* context,
                                  rt::Ref<rt::Object> target, IScriptMethod* method,
                                  bool with_result) {
  rt::MethodInfo* invoke = InvokeOf(type);
  rt::Type* result = invoke->ReturnType();
  // Void is folded into null, so a single null test means "no result" from here on, including
  // inside the closure.
  if (result == rt::Core().Void) result = nullptr;
  // Rejects a mismatch when the delegate is made, not when it fires: a FuncAdapter given a void
  // signature, or a ScriptDelegateFactory given one that returns a value, ends here.
  if (with_result != (result != nullptr)) {
    rt::Throw(rt::ExceptionKind::kArgument,
              "The delegate factory does not fit the signature of " + type->FullName());
  }
  std::vector<rt::Type*> parameters;
  for (const rt::ParameterInfo& p : invoke->Parameters()) parameters.push_back(p.type.Get());
  // A static method has no receiver, so a target passed along with it is dropped and not kept
  // alive by the delegate.
  if (method->IsStatic()) target = nullptr;
  // The closure needs its own reference, because target is moved into the delegate at the end.
  rt::Ref<rt::Object> self = target;
  auto callable = [method, context, self, parameters,
                   result](std::span<rt::Ref<rt::Object>> args) -> rt::Ref<rt::Object> {
    if (args.size() != parameters.size()) {
      rt::Throw(rt::ExceptionKind::kArgument, "Parameter count mismatch.");
    }
    // With no fixed context the lookup happens at each firing, so a delegate made on one thread
    // can run on another that has a context of its own.
    ScriptThreadContext* c = context ? context : ScriptThreadContext::Current();
    if (!c) ThrowInvalidOperation("No interpreter context on the thread that fired the delegate.");
    std::array<ScriptSlot, kMaxParameters> inline_slots;
    std::vector<ScriptSlot> more_slots;
    ScriptSlot* slots = inline_slots.data();
    // Up to four arguments use the array and need no heap allocation. Five, possible for delegates
    // made by Construct, resize the vector to 5 and point slots at it. Both containers outlive the
    // call that reads the span.
    if (args.size() > kMaxParameters) {
      more_slots.resize(args.size());
      slots = more_slots.data();
    }
    for (size_t i = 0; i < args.size(); ++i) slots[i] = ObjectToSlot(args[i], parameters[i]);
    ScriptSlot r =
        method->InvokeLogged(c, ScriptSlot(self), std::span<ScriptSlot>(slots, args.size()), false);
    if (!result) return nullptr;
    // A cell does not carry the declared type by itself, so it is boxed as the delegate's result
    // type; a reference is passed on as it is.
    rt::Ref<rt::Object> value = r.IsCell() ? BoxCellAs(r.Cell(), result) : r.Ref();
    // Null passes unchecked, and a result type of Object accepts any value. The last clause admits
    // an interpreted object where the delegate declares the platform type of interpreted objects,
    // even if the instance test says no.
    if (value && result != rt::Core().Object && !result->IsInstanceOfType(value.get()) &&
        !(value->GetType() == ScriptObject::PlatformType() &&
          result == ScriptObject::PlatformType())) {
      rt::ThrowInvalidCast(value->GetType(), result);
    }
    return value;
  };
  return rt::Delegate::FromCallable(type, std::move(callable), std::move(target), method,
                                    method->Name());
}

}  // namespace

rt::Ref<rt::Delegate> ScriptDelegateFactory::CreateDelegate(rt::Type* delegate_type,
                                                            ScriptThreadContext* context,
                                                            rt::Ref<rt::Object> target,
                                                            IScriptMethod* method) {
  // The limit is checked before MakeClosure, which would itself accept any number of parameters.
  if (InvokeOf(delegate_type)->Parameters().size() > kMaxParameters) {
    TooManyParameters(delegate_type);
  }
  return MakeClosure(delegate_type, context, std::move(target), method, false);
}

rt::Ref<rt::Delegate> FuncAdapter::CreateDelegate(rt::Type* delegate_type,
                                                  ScriptThreadContext* context,
                                                  rt::Ref<rt::Object> target,
                                                  IScriptMethod* method) {
  if (InvokeOf(delegate_type)->Parameters().size() > kMaxParameters) {
    TooManyParameters(delegate_type);
  }
  return MakeClosure(delegate_type, context, std::move(target), method, true);
}

// Registering a type again replaces its earlier factory. Null arguments are refused, so a lookup
// that finds an entry yields a usable factory.
void ScriptDelegateFactories::Register(rt::Type* delegate_type,
                                       std::shared_ptr<IScriptDelegateFactory> factory) {
  if (!delegate_type || !factory) ThrowNullReference();
  Registry& r = Factories();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.factories[delegate_type] = std::move(factory);
}

IScriptDelegateFactory* ScriptDelegateFactories::Find(rt::Type* delegate_type) {
  Registry& r = Factories();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.factories.find(delegate_type);
  return it == r.factories.end() ? nullptr : it->second.get();
}

rt::Ref<rt::Delegate> ScriptDelegateFactories::CreateDelegate(rt::Type* delegate_type,
                                                              rt::Ref<rt::Object> target,
                                                              IScriptMethod* method) {
  IScriptDelegateFactory* factory = Find(delegate_type);
  if (!factory) {
    rt::MethodInfo* invoke = InvokeOf(delegate_type);
    // Checked before a factory is made, so a signature that is too long leaves nothing in the
    // registry.
    if (invoke->Parameters().size() > kMaxParameters) TooManyParameters(delegate_type);
    rt::Type* result = invoke->ReturnType();
    std::shared_ptr<IScriptDelegateFactory> made;
    if (!result || result == rt::Core().Void) {
      made = std::make_shared<ScriptDelegateFactory>();
    } else {
      made = std::make_shared<FuncAdapter>();
    }
    // The pointer is taken first because the move on the next line empties made, after which the
    // registry holds the factory.
    factory = made.get();
    Register(delegate_type, std::move(made));
  }
  // The null context makes the closure use the context of the thread that fires the delegate.
  return factory->CreateDelegate(delegate_type, nullptr, std::move(target), method);
}

rt::Ref<rt::Delegate> ScriptDelegateFactories::Construct(rt::Type* delegate_type,
                                                         rt::Ref<rt::Object> target,
                                                         IScriptMethod* method) {
  if (!method) ThrowNullReference("The delegate has no method.");
  // A method declared by a native type needs no interpreter closure, so its wrapper makes the
  // delegate.
  if (NativeTypeWrapper* native = method->DeclaringType()->AsNative()) {
    return native->CreateDelegate(delegate_type, std::move(target), method);
  }
  ScriptObject* owner = nullptr;
  if (method->IsStatic()) {
    // Static methods have no target to own the delegate, so the declaring type's static instance
    // stands in as owner.
    owner = method->DeclaringType()->AsInterpreted()->StaticInstance();
  } else {
    owner = dynamic_cast<ScriptObject*>(target.get());
  }
  // For an instance method this catches both a null target and one that is not an interpreted
  // object.
  if (!owner) ThrowNullReference("A delegate over an instance method needs an interpreted target.");
  rt::Ref<rt::Object> bound = method->IsStatic() ? nullptr : target;
  rt::MethodInfo* invoke = InvokeOf(delegate_type);
  if (invoke->Parameters().size() > kMaxParameters) {
    // More parameters than a factory serves: interpreted code making the delegate over its own
    // method calls it directly, so the closure takes any count.
    const bool with_result = invoke->ReturnType() && invoke->ReturnType() != rt::Core().Void;
    // The lambda captures locals by reference, so it is valid only during this call and must not
    // be stored by the callee.
    return owner->GetDelegate(delegate_type, method, [&] {
      return MakeClosure(delegate_type, nullptr, bound, method, with_result);
    });
  }
  // Within the limit, creation goes through the registry, so a factory registered for this
  // delegate type is used here as well.
  return owner->GetDelegate(delegate_type, method,
                            [&] { return CreateDelegate(delegate_type, bound, method); });
}

}  // namespace interp
