// Registry of secret keys and masking of their values.
#include "netwire/secret_keys.h"

#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>

#include "netwire/typed_data_codec.h"

namespace wire {

namespace {

// Holds the process-wide sets of secret keys and builds masked copies of typed data from them.
// Mask walks objects and arrays recursively, asking IsSecret about each object entry, and copies a
// container only once something in it changes. Registration takes the lock exclusively and lookups
// share it. Keys must be added before the data they protect is masked.
struct Registry {
  std::shared_mutex mutex;
  std::set<std::string, std::less<>> keys;
  std::set<std::string, std::less<>> text_keys;
};

// Built on first use, so keys can be added even while other static objects are being initialised.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

rt::Ref<TypedObject> MaskObject(const TypedObject& object, int depth);
rt::Ref<TypedArray> MaskArray(const TypedArray& array, int depth);

// The masked copy of a nested container one level below `depth`, or none when nothing in it
// needs masking (a scalar never does: only its key can be secret).
std::optional<TypedValue> MaskNested(const TypedValue& value, int depth) {
  if (const auto* nested = std::get_if<rt::Ref<TypedObject>>(&value.Data())) {
    if (auto masked = MaskObject(**nested, depth + 1)) return TypedValue(value.Type(), masked);
  } else if (const auto* list = std::get_if<rt::Ref<TypedArray>>(&value.Data())) {
    if (auto masked = MaskArray(**list, depth + 1)) return TypedValue(value.Type(), masked);
  }
  return std::nullopt;
}

// Each returns null when nothing below its container needs masking.
rt::Ref<TypedObject> MaskObject(const TypedObject& object, int depth) {
  // Mask starts at depth 1, so a container at exactly kMaxDepth is still walked and the next level
  // down faults.
  if (depth > TypedDataCodec::kMaxDepth) ThrowTooDeep();
  rt::Ref<TypedObject> copy;
  const auto& entries = object.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [key, value] = entries[i];
    // The key is tested before descending, so a container under a secret key becomes the mask text
    // as a whole.
    std::optional<TypedValue> replacement =
        SecretKeys::IsSecret(key, value.Type())
            ? TypedValue(TypedDataType::UtfString, std::string(SecretKeys::kMask))
            : MaskNested(value, depth);
    if (replacement && !copy) {
      copy = rt::MakeRef<TypedObject>();
      // Entries already passed were unchanged and not yet copied. If the third of five is the
      // first to change, the first two are put here and the rest follow in the loop, keeping the
      // order.
      for (size_t j = 0; j < i; ++j) copy->Put(entries[j].first, entries[j].second);
    }
    if (copy) copy->Put(key, replacement ? *replacement : value);
  }
  return copy;
}

// Elements have no keys, so a plain text in an array stays as it is; only containers inside it can
// change.
rt::Ref<TypedArray> MaskArray(const TypedArray& array, int depth) {
  if (depth > TypedDataCodec::kMaxDepth) ThrowTooDeep();
  rt::Ref<TypedArray> copy;
  const auto& elements = array.Elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    const TypedValue& value = elements[i];
    std::optional<TypedValue> replacement = MaskNested(value, depth);
    if (replacement && !copy) {
      copy = rt::MakeRef<TypedArray>();
      for (size_t j = 0; j < i; ++j) copy->Add(elements[j]);
    }
    if (copy) copy->Add(replacement ? *replacement : value);
  }
  return copy;
}

}  // namespace

void SecretKeys::Add(std::string key) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.keys.insert(std::move(key));
}

void SecretKeys::AddText(std::string key) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.text_keys.insert(std::move(key));
}

bool SecretKeys::IsSecret(std::string_view key, int32_t type) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  // A key in text_keys counts only when the value is a UtfString; one in keys counts for every
  // type.
  return r.keys.find(key) != r.keys.end() ||
         (type == static_cast<int32_t>(TypedDataType::UtfString) &&
          r.text_keys.find(key) != r.text_keys.end());
}

bool SecretKeys::Contains(std::string_view key) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  return r.keys.find(key) != r.keys.end();
}

rt::Ref<TypedObject> SecretKeys::Mask(const TypedObject& object) { return MaskObject(object, 1); }

}  // namespace wire
