// Registers the wire layer's types the loaded module builds and reads: TypedObject, TypedArray
// (and their JSON variants) and the ISerializableClass marker interface.
#pragma once

#include "netwire/typed_data.h"
#include "runtime/type_registry.h"

namespace wire {

// A typed value's data as the module holds it: boxes, texts, arrays, or the object itself.
rt::Ref<rt::Object> ManagedData(const TypedData& data);
// The data a managed value stands for; a value no typed value can hold is an Argument fault.
TypedData DataOfManaged(const rt::Ref<rt::Object>& value);

// Call once, before the module runs; registering twice is an InvalidOperation fault.
void RegisterNetwireTypes(rt::TypeRegistry& registry);

}  // namespace wire
