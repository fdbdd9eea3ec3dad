// Class-instance form of typed data: instances of serializable classes as typed objects holding
// the class name and a field list, and back.
#include <string>

#include "netwire/fault_texts.h"
#include "netwire/faults.h"
#include "netwire/typed_data_codec.h"

namespace wire {

namespace ft = fault_texts;

// Mapping needs the runtime's class lookup and field access; until those are bound here every
// instance and every received class-instance form is refused with a CodecFault.
void TypedDataCodec::ObjectToTypedObject(const rt::Ref<rt::Object>&, TypedObject&) const {
  throw CodecFault(std::string(ft::kNoClassLookup) + "instance");
}

rt::Ref<TypedObject> TypedDataCodec::ClassToTypedObject(const rt::Ref<rt::Object>& instance) const {
  auto object = rt::MakeRef<TypedObject>();
  ObjectToTypedObject(instance, *object);
  return object;
}

rt::Ref<rt::Object> TypedDataCodec::TypedObjectToInstance(const TypedObject& object) const {
  if (!IsClassInstanceForm(object)) throw CodecFault(std::string(ft::kNoClassMarkers));
  std::optional<std::string> name = object.GetUtfString(class_keys::kClassName);
  throw CodecFault(std::string(ft::kNoClassLookup) + name.value_or(""));
}

}  // namespace wire
