// The typed-data codec: typed objects to and from the bytes that form the body of every binary
// game-server message, and to and from JSON. Stateless; nesting is capped at kMaxDepth levels in
// every direction so that hostile input and self-containing containers end in a CodecFault, not
// in a stack overflow.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "netwire/byte_buffer.h"
#include "netwire/typed_data.h"
#include "runtime/type.h"

namespace wire {

// The four marker keys of the class-instance form of a typed object.
namespace class_keys {
inline constexpr std::string_view kClassName = "$C";
inline constexpr std::string_view kFieldList = "$F";
inline constexpr std::string_view kFieldName = "N";
inline constexpr std::string_view kFieldValue = "V";
}  // namespace class_keys

// The marker interface of classes whose instances may travel in the class-instance form.
inline constexpr std::string_view kSerializableClassName = "Netwire.ISerializableClass";

class TypedDataCodec {
 public:
  // Maps a class name to a class; when set, class names are resolved only through it.
  using TypeResolver = std::function<rt::Type*(const std::string& name)>;

  // Containers nested deeper than this (the outermost object is level 1) are a CodecFault.
  static constexpr int kMaxDepth = 100;

  // The one codec; safe to call from any thread.
  static const TypedDataCodec& Instance();

  // The id-18 form of the object in a new buffer at position 0.
  rt::Ref<ByteBuffer> ObjectToBinary(const TypedObject& object) const;
  // The id-17 form of the array in a new buffer at position 0.
  rt::Ref<ByteBuffer> ArrayToBinary(const TypedArray& array) const;
  // Appends one value (type byte and payload).
  ByteBuffer& EncodeValue(ByteBuffer& buffer, int32_t type, const TypedData& data) const;

  // Decodes a whole body from byte 0; 2 bytes or less is a CodecFault.
  rt::Ref<TypedObject> BinaryToObject(ByteBuffer& buffer) const;
  // Read one object, array or value at the position and advance it.
  rt::Ref<TypedObject> DecodeObject(ByteBuffer& buffer) const;
  rt::Ref<TypedArray> DecodeArray(ByteBuffer& buffer) const;
  TypedValue DecodeValue(ByteBuffer& buffer) const;

  // JSON text to a JsonTypedObject; the root must be an object.
  rt::Ref<TypedObject> JsonToTypedObject(std::string_view json) const;
  rt::Ref<TypedObject> JsonObjectToTypedObject(const nlohmann::ordered_json& node) const;
  rt::Ref<TypedArray> JsonArrayToTypedArray(const nlohmann::ordered_json& node) const;
  TypedValue JsonValueToTypedValue(const nlohmann::ordered_json& node) const;
  // The nested map and list form of an object or array.
  nlohmann::ordered_json FlattenObject(const TypedObject& object) const;
  nlohmann::ordered_json FlattenArray(const TypedArray& array) const;
  // JSON text of a plain value; invalid UTF-8 in texts is written as U+FFFD.
  std::string ToJson(const nlohmann::ordered_json& value) const;

  // The class-instance form of an instance of a serializable class, written into target.
  void ObjectToTypedObject(const rt::Ref<rt::Object>& instance, TypedObject& target) const;
  rt::Ref<TypedObject> ClassToTypedObject(const rt::Ref<rt::Object>& instance) const;
  // A new instance of the class the form names; only serializable classes are created.
  rt::Ref<rt::Object> TypedObjectToInstance(const TypedObject& object) const;
  // True when the object holds both the class-name and the field-list marker keys.
  static bool IsClassInstanceForm(const TypedObject& object);
  // Set before decoding starts; null restores the registry lookup.
  static void SetTypeResolver(TypeResolver resolver);
  // A field's value as a typed value; none when the value has no typed form.
  std::optional<TypedValue> WrapFieldValue(const rt::Ref<rt::Object>& value, int depth = 1) const;
  // A received value as a field value.
  rt::Ref<rt::Object> UnwrapValue(const TypedValue& value, int depth = 1) const;

 private:
  TypedDataCodec() = default;

  void EncodeObject(ByteBuffer& buffer, const TypedObject& object, int depth) const;
  void EncodeArray(ByteBuffer& buffer, const TypedArray& array, int depth) const;
  void EncodeValueAt(ByteBuffer& buffer, int32_t type, const TypedData& data, int depth) const;
  rt::Ref<TypedObject> DecodeObjectBody(ByteBuffer& buffer, int depth) const;
  rt::Ref<TypedArray> DecodeArrayBody(ByteBuffer& buffer, int depth) const;
  // Reads one value into out, which must hold no data yet.
  void DecodeValueInto(ByteBuffer& buffer, TypedValue& out, int depth) const;
  TypedValue JsonValueAt(const nlohmann::ordered_json& node, int depth) const;
  rt::Ref<TypedObject> JsonObjectAt(const nlohmann::ordered_json& node, int depth) const;
  rt::Ref<TypedArray> JsonArrayAt(const nlohmann::ordered_json& node, int depth) const;
  nlohmann::ordered_json FlattenObjectAt(const TypedObject& object, int depth) const;
  nlohmann::ordered_json FlattenArrayAt(const TypedArray& array, int depth) const;
  nlohmann::ordered_json FlattenData(const TypedData& data, int depth) const;
  void ObjectToTypedObjectAt(const rt::Ref<rt::Object>& instance, TypedObject& target,
                             int depth) const;
  rt::Ref<rt::Object> TypedObjectToInstanceAt(const TypedObject& object, int depth) const;
};

// Throws the CodecFault for nesting past TypedDataCodec::kMaxDepth.
[[noreturn]] void ThrowTooDeep();

}  // namespace wire
