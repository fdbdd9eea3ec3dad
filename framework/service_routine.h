// The routine objects the framework's routine factories hand to the loaded module: a native
// routine behind the managed IEnumerator face (ServiceRoutine). Its Reset is not supported, as
// for every native routine.
#pragma once

#include <utility>

#include "engine/coroutine.h"

namespace fw {

class ServiceRoutine final : public engine::Enumerator {
 public:
  explicit ServiceRoutine(engine::Routine routine) : inner_(std::move(routine).ToEnumerator()) {}

  bool MoveNext() override { return inner_->MoveNext(); }
  rt::Ref<rt::Object> Current() override { return inner_->Current(); }

  static rt::Ref<ServiceRoutine> From(engine::Routine routine) {
    return rt::MakeRef<ServiceRoutine>(std::move(routine));
  }

 private:
  rt::Ref<engine::Enumerator> inner_;
};

}  // namespace fw
