// Registry of secret keys and masking of their values.
#include "netwire/secret_keys.h"

#include <mutex>
#include <set>
#include <shared_mutex>

#include "netwire/typed_data_codec.h"

namespace wire {

namespace {

struct Registry {
  std::shared_mutex mutex;
  std::set<std::string, std::less<>> keys;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

rt::Ref<TypedArray> MaskArray(const TypedArray& array, int depth);

// Each returns null when nothing below its container needs masking.
rt::Ref<TypedObject> MaskObject(const TypedObject& object, int depth) {
  if (depth > TypedDataCodec::kMaxDepth) ThrowTooDeep();
  rt::Ref<TypedObject> copy;
  const auto& entries = object.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [key, value] = entries[i];
    TypedValue replacement;
    bool changed = false;
    if (SecretKeys::Contains(key)) {
      replacement = TypedValue(TypedDataType::UtfString, std::string(SecretKeys::kMask));
      changed = true;
    } else if (const auto* nested = std::get_if<rt::Ref<TypedObject>>(&value.Data())) {
      rt::Ref<TypedObject> masked = MaskObject(**nested, depth + 1);
      changed = masked != nullptr;
      if (changed) replacement = TypedValue(value.Type(), masked);
    } else if (const auto* list = std::get_if<rt::Ref<TypedArray>>(&value.Data())) {
      rt::Ref<TypedArray> masked = MaskArray(**list, depth + 1);
      changed = masked != nullptr;
      if (changed) replacement = TypedValue(value.Type(), masked);
    }
    if (changed && !copy) {
      copy = rt::MakeRef<TypedObject>();
      for (size_t j = 0; j < i; ++j) copy->Put(entries[j].first, entries[j].second);
    }
    if (copy) copy->Put(key, changed ? replacement : value);
  }
  return copy;
}

rt::Ref<TypedArray> MaskArray(const TypedArray& array, int depth) {
  if (depth > TypedDataCodec::kMaxDepth) ThrowTooDeep();
  rt::Ref<TypedArray> copy;
  const auto& elements = array.Elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    const TypedValue& value = elements[i];
    TypedValue replacement;
    bool changed = false;
    if (const auto* nested = std::get_if<rt::Ref<TypedObject>>(&value.Data())) {
      rt::Ref<TypedObject> masked = MaskObject(**nested, depth + 1);
      changed = masked != nullptr;
      if (changed) replacement = TypedValue(value.Type(), masked);
    } else if (const auto* list = std::get_if<rt::Ref<TypedArray>>(&value.Data())) {
      rt::Ref<TypedArray> masked = MaskArray(**list, depth + 1);
      changed = masked != nullptr;
      if (changed) replacement = TypedValue(value.Type(), masked);
    }
    if (changed && !copy) {
      copy = rt::MakeRef<TypedArray>();
      for (size_t j = 0; j < i; ++j) copy->Add(elements[j]);
    }
    if (copy) copy->Add(changed ? replacement : value);
  }
  return copy;
}

}  // namespace

void SecretKeys::Add(std::string key) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.keys.insert(std::move(key));
}

bool SecretKeys::Contains(std::string_view key) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  return r.keys.find(key) != r.keys.end();
}

rt::Ref<TypedObject> SecretKeys::Mask(const TypedObject& object) { return MaskObject(object, 1); }

}  // namespace wire
