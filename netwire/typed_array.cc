// TypedArray, its lenient JSON variant and its enumerator.
#include <string>

#include "netwire/faults.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"

namespace wire {

// Implements the list side of typed data. The adders wrap a plain value with its type id and
// append it, while the element getters pass the single bounds check in At before the getter rule
// looks at the data's kind. The JSON variant narrows Int elements to byte and short with range
// checks, and the enumerator walks the same list by index, asking for its size anew on each step.
TypedArray::~TypedArray() = default;

rt::Ref<TypedArray> TypedArray::NewInstance() { return rt::MakeRef<TypedArray>(); }

const TypedValue& TypedArray::At(int32_t index) const {
  if (index < 0 || index >= Size()) {
    throw OutOfRangeFault("index out of range: {}", index);
  }
  return elements_[index];
}

void TypedArray::AddNull() { Add(TypedValue()); }
void TypedArray::AddBool(bool value) { Add(TypedValue(TypedDataType::Bool, value)); }
void TypedArray::AddByte(uint8_t value) { Add(TypedValue(TypedDataType::Byte, value)); }
void TypedArray::AddInt(int32_t value) { Add(TypedValue(TypedDataType::Int, value)); }
void TypedArray::AddDouble(double value) { Add(TypedValue(TypedDataType::Double, value)); }
// A missing text keeps the type UtfString without data, so IsNull answers false for it although
// GetUtfString returns none. Encoding such an element ends in an ArgumentFault.
void TypedArray::AddUtfString(std::optional<std::string> value) {
  Add(value ? TypedValue(TypedDataType::UtfString, std::move(*value))
            : TypedValue(TypedDataType::UtfString, std::monostate{}));
}
void TypedArray::AddTypedArray(rt::Ref<TypedArray> value) {
  Add(TypedValue(TypedDataType::TypedArray, std::move(value)));
}
void TypedArray::AddTypedObject(rt::Ref<TypedObject> value) {
  Add(TypedValue(TypedDataType::TypedObject, std::move(value)));
}
void TypedArray::Add(TypedValue value) { elements_.push_back(std::move(value)); }
void TypedArray::Add(TypedData data, int32_t type) { Add(TypedValue(type, std::move(data))); }

bool TypedArray::IsNull(int32_t index) const {
  return At(index).Type() == TypeId(TypedDataType::Null);
}

rt::Ref<TypedArray> TypedArray::GetTypedArray(int32_t index) const {
  return GetValue<TypedArray>(index);
}

rt::Ref<TypedObject> TypedArray::GetTypedObject(int32_t index) const {
  return GetValue<TypedObject>(index);
}

rt::Ref<ByteBuffer> TypedArray::ToBinary() const {
  return TypedDataCodec::Instance().ArrayToBinary(*this);
}

void TypedArray::CopyTo(std::span<TypedValue> target, int32_t start) const {
  if (start < 0) throw OutOfRangeFault("index out of range: {}", start);
  // The first test guarantees that start is within the target, so the unsigned subtraction in the
  // second cannot wrap. With 5 places and start 3, two elements fit and three are refused before
  // anything is copied.
  if (static_cast<size_t>(start) > target.size() || target.size() - start < elements_.size()) {
    throw ArgumentFault("index out of range: {}", start);
  }
  std::copy(elements_.begin(), elements_.end(), target.begin() + start);
}

TypedArrayEnumerator TypedArray::GetEnumerator() const { return TypedArrayEnumerator(*this); }

uint8_t JsonTypedArray::GetByte(int32_t index) const {
  int32_t v = GetInt(index);
  // Signed bytes map to their unsigned form: -1 reads as 255 and -128 as 128. One shift is all
  // that is tried, so -257 becomes -1 and faults.
  if (v < 0) v += 256;
  if (v < 0 || v > 255) throw OverflowFault("value does not fit a byte: {}", v);
  return static_cast<uint8_t>(v);
}

int16_t JsonTypedArray::GetShort(int32_t index) const {
  int32_t v = GetInt(index);
  if (v < INT16_MIN || v > INT16_MAX) {
    throw OverflowFault("value does not fit a short: {}", v);
  }
  return static_cast<int16_t>(v);
}

bool TypedArrayEnumerator::MoveNext() {
  // The index stops at the size, so further calls past the end keep returning false. For two
  // elements it runs -1, 0, 1, 2.
  if (index_ < array_->Size()) ++index_;
  return index_ < array_->Size();
}

const TypedData& TypedArrayEnumerator::Current() const {
  if (index_ < 0 || index_ >= array_->Size()) {
    throw InvalidOperationFault("enumerator is not on an element");
  }
  return array_->GetElementAt(index_);
}

}  // namespace wire
