// Registration of the amount stacks, their sprite pickers and the breakdown, the counting label,
// the app restart and the vector shortcuts under their managed names.
#include <stdexcept>
#include <string>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "runtime/binding.h"
#include "runtime/corelib_collections.h"
#include "ui/animated_number_text.h"
#include "ui/bindings.h"
#include "ui/visual_pool.h"

namespace ui {
namespace {

using engine::Handle;
using rt::ClassBinder;
using rt::Ref;

// Publishes the stack, number text, restart and vector helper classes to managed code under fixed
// type and member names, all in one assembly. RegisterChipBindings is the entry; it runs two
// binder functions, in which each ClassBinder chain adds one class to the registry. Lambdas adapt
// members that can't be bound directly: they guard null references, turn C++ containers into
// managed collections and pass C++ exceptions through Checked. The quoted names are the contract
// with the module, so a C++ member can be renamed but its string must stay.
constexpr const char* kAssembly = "GameUI";

// Fills in the shared assembly name, so a binding gives just the type name and, for components,
// the name of the base. Without a base the declaration carries an empty reference.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// The breakdown as the module holds it: Dictionary<int, int>, in ascending index.
Ref<rt::Object> ToDictionary(const AmountCounts& counts) {
  // Find's result is used without a test, so this closed generic type has to be in the registry
  // before the first breakdown is converted. The text must stay equal to kDictionary, which the
  // method signatures declare.
  Ref<rt::Object> table =
      rt::TypeRegistry::Instance()
          .Find("System.Collections.Generic.Dictionary`2[[System.Int32],[System.Int32]]")
          ->CreateInstance();
  auto* dictionary = dynamic_cast<rt::ManagedDictionary*>(table.get());
  // Keys and values are boxed because the managed collection stores objects. Counts of 2 at index
  // 0 and 1 at index 3 become two entries, 0 to 2 and 3 to 1.
  for (const auto& [index, count] : counts) dictionary->Add(rt::Box(index), rt::Box(count));
  return table;
}

// Position carries the meaning here, unlike in ToDictionary: 2, 0, 1 becomes a list of three, with
// the zero kept in the middle.
Ref<rt::Object> ToList(const std::vector<int32_t>& counts) {
  Ref<rt::Object> list = rt::TypeRegistry::Instance()
                             .Find("System.Collections.Generic.List`1[[System.Int32]]")
                             ->CreateInstance();
  auto* managed = dynamic_cast<rt::ManagedList*>(list.get());
  for (int32_t count : counts) managed->Add(rt::Box(count));
  return list;
}

// Faults of the stack reach the module as the platform's kinds.
template <typename F>
auto Checked(F&& f) {
  try {
    // The callable's return type becomes Checked's own. The handlers return nothing, so they rely
    // on rt::Throw not coming back.
    return f();
  } catch (const std::out_of_range& fault) {
    // std::out_of_range and std::invalid_argument derive from std::logic_error, so they are caught
    // before it; with the base handler first, both would reach the module as invalid operations.
    // Exceptions outside this family, such as std::runtime_error, pass through unchanged.
    rt::Throw(rt::ExceptionKind::kKeyNotFound, fault.what());
  } catch (const std::invalid_argument& fault) {
    rt::Throw(rt::ExceptionKind::kArgument, fault.what());
  } catch (const std::logic_error& fault) {
    rt::Throw(rt::ExceptionKind::kInvalidOperation, fault.what());
  }
}

// Named result types for bindings whose lambdas return a plain rt::Object, which doesn't tell the
// concrete collection.
constexpr const char* kDictionary =
    "System.Collections.Generic.Dictionary`2[[System.Int32],[System.Int32]]";
constexpr const char* kIntList = "System.Collections.Generic.List`1[[System.Int32]]";

void BindStacks(rt::TypeRegistry& r) {
  ClassBinder<SpriteList>(r, Class("SpriteList", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("sprites", &SpriteList::sprites)
      .Property("Sprites", [](SpriteList& l) { return l.Sprites(); })
      .Method("Apply",
              [](SpriteList& l, Ref<SpritePicker> picker, int32_t index) {
                // The module may pass null while the C++ method takes a reference, so null is
                // dropped before the dereference.
                if (picker) l.Apply(*picker, index);
              })
      .Method("RandomIndex", [](SpriteList& l, Ref<SpritePicker> picker) {
        // A null picker yields 0 and no exception.
        return picker ? l.RandomIndex(*picker) : 0;
      });
  ClassBinder<SpritePicker>(r, Class("SpritePicker", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("image", &SpritePicker::image)
      .Field("spriteList", &SpritePicker::sprite_list)
      .Method("Apply", &SpritePicker::Apply)
      .Method("RandomIndex", &SpritePicker::RandomIndex)
      .Method("SetSprite", [](SpritePicker& p, Ref<engine::Sprite> s) { p.SetSprite(s); })
      .Method("Clear", &SpritePicker::Clear);
  // The limit is bound twice, as the field maxItems and the property MaxItems; the two names
  // differ by case alone.
  ClassBinder<VisualPool>(r, Class("VisualPool", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("itemPrefab", &VisualPool::item_prefab)
      .Field("step", &VisualPool::step)
      .Field("container", &VisualPool::container)
      .Field("poolName", &VisualPool::pool_name)
      .Field("startJitter", &VisualPool::start_jitter)
      .Field("endJitter", &VisualPool::end_jitter)
      .Field("maxItems", &VisualPool::max_items)
      .Field("duration", &VisualPool::duration)
      .Field("stagger", &VisualPool::stagger)
      .Field("denominations", &VisualPool::denominations)
      .Method("SetAmount",
              [](VisualPool& p, bool force, double amount) {
                Checked([&] {
                  p.SetAmount(force, amount);
                  // The 0 just gives Checked a value to return; the outer lambda drops it, so the
                  // bound method has no result.
                  return 0;
                });
              })
      .Method("Breakdown",
              [](VisualPool& p, double amount) { return ToDictionary(p.Breakdown(amount)); },
              {.parameters = {"System.Double"}, .result = kDictionary})
      .StaticMethod("Breakdown",
                    [](std::vector<float> denominations, int32_t max_items, double amount) {
                      // This overload shares its name with the instance method above, and the
                      // explicit parameter lists tell them apart. The denominations and the item
                      // limit come in as arguments, so no pool object is needed.
                      return ToDictionary(VisualPool::Breakdown(denominations, max_items, amount));
                    },
                    {.parameters = {"System.Single[]", "System.Int32", "System.Double"},
                     .result = kDictionary})
      .Method("SpawnItems",
              [](VisualPool& p, int32_t n) {
                // Spawning and the conversion from handles to references both run inside Checked,
                // so a standard logic fault in either step is translated.
                return Checked([&] {
                  std::vector<Ref<engine::Transform>> items;
                  for (auto& item : p.SpawnItems(n)) items.push_back(item.Ref());
                  return items;
                });
              })
      .Method("Pool", [](VisualPool& p) { return Checked([&] { return p.Pool().Ref(); }); })
      .Property("LastAmount", &VisualPool::LastAmount)
      .Property("MaxItems", &VisualPool::MaxItems)
      .Method("EnsureDenominations", &VisualPool::EnsureDenominations)
      .Method("CreateShowRoutine", &VisualPool::CreateShowRoutine,
              {.parameters = {"System.Double"}, .result = "System.Collections.IEnumerator"})
      .Method("ApplyItemLook", [](VisualPool& p, Ref<SpritePicker> picker, int32_t index) {
        if (picker) p.ApplyItemLook(*picker, index);
      });
  ClassBinder<VisualPoolMoves>(r, Class("VisualPoolMoves"))
      .StaticMethod("FlyItems",
                    [](Ref<VisualPool> pool, Ref<engine::Transform> from, Ref<engine::Transform> to,
                       int32_t count) {
                      Checked([&] {
                        VisualPoolMoves::FlyItems(pool, from, to, count);
                        return 0;
                      });
                    })
      .StaticMethod("FlyItemsAndDespawn",
                    [](Ref<VisualPool> pool, Ref<engine::Transform> from, Ref<engine::Transform> to,
                       int32_t count) {
                      Checked([&] {
                        VisualPoolMoves::FlyItemsAndDespawn(pool, from, to, count);
                        return 0;
                      });
                    })
      .StaticMethod("HideAll", [](Ref<VisualPool> pool) { VisualPoolMoves::HideAll(pool); });
  // The same pair of overloads as on VisualPool, but the result is a list of counts by position
  // and no item limit is passed.
  ClassBinder<AmountBreakdown>(r, Class("AmountBreakdown", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("denominations", &AmountBreakdown::denominations)
      .Method("Breakdown",
              [](AmountBreakdown& b, double amount) { return ToList(b.Breakdown(amount)); },
              {.parameters = {"System.Double"}, .result = kIntList})
      .StaticMethod("Breakdown",
                    [](std::vector<float> denominations, double amount) {
                      return ToList(AmountBreakdown::Breakdown(denominations, amount));
                    },
                    {.parameters = {"System.Single[]", "System.Double"}, .result = kIntList});
}

void BindNumberText(rt::TypeRegistry& r) {
  // These members are bound directly, without fault translation; one that should report standard
  // exceptions as platform kinds needs a Checked lambda.
  ClassBinder<AnimatedNumberText>(r, Class("AnimatedNumberText", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("source", &AnimatedNumberText::source)
      .Field("text", &AnimatedNumberText::text)
      .Field("alwaysVisible", &AnimatedNumberText::always_visible)
      .Field("alternateFormat", &AnimatedNumberText::alternate_format)
      .Method("BindComponents", &AnimatedNumberText::BindComponents)
      .Method("AnimateTo", &AnimatedNumberText::AnimateTo)
      .Method("SetVisible", &AnimatedNumberText::SetVisible)
      .Method("ShownValue", &AnimatedNumberText::ShownValue)
      .Method("ShowValue", &AnimatedNumberText::ShowValue)
      .Method("RefreshVisibility", &AnimatedNumberText::RefreshVisibility);
  // ReloadRoutine is called anew for each managed call and handed over as an enumerator. The
  // lambda's return type is rt::Object, so the signature names IEnumerator itself.
  ClassBinder<AppRestart>(r, Class("AppRestart"))
      .StaticMethod("DestroyKeptObjects", &AppRestart::DestroyKeptObjects)
      .StaticMethod("ReloadRoutine",
                    []() -> Ref<rt::Object> { return AppRestart::ReloadRoutine().ToEnumerator(); },
                    {.parameters = {}, .result = "System.Collections.IEnumerator"});
  ClassBinder<EngineShortcuts>(r, Class("EngineShortcuts"))
      .StaticMethod(
          "WithinBounds",
          [](std::vector<float> values, std::vector<float> minimums, std::vector<float> maximums) {
            // Capturing the three arrays by reference holds because Checked runs the callable
            // before this lambda returns.
            return Checked(
                [&] { return EngineShortcuts::WithinBounds(values, minimums, maximums); });
          })
      .StaticProperty("PositiveInfinity2", &EngineShortcuts::PositiveInfinity2)
      .StaticProperty("NegativeInfinity2", &EngineShortcuts::NegativeInfinity2)
      .StaticProperty("PositiveInfinity3", &EngineShortcuts::PositiveInfinity3)
      .StaticProperty("NegativeInfinity3", &EngineShortcuts::NegativeInfinity3)
      .StaticProperty("PositiveInfinity4", &EngineShortcuts::PositiveInfinity4)
      .StaticProperty("NegativeInfinity4", &EngineShortcuts::NegativeInfinity4);
}

}  // namespace

void RegisterChipBindings(rt::TypeRegistry& registry) {
  BindStacks(registry);
  BindNumberText(registry);
}

}  // namespace ui
