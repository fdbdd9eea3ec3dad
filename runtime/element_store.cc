/*
 * Stores a sequence either as packed bytes or as references, with raw_ telling which vector is
 * live. Writes go through Encode, which accepts only a box it can reproduce exactly; reads go
 * through Decode, which builds a box again. When a single write does not fit, KeepRaw converts the
 * whole store and the caller continues on the reference path. That change is one-way: no method
 * sets raw_ back. Removing methods hand the old references to the caller instead of releasing them
 * midway.
 */
#include "runtime/element_store.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "runtime/box.h"

namespace rt {
namespace {

// An enum's bits as its box holds them: the underlying value sign- or zero-extended.
template <typename T>
uint64_t ExtendedBits(T value) {
  // A signed byte of -1 widens to 64 one bits, an unsigned byte of 255 to 0xFF. The other branch
  // exists because callers are instantiated for floating types too.
  if constexpr (std::is_integral_v<T>) {
    using Wide = std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>;
    return static_cast<uint64_t>(static_cast<Wide>(value));
  } else {
    return 0;
  }
}

}  // namespace

// Each initializer reads the one before it, so the members must stay declared in this order.
ElementStore::ElementStore(Type* element_type)
    : element_(element_type),
      kind_(StorageKindOf(element_type)),
      raw_(kind_ != Primitive::kNone),
      width_(raw_ ? PrimitiveSize(kind_) : sizeof(Ref<Object>)) {}

bool ElementStore::Encode(const Object* value, unsigned char* out) const {
  if (!value) return false;
  const bool is_enum = element_->IsEnum();
  return WithStorage(kind_, [&](auto tag) {
    using T = decltype(tag);
    T raw{};
    if (is_enum) {
      if constexpr (std::is_integral_v<T>) {
        // An exact match of box class and enum type is required; a plain integer box is refused
        // even if its value would fit.
        if (typeid(*value) != typeid(EnumBox) || value->GetType() != element_) return false;
        const uint64_t bits = static_cast<const EnumBox*>(value)->Bits();
        raw = static_cast<T>(bits);
        // A box whose bits are not those of its underlying value keeps them only as a box.
        if (ExtendedBits(raw) != bits) return false;
      } else {
        return false;
      }
    } else {
      // No numeric conversion takes place: an Int64 box does not fit an Int32 store. The exact
      // test also justifies the static_cast below.
      if (typeid(*value) != typeid(Boxed<T>)) return false;
      raw = static_cast<const Boxed<T>*>(value)->Value();
    }
    std::memcpy(out, &raw, sizeof(T));
    return true;
  });
}

Ref<Object> ElementStore::Decode(const unsigned char* in) const {
  return WithStorage(kind_, [&](auto tag) -> Ref<Object> {
    using T = decltype(tag);
    T raw;
    std::memcpy(&raw, in, sizeof(T));
    if constexpr (std::is_integral_v<T>) {
      if (element_->IsEnum()) {
        return detail::FirstReference::Of<Object>(new EnumBox(element_, ExtendedBits(raw)));
      }
    }
    return Box(raw);
  });
}

void ElementStore::ToReferences() {
  if (!raw_) return;
  std::vector<Ref<Object>> references;
  references.reserve(size());
  // Decoding needs the old raw_ and width_, so both change only after the last element is
  // converted.
  for (size_t i = 0; i < size(); ++i) references.push_back(Decode(bytes_.data() + i * width_));
  references_ = std::move(references);
  bytes_ = {};
  raw_ = false;
  width_ = sizeof(Ref<Object>);
}

bool ElementStore::KeepRaw(const Object* value, unsigned char* out) {
  if (!raw_) return false;
  // Call this before touching bytes_ or width_, since a misfit replaces both. A false result means
  // that references_ is now the live vector.
  if (Encode(value, out)) return true;
  ToReferences();
  return false;
}

Ref<Object> ElementStore::At(size_t index) const {
  if (raw_) return Decode(bytes_.data() + index * width_);
  return references_[index];
}

Ref<Object> ElementStore::Set(size_t index, Ref<Object> value) {
  unsigned char raw[8];
  if (KeepRaw(value.get(), raw)) {
    std::memcpy(bytes_.data() + index * width_, raw, width_);
    // Raw elements own no object, so there is nothing to hand back. After a conversion the line
    // below returns the box just made for the old value.
    return nullptr;
  }
  return std::exchange(references_[index], std::move(value));
}

void ElementStore::Insert(size_t index, Ref<Object> value) {
  unsigned char raw[8];
  if (KeepRaw(value.get(), raw)) {
    // Index 2 with four-byte elements inserts at byte 8; an index equal to the size appends.
    bytes_.insert(bytes_.begin() + static_cast<ptrdiff_t>(index * width_), raw, raw + width_);
    return;
  }
  references_.insert(references_.begin() + static_cast<ptrdiff_t>(index), std::move(value));
}

void ElementStore::PushBack(Ref<Object> value) {
  unsigned char raw[8];
  if (KeepRaw(value.get(), raw)) {
    bytes_.insert(bytes_.end(), raw, raw + width_);
    return;
  }
  references_.push_back(std::move(value));
}

void ElementStore::AppendEmpty() {
  if (raw_) {
    // Not the same as PushBack of none, which would turn a raw store into references.
    bytes_.resize(bytes_.size() + width_, 0);
  } else {
    references_.emplace_back();
  }
}

std::vector<Ref<Object>> ElementStore::Erase(size_t first, size_t last) {
  if (raw_) {
    bytes_.erase(bytes_.begin() + static_cast<ptrdiff_t>(first * width_),
                 bytes_.begin() + static_cast<ptrdiff_t>(last * width_));
    return {};
  }
  auto begin = references_.begin() + static_cast<ptrdiff_t>(first);
  auto end = references_.begin() + static_cast<ptrdiff_t>(last);
  // Moves the references out before erasing, so no element is released while the vector is being
  // changed.
  std::vector<Ref<Object>> removed(std::make_move_iterator(begin), std::make_move_iterator(end));
  references_.erase(begin, end);
  return removed;
}

std::vector<Ref<Object>> ElementStore::Clear() {
  // raw_ is left alone: a store that has turned to references stays that way when emptied.
  bytes_ = {};
  return std::exchange(references_, {});
}

void ElementStore::Reverse() {
  if (!raw_) {
    std::reverse(references_.begin(), references_.end());
    return;
  }
  const size_t n = size();
  unsigned char tmp[8];
  // Swaps whole elements, keeping the byte order within each. With five elements it swaps 0 with 4
  // and 1 with 3; the middle one stays.
  for (size_t i = 0; i < n / 2; ++i) {
    unsigned char* a = bytes_.data() + i * width_;
    unsigned char* b = bytes_.data() + (n - 1 - i) * width_;
    std::memcpy(tmp, a, width_);
    std::memcpy(a, b, width_);
    std::memcpy(b, tmp, width_);
  }
}

std::vector<Ref<Object>> ElementStore::Snapshot() const {
  if (!raw_) return references_;
  std::vector<Ref<Object>> values;
  values.reserve(size());
  for (size_t i = 0; i < size(); ++i) values.push_back(At(i));
  return values;
}

std::vector<Ref<Object>> ElementStore::Assign(std::vector<Ref<Object>> values) {
  if (raw_) {
    // Encodes into a separate buffer, so a misfit part way leaves the current bytes untouched
    // until the choice is made.
    std::vector<unsigned char> bytes(values.size() * width_);
    bool fits = true;
    for (size_t i = 0; i < values.size() && fits; ++i) {
      fits = Encode(values[i].get(), bytes.data() + i * width_);
    }
    if (fits) {
      bytes_ = std::move(bytes);
      return {};
    }
    // Skips ToReferences because the old elements are being replaced and need no boxes.
    bytes_ = {};
    raw_ = false;
    width_ = sizeof(Ref<Object>);
  }
  return std::exchange(references_, std::move(values));
}

Ref<Object> ElementStore::Reset(size_t index) {
  if (raw_) {
    std::memset(bytes_.data() + index * width_, 0, width_);
    return nullptr;
  }
  return std::exchange(references_[index], nullptr);
}

bool ElementStore::Holds(size_t index, const Object* value) const {
  if (!raw_) return references_[index].get() == value;
  unsigned char raw[8];
  // Compares bits, so 0.0 and -0.0 differ here while a NaN matches the same NaN. None or a box of
  // another type fails to encode and never matches.
  return Encode(value, raw) && std::memcmp(bytes_.data() + index * width_, raw, width_) == 0;
}

void ElementStore::Visit(const std::function<void(Object*)>& visit) const {
  // Raw storage leaves references_ empty, so nothing is reported for it.
  for (const auto& item : references_) {
    if (item) visit(item.get());
  }
}

}  // namespace rt
