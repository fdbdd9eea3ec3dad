// The constructed generic types of the class library and the engine methods that the loaded
// module may name, as one list: a build provides every entry to the native-type lookup, and
// AotKeeper::Keep makes one of each (the dump of a pretty-printed typed object is its result,
// which nobody reads). The delegates it builds are kept and reused by later runs.
//
//   for (const AotKeeper::Entry& e : AotKeeper::Entries()) registry.Find(e.type) ...
#pragma once

#include <span>
#include <string>

#include "runtime/object.h"

namespace fw {

class AotKeeper : public rt::Object {
 public:
  struct Entry {
    // The type in reflection syntax ("System.Collections.Generic.List`1[[System.Int16]]").
    const char* type;
    // An engine method of that type; none for a constructed type made by its default
    // constructor (a delegate type is made over a body answering its result's default).
    const char* method = nullptr;
  };

  // In the order Keep makes them: lists, hash sets, queues, stacks and linked lists of char,
  // text, byte, 16-bit int, bool, 32-bit int, float, double and object; dictionaries; one- and
  // zero-argument function delegates; the four vector methods.
  static std::span<const Entry> Entries();
  static constexpr size_t kDelegateCount = 14;

  // Throws std::logic_error naming an entry the registry cannot resolve.
  static std::string Keep();
  // The delegates Keep has built (none before its first run).
  static size_t KeptDelegates();
};

}  // namespace fw
