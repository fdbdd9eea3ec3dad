// Registration of the input-driven scene components, the link label, the term setter with the
// localisation kit's component, and the two value effects.
#include "engine/bindings.h"
#include "engine/game_object.h"
#include "framework/bindings.h"
#include "framework/scene_components.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"

namespace fw {
namespace {

using engine::Handle;
using rt::Ref;

// Describes a class of the "Framework" assembly. A call that leaves out the base, as the one for
// TweenPunchEffect does, passes an empty type reference.
rt::Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = "Framework", .base = std::move(base)};
}

constexpr const char* kBehaviour = "UnityEngine.MonoBehaviour";

}  // namespace

void RegisterSceneComponentBindings(rt::TypeRegistry& r) {
  // Localize belongs to the "Localization" assembly, so its declaration is written out here; Class
  // would put it under "Framework".
  rt::ClassBinder<engine::Localize>(
      r, {.full_name = "Localization.Localize", .assembly = "Localization", .base = kBehaviour})
      .Constructor<>()
      .Property("Term", [](engine::Localize& l) { return l.Term(); })
      .Property("Translation", [](engine::Localize& l) { return l.Translation(); })
      .Method("SetTerm", [](engine::Localize& l, std::string term) { l.SetTerm(std::move(term)); })
      .Method("OnLocalize", &engine::Localize::OnLocalize);

  // The scripts see the camera field as cameraTransform. It goes through a property because the
  // member is a handle, which the getter turns into a plain reference and the setter fills from
  // one.
  rt::ClassBinder<CameraMouseOrbit>(r, Class("CameraMouseOrbit", kBehaviour))
      .Constructor<>()
      .Property(
          "cameraTransform", [](CameraMouseOrbit& c) { return c.camera.Ref(); },
          [](CameraMouseOrbit& c, Ref<engine::Transform> t) { c.camera = t; })
      .Field("pitch", &CameraMouseOrbit::pitch)
      .Field("yaw", &CameraMouseOrbit::yaw)
      .Field("speed", &CameraMouseOrbit::speed);
  rt::ClassBinder<TouchDragMover>(r, Class("TouchDragMover", kBehaviour))
      .Constructor<>()
      .Field("speed", &TouchDragMover::speed)
      .StaticMethod("ReadAxes", &TouchDragMover::ReadAxes);
  rt::ClassBinder<SelectionHelper>(r, Class("SelectionHelper", kBehaviour))
      .Constructor<>()
      .Property(
          "target", [](SelectionHelper& s) { return s.target.Ref(); },
          [](SelectionHelper& s, Ref<engine::Transform> t) { s.target = t; })
      .Field("startPosition", &SelectionHelper::start_position)
      .Field("currentPosition", &SelectionHelper::current_position);
  // The animator has a getter and no setter here, since Start fills it from the button's own
  // object.
  rt::ClassBinder<AnimatedButton>(r, Class("AnimatedButton", kBehaviour))
      .Constructor<>()
      .Field("interactable", &AnimatedButton::interactable)
      .Property(
          "onClick", [](AnimatedButton& b) { return b.on_click_source; },
          [](AnimatedButton& b, Ref<rt::Delegate> d) {
            // The delegate and the function made from it must change together: the getter answers
            // on_click_source, while a click runs on_click.
            b.on_click_source = d;
            // The closure captures the delegate by value and so keeps it referenced as long as
            // on_click holds the closure. A null delegate gives an empty function, which
            // InvokeClick tests before calling.
            b.on_click = d ? std::function<void()>([d] { rt::InvokeDelegate<void>(d); }) : nullptr;
          },
          {.parameters = {}, .result = "System.Action"})
      .Property("animator", [](AnimatedButton& b) { return b.animator.Ref(); })
      .Method("InvokeClick", &AnimatedButton::InvokeClick);
  rt::ClassBinder<UrlLinkGui>(r, Class("UrlLinkGui", kBehaviour)).Constructor<>();
  // Writing Term goes through SetTerm, so a script's assignment also reaches the localisation
  // component when there is one, not just the stored text.
  rt::ClassBinder<LocalizedTermSetter>(r, Class("LocalizedTermSetter", kBehaviour))
      .Constructor<>()
      .Property(
          "Term", [](LocalizedTermSetter& s) { return s.Term(); },
          [](LocalizedTermSetter& s, std::string term) { s.SetTerm(std::move(term)); })
      .Property("localize", [](LocalizedTermSetter& s) { return s.localize.Ref(); })
      .Method("Refresh", &LocalizedTermSetter::Refresh);
  rt::ClassBinder<TweenEffectBehaviour>(r, Class("TweenEffectBehaviour", kBehaviour))
      .Constructor<>();
  // Run is static and the class is no component, hence no base and no constructor. The lambda
  // turns the script's reference into the handle that Run takes; a null one passes through and is
  // rejected there.
  rt::ClassBinder<TweenPunchEffect>(r, Class("TweenPunchEffect"))
      .StaticMethod("Run", [](Ref<engine::Component> c) { TweenPunchEffect::Run(c); });
}

}  // namespace fw
