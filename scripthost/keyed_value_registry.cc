// The keyed value registry's lookups.
#include "scripthost/keyed_value_registry.h"

#include "runtime/exception.h"

namespace host {

// Keeps values in groups of items, with both lists searched front to back. Get and Set share one
// path: GroupFor finds or appends the group, FindItem looks for the key in it, and a miss appends
// a new item. The group list itself is made by the first such call.
KeyedValueItem* KeyedValueGroup::FindItem(const std::string& item_key) const {
  for (const rt::Ref<KeyedValueItem>& item : items) {
    if (item->key == item_key) return item.get();
  }
  return nullptr;
}

void KeyedValueGroup::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  for (const rt::Ref<KeyedValueItem>& item : items) visit(item.get());
}

rt::Ref<KeyedValueGroup> KeyedValueRegistry::FindGroup(const std::string& group_key) const {
  if (!groups_) rt::Throw(rt::ExceptionKind::kNullReference, "The registry has no group list");
  for (const rt::Ref<KeyedValueGroup>& group : *groups_) {
    if (group->key == group_key) return group;
  }
  return nullptr;
}

// The list has to exist before FindGroup runs, which throws without it. The returned reference
// survives growth of the vector, since the elements are references to groups kept elsewhere.
KeyedValueGroup& KeyedValueRegistry::GroupFor(const std::string& group_key) {
  if (!groups_) groups_ = std::make_unique<std::vector<rt::Ref<KeyedValueGroup>>>();
  if (rt::Ref<KeyedValueGroup> found = FindGroup(group_key)) return *found;
  groups_->push_back(rt::MakeRef<KeyedValueGroup>(group_key));
  return *groups_->back();
}

// A miss stores a new plain object, so a second Get with the same keys returns that same object.
rt::Ref<rt::Object> KeyedValueRegistry::Get(const std::string& group_key,
                                            const std::string& item_key) {
  KeyedValueGroup& group = GroupFor(group_key);
  if (KeyedValueItem* item = group.FindItem(item_key)) return item->value;
  group.items.push_back(rt::MakeRef<KeyedValueItem>(item_key, rt::MakeRef<rt::Object>()));
  return group.items.back()->value;
}

void KeyedValueRegistry::Set(const std::string& group_key, const std::string& item_key,
                             rt::Ref<rt::Object> value) {
  KeyedValueGroup& group = GroupFor(group_key);
  if (KeyedValueItem* item = group.FindItem(item_key)) {
    item->value = std::move(value);
    return;
  }
  group.items.push_back(rt::MakeRef<KeyedValueItem>(item_key, std::move(value)));
}

// Reports the groups alone; a group reports its items, and an item its value.
void KeyedValueRegistry::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  if (!groups_) return;
  for (const rt::Ref<KeyedValueGroup>& group : *groups_) visit(group.get());
}

}  // namespace host
