// The core library's registration entry: the collections, text, number and console members that
// a module compiled against mscorlib uses. RegisterCoreLibrary is declared in type_registry.h
// (the registry calls it on first use); this header names the pieces it is made of.
#pragma once

#include "runtime/type_registry.h"

namespace rt {

// The generic collections (corelib_collection_bindings.cc).
void RegisterCollections(TypeRegistry& registry);
// String's members, StringComparison and StringSplitOptions (corelib_string.cc).
void RegisterStringMembers(TypeRegistry& registry);
// The primitives' members, CultureInfo and IFormatProvider, Math (corelib_primitives.cc).
void RegisterPrimitiveMembers(TypeRegistry& registry);
// StringBuilder and Console (corelib_string_builder.cc).
void RegisterTextBuilding(TypeRegistry& registry);
// System.Random and Environment.TickCount (corelib_random.cc).
void RegisterRandom(TypeRegistry& registry);
// System.Tuple and Tuple`1 to Tuple`4 (corelib_tuple.cc).
void RegisterTuple(TypeRegistry& registry);
// System.TimeSpan, System.DateTime and DayOfWeek (corelib_time.cc).
void RegisterTime(TypeRegistry& registry);
// System.Guid (corelib_guid.cc).
void RegisterGuid(TypeRegistry& registry);
// System.BitConverter (corelib_bit_converter.cc).
void RegisterBitConverter(TypeRegistry& registry);
// System.Linq.Enumerable and its sequence types (corelib_linq.cc).
void RegisterLinq(TypeRegistry& registry);
// SortedDictionary`2, SortedList`2 and SortedSet`1 (corelib_sorted_collections.cc).
void RegisterSortedCollections(TypeRegistry& registry);

}  // namespace rt
