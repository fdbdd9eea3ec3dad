// Building the keyed tables and the named-object table's typed look-ups.
#include "ui/keyed_registry.h"

#include "engine/log.h"
#include "engine/transform.h"

namespace ui {

// Turns the entry list into a hash table plus a list of keys and answers look-ups from them. Keys,
// Values, Set and the table's own Get throw until the table exists, while NamedObjectTable's
// look-ups go through Objects, which builds on demand. The key list holds the insertion order that
// the hash table lacks, so both must change together.
template <typename Entry>
void KeyedTable<Entry>::Require() const {
  if (!table_) rt::Throw(rt::ExceptionKind::kInvalidOperation, "the table is not built yet");
}

template <typename Entry>
void KeyedTable<Entry>::Build() {
  // Entries added to the list after the first build are not picked up; from then on Set is the way
  // in.
  if (built_) return;
  table_ = std::make_unique<std::unordered_map<std::string, rt::Ref<Entry>>>();
  const std::string owner = Name();
  for (auto& entry : entries) {
    if (!entry) continue;
    if (entry->key.empty()) {
      engine::Debug::LogWarning(owner + kWarnNoKey);
      continue;
    }
    if (!HasContent(*entry)) {
      engine::Debug::LogWarning(owner + kWarnNoObjectsOpen + entry->key + kWarnNoObjectsClose);
      continue;
    }
    if (table_->contains(entry->key)) {
      engine::Debug::LogWarning(owner + kWarnDuplicateOpen + entry->key + kWarnDuplicateClose);
      continue;
    }
    table_->emplace(entry->key, entry);
    keys_.push_back(entry->key);
  }
  built_ = true;
}

template <typename Entry>
std::vector<std::string> KeyedTable<Entry>::Keys() const {
  Require();
  return keys_;
}

template <typename Entry>
std::vector<rt::Ref<Entry>> KeyedTable<Entry>::Values() const {
  Require();
  std::vector<rt::Ref<Entry>> values;
  for (auto& key : keys_) values.push_back(table_->at(key));
  return values;
}

template <typename Entry>
rt::Ref<Entry> KeyedTable<Entry>::Get(const std::string& key) const {
  Require();
  auto it = table_->find(key);
  if (it == table_->end()) {
    rt::Throw(rt::ExceptionKind::kKeyNotFound,
              "The given key was not present in the dictionary. Key: " + key);
  }
  return it->second;
}

// Replacing an entry keeps its key's place in the order; only a new key is appended. Build's
// checks are not applied, so a null entry or one without objects can get in here.
template <typename Entry>
void KeyedTable<Entry>::Set(const std::string& key, rt::Ref<Entry> entry) {
  Require();
  auto [it, added] = table_->insert_or_assign(key, std::move(entry));
  if (added) keys_.push_back(key);
}

// The member bodies are in this source file, so each entry type needs its instantiation here to
// link elsewhere.
template class KeyedTable<KeyedRegistryEntry>;
template class KeyedTable<NamedObjectTableEntry>;

// The pointer leads into the entry's own vector, so replacing the entry through Set or changing
// its objects can invalidate it.
const std::vector<rt::Ref<engine::Object>>* NamedObjectTable::Objects(const std::string& key) {
  const auto& table = Table();
  auto it = table.find(key);
  if (it == table.end() || !it->second) return nullptr;
  return &it->second->objects;
}

rt::Ref<engine::Object> NamedObjectTable::First(const std::string& key) {
  const auto* objects = Objects(key);
  return objects && !objects->empty() ? objects->front() : nullptr;
}

// Tests the first object alone, so a match further down the list is not found. An unknown key, an
// empty list, a dead object and a wrong type all log the same error.
rt::Ref<rt::Object> NamedObjectTable::Get(const LookupType& type, const std::string& key) {
  auto first = First(key);
  if (IsLive(first.get()) && type.Matches(first.get())) return first;
  engine::Debug::LogError(kWrongObjectError);
  return nullptr;
}

namespace {

// The game object behind an object that is one or a component of one; none otherwise.
engine::GameObject* GameObjectOf(engine::Object* o) {
  if (auto* go = dynamic_cast<engine::GameObject*>(o)) return go;
  if (auto* c = dynamic_cast<engine::Component*>(o)) return c->Owner();
  return nullptr;
}

rt::Ref<rt::Object> ComponentOn(engine::GameObject* go, const LookupType& type) {
  if (!go) return nullptr;
  for (auto& c : go->Components()) {
    if (IsLive(c.get()) && type.Matches(c.get())) return c;
  }
  return nullptr;
}

}  // namespace

rt::Ref<rt::Object> NamedObjectTable::GetComponent(const LookupType& type, const std::string& key) {
  auto first = First(key);
  if (!IsLive(first.get())) return nullptr;
  return ComponentOn(GameObjectOf(first.get()), type);
}

std::vector<rt::Ref<rt::Object>> NamedObjectTable::GetAll(const LookupType& type,
                                                          const std::string& key) {
  std::vector<rt::Ref<rt::Object>> found;
  const auto* objects = Objects(key);
  if (!objects) return found;
  for (auto& o : std::vector(*objects)) {
    if (!IsLive(o.get())) continue;
    if (type.Matches(o.get())) {
      found.push_back(o);
    } else {
      // Dead objects are skipped silently, but each live one of the wrong type logs: a live Text,
      // a dead object and a live Image, asked for Text, give one result and one error.
      engine::Debug::LogError(kWrongObjectError);
    }
  }
  return found;
}

std::vector<rt::Ref<rt::Object>> NamedObjectTable::GetAllComponents(const LookupType& type,
                                                                    const std::string& key) {
  std::vector<rt::Ref<rt::Object>> found;
  const auto* objects = Objects(key);
  if (!objects) return found;
  for (auto& o : std::vector(*objects)) {
    if (!IsLive(o.get())) continue;
    engine::GameObject* go = dynamic_cast<engine::GameObject*>(o.get());
    if (!go) {
      // Among components, only a Transform leads to its game object here; GetComponent accepts any
      // component. Each object adds at most one result.
      if (auto* t = dynamic_cast<engine::Transform*>(o.get())) go = t->Owner();
    }
    if (auto c = ComponentOn(go, type)) found.push_back(c);
  }
  return found;
}

}  // namespace ui
