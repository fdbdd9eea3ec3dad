// The data object's entries keep their insertion order: it is the order they are written in.
#include "legacynet/data_object.h"

#include "netwire/faults.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/string.h"

namespace legacy {

namespace {

// Keys of different types share one name space once they are texts: a key object whose text form
// is "7" collides with the text key "7".
std::string KeyText(const rt::Ref<rt::Object>& key) {
  if (!key) throw wire::ArgumentFault("A data object key cannot be null.");
  return rt::ToStringOrEmpty(key.get())->ToUtf8();
}

// The elements of a list the module can hand over: List`1 or a one-dimensional array.
std::optional<std::vector<rt::Ref<rt::Object>>> ListElements(const rt::Ref<rt::Object>& value) {
  // Also an object of a module class derived from List`1.
  if (const auto* list = rt::NativeCast<const rt::ManagedList>(value.get())) return list->Items();
  // Elements are fetched one by one through GetValue, so both kinds of list reach the caller as
  // the same vector of references.
  if (const auto* array = dynamic_cast<const rt::Array*>(value.get())) {
    std::vector<rt::Ref<rt::Object>> items;
    items.reserve(array->Length());
    for (int32_t i = 0; i < array->Length(); ++i) items.push_back(array->GetValue(i));
    return items;
  }
  // No value means "not a list", which differs from an empty list: that gives an empty vector and
  // ends up as a nested object without entries.
  return std::nullopt;
}

// Being noreturn, this lets GetNumber end in the call with no return statement after it.
[[noreturn]] void WrongKind(std::string_view key, std::string_view wanted) {
  throw wire::InvalidCastFault("The value under '{}' is not {}.", key, wanted);
}

}  // namespace

void LegacyServerDataObject::Put(const rt::Ref<rt::Object>& key, rt::Ref<rt::Object> value) {
  Put(KeyText(key), std::move(value));
}

// Every new entry passes through here, which keeps the invariant that index_ maps each key to its
// position in entries_. The duplicate test runs before either container changes, so a refused key
// leaves the object as it was.
void LegacyServerDataObject::Put(std::string key, rt::Ref<rt::Object> value) {
  if (index_.contains(key)) {
    throw wire::ArgumentFault("An entry with the key '{}' is already in the object.", key);
  }
  // The size before the append is the new entry's position, so this must come before the next
  // line, which also moves the key away.
  index_.emplace(key, entries_.size());
  entries_.emplace_back(std::move(key), std::move(value));
}

void LegacyServerDataObject::PutNumber(std::string key, double value) {
  Put(std::move(key), rt::Box(value));
}

void LegacyServerDataObject::PutBool(std::string key, bool value) {
  Put(std::move(key), rt::Box(value));
}

void LegacyServerDataObject::PutString(std::string key, std::string_view value) {
  Put(std::move(key), rt::String::FromUtf8(value));
}

void LegacyServerDataObject::PutList(std::string key, const rt::Ref<rt::Object>& list) {
  PutListAt(std::move(key), list, 0);
}

void LegacyServerDataObject::PutTable(std::string key, const rt::Ref<rt::Object>& table) {
  PutTableAt(std::move(key), table, 0);
}

// Builds the nested object aside and attaches it last, so a fault in any element leaves this
// object unchanged. A list holding "a" and "b" becomes an object with "0" = "a" and "1" = "b",
// readable through GetObjectAt.
void LegacyServerDataObject::PutListAt(std::string key, const rt::Ref<rt::Object>& list,
                                       int depth) {
  std::optional<std::vector<rt::Ref<rt::Object>>> items = ListElements(list);
  if (!items) WrongKind(key, "a list");
  // PutList starts at depth 0 and each level adds 1, so depths 0 to 31 pass and the 33rd level
  // faults. Lists and tables share the count, so a cycle running through both also ends here.
  if (depth >= kMaxDepth) throw wire::ArgumentFault("The list nests too deep to be sent.");
  auto nested = rt::MakeRef<LegacyServerDataObject>();
  for (size_t i = 0; i < items->size(); ++i) {
    nested->PutNested(std::to_string(i), (*items)[i], depth + 1);
  }
  Put(std::move(key), std::move(nested));
}

void LegacyServerDataObject::PutTableAt(std::string key, const rt::Ref<rt::Object>& table,
                                        int depth) {
  const auto* dictionary = rt::NativeCast<const rt::ManagedDictionary>(table.get());
  if (!dictionary) WrongKind(key, "a table");
  if (depth >= kMaxDepth) throw wire::ArgumentFault("The table nests too deep to be sent.");
  auto nested = rt::MakeRef<LegacyServerDataObject>();
  const rt::ValueHashTable& entries = dictionary->Table();
  // The hash table is walked by slot, and free slots are skipped; the nested object's order is
  // therefore slot order.
  for (int slot = 0; slot < entries.SlotCount(); ++slot) {
    if (!entries.Occupied(slot)) continue;
    // Two dictionary keys with the same text form make the second Put fault, and the whole table
    // is then refused.
    nested->PutNested(KeyText(entries.KeyAt(slot)), entries.ValueAt(slot), depth + 1);
  }
  Put(std::move(key), std::move(nested));
}

// Lists and dictionaries are converted recursively; any other value is stored as it is, by
// reference and with no check that its type can be sent.
void LegacyServerDataObject::PutNested(std::string key, const rt::Ref<rt::Object>& value,
                                       int depth) {
  // The list test comes before the table test.
  if (ListElements(value)) {
    PutListAt(std::move(key), value, depth);
  } else if (rt::NativeCast<const rt::ManagedDictionary>(value.get())) {
    PutTableAt(std::move(key), value, depth);
  } else {
    Put(std::move(key), value);
  }
}

// Replacing changes the value in place, so the entry keeps its position in the written order; a
// new key goes to the end.
void LegacyServerDataObject::Set(std::string key, rt::Ref<rt::Object> value) {
  auto it = index_.find(key);
  if (it != index_.end()) {
    entries_[it->second].second = std::move(value);
    return;
  }
  Put(std::move(key), std::move(value));
}

// A null result means either an absent key or a stored null; Contains tells them apart.
rt::Ref<rt::Object> LegacyServerDataObject::Get(std::string_view key) const {
  auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : entries_[it->second].second;
}

std::optional<std::string> LegacyServerDataObject::GetString(std::string_view key) const {
  rt::Ref<rt::Object> value = Get(key);
  // A stored null therefore reads as an absent text, not as a wrong kind.
  if (!value) return std::nullopt;
  const auto* text = dynamic_cast<const rt::String*>(value.get());
  if (!text) WrongKind(key, "a text");
  return text->ToUtf8();
}

// Each cast matches one exact boxed type, so the four are tried in turn. Boxed types outside
// these, such as a boolean, end in the cast fault. A stored null is reported like a missing key.
double LegacyServerDataObject::GetNumber(std::string_view key) const {
  rt::Ref<rt::Object> value = Get(key);
  if (!value) throw wire::KeyNotFoundFault("No number under '{}'.", key);
  const rt::Object* o = value.get();
  if (const auto* d = dynamic_cast<const rt::Boxed<double>*>(o)) return d->Value();
  if (const auto* f = dynamic_cast<const rt::Boxed<float>*>(o)) return f->Value();
  if (const auto* i = dynamic_cast<const rt::Boxed<int32_t>*>(o)) return i->Value();
  if (const auto* l = dynamic_cast<const rt::Boxed<int64_t>*>(o)) {
    // A double holds integers exactly up to 2^53; larger values may be rounded here.
    return static_cast<double>(l->Value());
  }
  WrongKind(key, "a number");
}

// There is no conversion from numbers: a boxed 1 is a cast fault, not true.
bool LegacyServerDataObject::GetBool(std::string_view key) const {
  rt::Ref<rt::Object> value = Get(key);
  if (!value) throw wire::KeyNotFoundFault("No boolean under '{}'.", key);
  const auto* b = dynamic_cast<const rt::Boxed<bool>*>(value.get());
  if (!b) WrongKind(key, "a boolean");
  return b->Value();
}

rt::Ref<LegacyServerDataObject> LegacyServerDataObject::GetObject(std::string_view key) const {
  rt::Ref<rt::Object> value = Get(key);
  if (!value) return nullptr;
  auto nested = rt::DynamicRefCast<LegacyServerDataObject>(value);
  if (!nested) WrongKind(key, "a data object");
  return nested;
}

rt::Ref<LegacyServerDataObject> LegacyServerDataObject::GetObjectAt(int32_t index) const {
  // The index is a key, not a position: index 2 looks up "2" even if that entry was put first, and
  // a negative index simply looks up a text such as "-1".
  return GetObject(std::to_string(index));
}

std::vector<std::string> LegacyServerDataObject::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const Entry& entry : entries_) keys.push_back(entry.first);
  return keys;
}

bool LegacyServerDataObject::Remove(std::string_view key) {
  auto it = index_.find(std::string(key));
  if (it == index_.end()) return false;
  const size_t position = it->second;
  index_.erase(it);
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(position));
  // Erasing shifts the later entries down by one, so their recorded positions must follow. With a,
  // b, c at 0, 1, 2, removing b changes c from 2 to 1; without this, c would point past the end.
  // The cost grows with the number of entries.
  for (auto& [name, slot] : index_) {
    if (slot > position) --slot;
  }
  return true;
}

// Reports the managed objects held by the entries. Null values are skipped, and keys are plain C++
// strings with nothing to report.
void LegacyServerDataObject::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  for (const Entry& entry : entries_) {
    if (entry.second) visit(entry.second.get());
  }
}

}  // namespace legacy
