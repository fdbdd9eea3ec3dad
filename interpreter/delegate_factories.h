// Native delegates over interpreted methods: the registry that maps a native delegate type to
// the factory that builds its delegates, the factories (one type-erased closure driven by the
// delegate type's Invoke signature, zero to four parameters, with or without a result), and the
// delegate construction that newobj of a delegate type reaches from interpreted code.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "runtime/delegate.h"
#include "runtime/object.h"

namespace rt {
class Type;
}

namespace interp {

class IScriptMethod;
class ScriptThreadContext;

class IScriptDelegateFactory {
 public:
  virtual ~IScriptDelegateFactory() = default;
  // A delegate of `delegate_type` that runs `method` on `target` (none for static methods) on
  // `context`, or on the firing thread's current context when none is given.
  virtual rt::Ref<rt::Delegate> CreateDelegate(rt::Type* delegate_type,
                                               ScriptThreadContext* context,
                                               rt::Ref<rt::Object> target,
                                               IScriptMethod* method) = 0;
};

// Delegates without a result: arguments are boxed by their declared types, the result dropped.
// Serves every delegate type of zero to four parameters; a type whose signature has another
// arity, or a result, raises InvalidOperation.
class ScriptDelegateFactory final : public IScriptDelegateFactory {
 public:
  rt::Ref<rt::Delegate> CreateDelegate(rt::Type* delegate_type, ScriptThreadContext* context,
                                       rt::Ref<rt::Object> target, IScriptMethod* method) override;
};

// Delegates with a result: the interpreted result is boxed and must be an instance of the
// delegate's result type (InvalidCast otherwise).
class FuncAdapter final : public IScriptDelegateFactory {
 public:
  rt::Ref<rt::Delegate> CreateDelegate(rt::Type* delegate_type, ScriptThreadContext* context,
                                       rt::Ref<rt::Object> target, IScriptMethod* method) override;
};

class ScriptDelegateFactories {
 public:
  static void Register(rt::Type* delegate_type, std::shared_ptr<IScriptDelegateFactory> factory);
  // The registered factory's delegate; a type without one gets a factory chosen by its Invoke
  // signature, which is registered for the next request.
  static rt::Ref<rt::Delegate> CreateDelegate(rt::Type* delegate_type, rt::Ref<rt::Object> target,
                                              IScriptMethod* method);
  // newobj of a native delegate type over (target, method pointer) from interpreted code.
  static rt::Ref<rt::Delegate> Construct(rt::Type* delegate_type, rt::Ref<rt::Object> target,
                                         IScriptMethod* method);
  static IScriptDelegateFactory* Find(rt::Type* delegate_type);
};

}  // namespace interp
