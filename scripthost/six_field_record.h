// A plain record of six fields whose text form lists them; the loaded module reaches it by name.
//
//   host::SixFieldRecord r;  r.flag = true;  r.number = 7;
//   r.ToText();   // "SixFieldRecord(True, , , , , 7)"
#pragma once

#include <cstdint>
#include <string>

#include "runtime/object.h"

namespace host {

class SixFieldRecord : public rt::Object {
 public:
  // Each value in its ordinary text form; none is the empty text.
  std::string ToText() const;
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

  bool flag = false;
  rt::Ref<rt::Object> first;
  rt::Ref<rt::Object> second;
  rt::Ref<rt::Object> third;
  rt::Ref<rt::Object> fourth;
  int64_t number = 0;
};

}  // namespace host
