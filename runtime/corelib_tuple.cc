// System.Tuple: Tuple`1 to Tuple`4 with their items, Tuple.Create, value equality and the
// platform's text "(a, b)".
#include <string>
#include <utility>
#include <vector>

#include "runtime/binding.h"
#include "runtime/core_library.h"
#include "runtime/exception.h"

namespace rt {

namespace {

// Upper bound of both loops in RegisterTuple. The item parameters and getters are built from the
// type arguments, so no other place depends on the count.
constexpr size_t kMaxItems = 4;

// One class serves each arity: the item count is items_.size() and type_ is the construction it
// was made for. No method changes items_ after the constructor.
class Tuple final : public Object {
 public:
  Tuple(Type* type, std::vector<Ref<Object>> items) : type_(type), items_(std::move(items)) {}

  // Does no range check; the getter that calls it captured an index below the construction's
  // argument count.
  const Ref<Object>& Item(size_t index) const { return items_[index]; }

  Type* GetType() const override { return type_; }
  Ref<String> ToString() const override {
    std::u16string text = u"(";
    for (size_t i = 0; i < items_.size(); ++i) {
      if (i) text += u", ";
      // An empty item adds no text but keeps its separator, so items 1, none, 2 give "(1, , 2)".
      if (items_[i]) text += ToStringOrEmpty(items_[i].get())->View();
    }
    return String::FromUtf16(text + u")");
  }
  bool Equals(const Object* other) const override {
    auto* tuple = dynamic_cast<const Tuple*>(other);
    // Equal types mean equal arity, which lets the loop below index both item lists with one
    // bound.
    if (!tuple || tuple->type_ != type_) return false;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!rt::Equals(items_[i].get(), tuple->items_[i].get())) return false;
    }
    return true;
  }
  int32_t GetHashCode() const override {
    uint32_t hash = 0;
    for (const Ref<Object>& item : items_) {
      // Multiplies by 33 and mixes in the item, in unsigned arithmetic so that overflow wraps.
      // Items hashing to 1 and 2 give 1, then 33 ^ 2 = 35; in the other order they give 67. An
      // empty item counts as 0.
      hash = ((hash << 5) + hash) ^ static_cast<uint32_t>(item ? item->GetHashCode() : 0);
    }
    return static_cast<int32_t>(hash);
  }
  void VisitReferences(const std::function<void(Object*)>& visit) const override {
    for (const Ref<Object>& item : items_) {
      if (item) visit(item.get());
    }
  }

 private:
  Type* type_;
  std::vector<Ref<Object>> items_;
};

// The construction's constructor over its item types, and the members reading them.
void BindConstruction(Type& t) {
  Type* self = &t;
  const std::vector<Type*>& items = t.GenericArguments();
  MethodInfo::Decl constructor;
  constructor.name = ".ctor";
  constructor.is_constructor = true;
  for (size_t i = 0; i < items.size(); ++i) {
    constructor.parameters.push_back({.name = "item" + std::to_string(i + 1), .type = items[i]});
  }
  constructor.invoker = [self](Object*, std::span<Ref<Object>> args) -> Ref<Object> {
    std::vector<Ref<Object>> values;
    // CopyValue is applied on the way in here and on the way out in the getters. The invoker of
    // Create builds its values the same way, so keep the two in step.
    for (const Ref<Object>& a : args) values.push_back(CopyValue(a));
    return MakeRef<Tuple>(self, std::move(values));
  };
  t.AddConstructor(MakeRef<MethodInfo>(std::move(constructor)));
  for (size_t i = 0; i < items.size(); ++i) {
    MethodInfo::Decl getter;
    getter.name = "get_Item" + std::to_string(i + 1);
    getter.return_type = items[i];
    // Captures i by value because the getter runs long after this loop has ended.
    getter.invoker = [i](Object* target, std::span<Ref<Object>>) -> Ref<Object> {
      auto* tuple = dynamic_cast<Tuple*>(target);
      // The cast yields null for a missing target and for an object that is not a Tuple, so both
      // raise the null reference fault.
      if (!tuple) ThrowNullReference();
      return CopyValue(tuple->Item(i));
    };
    MethodInfo* get = t.AddMethod(MakeRef<MethodInfo>(std::move(getter)));
    t.AddProperty(MakeRef<PropertyInfo>("Item" + std::to_string(i + 1), items[i], get, nullptr));
  }
}

}  // namespace

void RegisterTuple(TypeRegistry& registry) {
  std::vector<Type*> definitions;
  for (size_t n = 1; n <= kMaxItems; ++n) {
    std::vector<std::string> names;
    for (size_t i = 1; i <= n; ++i) names.push_back("T" + std::to_string(i));
    definitions.push_back(registry.DefineGeneric({.full_name = "System.Tuple`" + std::to_string(n)},
                                                 names, BindConstruction));
  }
  ClassBinder<Object> create(registry.Define({.full_name = "System.Tuple", .is_abstract = true}));
  for (size_t n = 1; n <= kMaxItems; ++n) {
    // definitions is filled from arity 1, so arity n sits at n - 1.
    Type* definition = definitions[n - 1];
    create.GenericMethod("Create", n, true, [definition](std::span<Type* const> arguments) {
      // Runs per set of type arguments: two arguments pick the definition of arity 2, and the
      // resulting construction is both the return type and the type of the tuples made.
      Type* tuple = definition->MakeGenericType(arguments);
      MethodInfo::Decl decl;
      decl.name = "Create";
      decl.is_static = true;
      decl.return_type = tuple;
      for (size_t i = 0; i < arguments.size(); ++i) {
        decl.parameters.push_back({.name = "item" + std::to_string(i + 1), .type = arguments[i]});
      }
      decl.invoker = [tuple](Object*, std::span<Ref<Object>> args) -> Ref<Object> {
        std::vector<Ref<Object>> values;
        for (const Ref<Object>& a : args) values.push_back(CopyValue(a));
        return MakeRef<Tuple>(tuple, std::move(values));
      };
      return MakeRef<MethodInfo>(std::move(decl));
    });
  }
}

}  // namespace rt
