// List adapters: recycling lists and grids of the scroll-list kit, and the animated scroll view,
// whose views the loaded module fills itself. Whenever a views holder is created or must show an
// item, the adapter tells the module: through its panel (message prefix + suffix, sender the
// adapter, [holder] or [holder, item index]) when its forwarder has a panel and use_panel is
// set, else straight through its script bridge (the module's message entry method with
// [name from the format with the list id, adapter, payload]), else not at all.
//
//   auto list = go->AddComponent<ui::ItemListAdapter>();
//   list->params->item_prefab = row;  list->params->content = content;  list->bridge = bridge;
//   list->ResetItemsAndScroll(40, 12);    // once the kit is initialised: 40 items, jump to 12
//   list->Next();                         // the next item (wrapping), smoothly
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/scroll_list.h"
#include "engine/ui_events.h"
#include "scripthost/script_behaviour_bridge.h"
#include "ui/event_forwarders.h"

namespace ui {

// Shared by both scroll-list adapters and the animated scroll view.
inline constexpr const char* kCreatedSuffix = ".Created";
inline constexpr const char* kUpdateSuffix = ".Update";
inline constexpr const char* kItemEventSuffix = ".ItemEvent";
// The direct-call names; {0} is the list id.
inline constexpr const char* kCreatedFormat = "List{0}.Created";
inline constexpr const char* kUpdateFormat = "List{0}.Update";
inline constexpr const char* kItemEventFormat = "List{0}.ItemEvent";

// The format with its placeholder replaced by the list id.
std::string FormatListName(std::string_view format, std::string_view list_id);

class GridListAdapter;
class ItemListAdapter;

// The named views of one holder (creating its table on first use).
class HolderViews {
 public:
  // Throws ArgumentException for a name already in the table.
  void Add(const std::string& name, rt::Ref<rt::Object> view);
  // The view under name when it is a `type`; none otherwise.
  rt::Ref<rt::Object> Get(const LookupType& type, const std::string& name) const;
  void Visit(const std::function<void(rt::Object*)>& visit) const;

 private:
  std::unique_ptr<std::unordered_map<std::string, rt::Ref<rt::Object>>> views_;
};

class GridCellHolder : public engine::ItemViewsHolder {
 public:
  static constexpr const char* kViewsChildName = "Views";

  rt::Ref<GridListAdapter> Owner() const { return owner_.Lock(); }
  void SetOwner(const rt::Ref<GridListAdapter>& owner) { owner_ = owner; }
  void AddView(const std::string& name, rt::Ref<rt::Object> view) { views_.Add(name, view); }
  rt::Ref<rt::Object> GetView(const LookupType& type, const std::string& name) const {
    return views_.Get(type, name);
  }
  template <typename T>
  rt::Ref<T> GetView(const std::string& name) const {
    return rt::DynamicRefCast<T>(views_.Get(LookupType::Of<T>(), name));
  }
  void NotifyOwner();
  // The root's direct child named kViewsChildName, when it has a rect transform.
  engine::Handle<engine::RectTransform> FindViewsRoot() const;
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 private:
  rt::WeakRef<GridListAdapter> owner_;  // the adapter holds its holders
  HolderViews views_;
};

class ListItemHolder : public engine::ItemViewsHolder {
 public:
  rt::Ref<ItemListAdapter> Owner() const { return owner_.Lock(); }
  void SetOwner(const rt::Ref<ItemListAdapter>& owner) { owner_ = owner; }
  void AddView(const std::string& name, rt::Ref<rt::Object> view) { views_.Add(name, view); }
  rt::Ref<rt::Object> GetView(const LookupType& type, const std::string& name) const {
    return views_.Get(type, name);
  }
  template <typename T>
  rt::Ref<T> GetView(const std::string& name) const {
    return rt::DynamicRefCast<T>(views_.Get(LookupType::Of<T>(), name));
  }
  void NotifyOwner();
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 private:
  rt::WeakRef<ItemListAdapter> owner_;
  HolderViews views_;
};

// The adapters' own parameters after the kit's.
template <typename KitParams>
class ListParams : public KitParams {
 public:
  int current_index = 0;
  float scroll_offset = 0.5f;
  float item_pivot = 0.5f;
  float scroll_duration = 0.3f;
};
class GridListParams : public ListParams<engine::GridListKitParams> {};
class ItemListParams : public ListParams<engine::ScrollListParams> {};

// What both scroll-list adapters share over their kit base.
template <typename Kit, typename Params>
class ScrollListAdapter : public Kit {
 public:
  static constexpr float kMinScrollDuration = 0.01f;
  static constexpr float kMaxScrollDuration = 9.0f;

  engine::Handle<UiEventForwarder> forwarder;
  engine::Handle<host::ScriptBehaviourBridge> bridge;
  bool use_panel = false;
  std::string list_id;
  rt::Ref<Params> params = rt::MakeRef<Params>();

  void FindForwarder() {
    if (!forwarder) forwarder = this->template GetComponent<UiEventForwarder>();
  }
  void Start() override {
    Kit::Start();
    FindForwarder();
  }
  // The kit's work, then the current index follows the middle visible item.
  void Update() override {
    Kit::Update();
    auto visible = this->VisibleItems();
    if (!visible.empty()) params->current_index = visible[visible.size() / 2]->item_index;
  }
  int CurrentIndex() const { return params->current_index; }
  // Progress of exactly 1 is rare in float steps, so the scroll counts as done from 1 on.
  void SmoothScrollToIndex(int index, std::function<void()> on_done) {
    float duration = std::clamp(params->scroll_duration, kMinScrollDuration, kMaxScrollDuration);
    this->SmoothScrollTo(
        index, duration, params->scroll_offset, params->item_pivot,
        [on_done = std::move(on_done)](float progress) {
          if (progress >= 1.0f && on_done) on_done();
          return true;
        },
        true);
  }
  // With no items there is nothing to move to.
  void Next() { Step(1); }
  void Previous() { Step(-1); }

 protected:
  void Notify(const char* suffix, const char* format, rt::Ref<rt::Array> payload) {
    rt::Ref<GamePanel> panel = forwarder ? forwarder->TypedPanel() : nullptr;
    rt::Ref<rt::Object> self(static_cast<engine::Object*>(this));
    if (panel && use_panel) {
      panel->Broadcast(forwarder->prefix + suffix, self, payload);
    } else if (bridge) {
      bridge->Invoke(kModuleMessageEntry,
                     ObjectArray({rt::String::FromUtf8(FormatListName(format, list_id)), self,
                                  rt::Ref<rt::Object>(payload)}));
    }
  }

 private:
  void Step(int by) {
    int n = this->GetItemsCount();
    if (n == 0) return;
    int next = ((params->current_index + by) % n + n) % n;
    params->current_index = next;
    SmoothScrollToIndex(next, nullptr);
  }
};

class GridListAdapter : public ScrollListAdapter<engine::GridAdapter, GridListParams> {
 public:
  void NotifyItemEvent(engine::ItemViewsHolder& holder);
  // Waits for the kit, resets to `count` items and scrolls smoothly to the first.
  void ResetItems(int count);

 protected:
  engine::GridListKitParams& Parameters() override { return *params; }
  rt::Ref<engine::CellGroupViewsHolder> CreateViewsHolder(int group_index) override;
  rt::Ref<engine::ItemViewsHolder> CreateCellViewsHolder() override;
  void UpdateCellViewsHolder(engine::ItemViewsHolder& cell) override;
};

class ItemListAdapter : public ScrollListAdapter<engine::ListAdapter, ItemListParams> {
 public:
  void NotifyItemEvent(engine::ItemViewsHolder& holder);
  // Wait for the kit, reset to `count` items, then jump to `index` (only when `scroll`).
  void ResetItemsAndScroll(int count, int index);
  void ResetItemsMaybeScroll(int count, int index, bool scroll);

 protected:
  engine::ScrollListParams& Parameters() override { return *params; }
  rt::Ref<engine::ItemViewsHolder> CreateViewsHolder(int item_index) override;
  void UpdateViewsHolder(engine::ItemViewsHolder& holder) override;
};

class AnimatedScrollView : public engine::CellScrollView, public engine::IScrollHandler {
 public:
  engine::Handle<UiEventForwarder> forwarder;
  float scroll_sensitivity = 0.1f;
  engine::Handle<engine::ScrollPositionController> controller;
  engine::Handle<engine::Scrollbar> scrollbar;

  void FindParts();
  void Awake() override { FindParts(); }
  void OnEnable() override;
  void OnDisable() override;
  // The view is enabled only with data; the cells stand for position 0 and the scrollbar with
  // them.
  void UpdateData(std::vector<rt::Ref<rt::Object>> list);
  void SyncScrollbar(float position);
  void OnScrollbarChanged(float value);
  void OnScroll(engine::PointerEventData& e) override;
  void OnCellEventA(engine::ScrollViewCell& cell);
  void OnCellEventB(engine::ScrollViewCell& cell);

 protected:
  rt::Ref<engine::ScrollViewCell> CreateCell() override;

 private:
  void BroadcastCell(const char* suffix, rt::Ref<rt::Array> payload);
  bool syncing_ = false;  // the scrollbar is being set from the position
};

class AnimatedScrollCell : public engine::ScrollViewCell {
 public:
  static constexpr const char* kStateName = "Scroll";

  const int32_t state_hash = engine::Animator::StringToHash(kStateName);
  // Weak: the view holds its cells.
  rt::WeakRef<AnimatedScrollView> owner_view;
  // When unset at wake-up, the animator on the cell's own object.
  engine::Handle<engine::Animator> animator;

  void Awake() override;
  void UpdatePosition(float position) override;
  void RaiseEventA();
  void RaiseEventB();
  rt::Ref<engine::Component> Clone() const override;
};

}  // namespace ui
