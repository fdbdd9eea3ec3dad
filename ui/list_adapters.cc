// Notices of the list adapters, their deferred resets, the holders' views and the animated
// scroll view's scrollbar.
#include "ui/list_adapters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/coroutine.h"
#include "engine/game_object.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace ui {

// Turns what happens to list items into named messages and keeps list and scrollbar positions in
// step. The grid and list adapters send a notice when a holder is created, updated or raises an
// event, and a holder reports only to a live owner. Resets wait in coroutines until the adapter is
// initialised. In the animated view, controller positions go to SyncScrollbar and scrollbar
// changes go back to the controller, with syncing_ stopping the echo.
std::string FormatListName(std::string_view format, std::string_view list_id) {
  std::string name(format);
  // Replaces only the first placeholder, 3 being its length: "List.{0}.New" with "shop" gives
  // "List.shop.New". A format without one comes back unchanged.
  if (size_t at = name.find("{0}"); at != std::string::npos) name.replace(at, 3, list_id);
  return name;
}

void HolderViews::Add(const std::string& name, rt::Ref<rt::Object> view) {
  if (!views_) views_ = std::make_unique<std::unordered_map<std::string, rt::Ref<rt::Object>>>();
  // emplace leaves an existing view in place and reports false, so a repeated name throws instead
  // of replacing the view.
  if (!views_->emplace(name, std::move(view)).second) {
    rt::Throw(rt::ExceptionKind::kArgument,
              "An item with the same key has already been added. Key: " + name);
  }
}

// An unknown name and a view of another type both give null, so the caller cannot tell them apart.
rt::Ref<rt::Object> HolderViews::Get(const LookupType& type, const std::string& name) const {
  if (!views_ || views_->empty()) return nullptr;
  auto it = views_->find(name);
  if (it == views_->end() || !type.Matches(it->second.get())) return nullptr;
  return it->second;
}

void HolderViews::Visit(const std::function<void(rt::Object*)>& visit) const {
  if (!views_) return;
  for (auto& [name, view] : *views_) {
    if (view) visit(view.get());
  }
}

void GridCellHolder::NotifyOwner() {
  if (auto owner = Owner(); IsLive(owner.get())) owner->NotifyItemEvent(*this);
}

// Searches the direct children only and stops at the first with the name, even if that child has
// no RectTransform.
engine::Handle<engine::RectTransform> GridCellHolder::FindViewsRoot() const {
  if (!root) return nullptr;
  auto t = root->GetTransform();
  for (int i = 0; i < t->ChildCount(); ++i) {
    auto child = t->GetChild(i);
    if (child->Owner()->Name() == kViewsChildName) {
      return child->GetComponent<engine::RectTransform>();
    }
  }
  return nullptr;
}

void GridCellHolder::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  views_.Visit(visit);
}

void ListItemHolder::NotifyOwner() {
  if (auto owner = Owner(); IsLive(owner.get())) owner->NotifyItemEvent(*this);
}

void ListItemHolder::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  views_.Visit(visit);
}

namespace {

// Receivers read this payload by position: the holder, then its index. The index is boxed as it is
// now, so a later change to the holder does not alter a sent message.
rt::Ref<rt::Array> HolderAndIndex(engine::ItemViewsHolder& holder) {
  return ObjectArray({rt::Ref<rt::Object>(&holder), rt::Box(holder.item_index)});
}

}  // namespace

void GridListAdapter::NotifyItemEvent(engine::ItemViewsHolder& holder) {
  Notify(kItemEventSuffix, kItemEventFormat, HolderAndIndex(holder));
}

rt::Ref<engine::CellGroupViewsHolder> GridListAdapter::CreateViewsHolder(int group_index) {
  auto group = engine::GridAdapter::CreateViewsHolder(group_index);
  for (auto& cell : group->cells) {
    if (auto* grid_cell = dynamic_cast<GridCellHolder*>(cell.get())) {
      // The owner is set before the notice goes out, so a receiver can already raise events
      // through the new cell. Other cell types get no owner but are still announced.
      grid_cell->SetOwner(rt::Ref<GridListAdapter>(this));
    }
    Notify(kCreatedSuffix, kCreatedFormat, ObjectArray({cell}));
  }
  return group;
}

rt::Ref<engine::ItemViewsHolder> GridListAdapter::CreateCellViewsHolder() {
  return rt::MakeRef<GridCellHolder>();
}

void GridListAdapter::UpdateCellViewsHolder(engine::ItemViewsHolder& cell) {
  Notify(kUpdateSuffix, kUpdateFormat, HolderAndIndex(cell));
}

namespace {

engine::Routine GridReset(rt::Ref<GridListAdapter> adapter, int count) {
  while (!adapter->IsInitialized()) co_yield nullptr;
  // The qualified name reaches the base class's three-argument reset; the adapter's own ResetItems
  // hides it and would start another routine. A negative count becomes 0.
  adapter->engine::ScrollListBase::ResetItems(std::max(count, 0), false, false);
  adapter->SmoothScrollToIndex(0, nullptr);
  co_yield nullptr;
}

engine::Routine ListReset(rt::Ref<ItemListAdapter> adapter, int count, int index, bool scroll) {
  while (!adapter->IsInitialized()) co_yield nullptr;
  adapter->engine::ScrollListBase::ResetItems(std::max(count, 0), false, false);
  if (scroll) {
    // Runs after the reset so that the index refers to the new items. The offset and pivot are
    // read here, after the wait, so changes made to params meanwhile count.
    adapter->ScrollTo(index, adapter->params->scroll_offset, adapter->params->item_pivot);
  }
  co_yield nullptr;
}

}  // namespace

// May return before the items are reset, since the routine waits for initialisation. Each call
// starts its own routine and does not cancel an earlier one.
void GridListAdapter::ResetItems(int count) {
  StartCoroutine(GridReset(rt::Ref<GridListAdapter>(this), count));
}

void ItemListAdapter::NotifyItemEvent(engine::ItemViewsHolder& holder) {
  Notify(kItemEventSuffix, kItemEventFormat, HolderAndIndex(holder));
}

rt::Ref<engine::ItemViewsHolder> ItemListAdapter::CreateViewsHolder(int item_index) {
  auto holder = rt::MakeRef<ListItemHolder>();
  // Init and SetOwner come before the notice, so receivers get a holder that is set up and can
  // report back.
  holder->Init(params->item_prefab, params->content, item_index, true, true);
  holder->SetOwner(rt::Ref<ItemListAdapter>(this));
  Notify(kCreatedSuffix, kCreatedFormat, ObjectArray({rt::Ref<rt::Object>(holder)}));
  return holder;
}

void ItemListAdapter::UpdateViewsHolder(engine::ItemViewsHolder& holder) {
  Notify(kUpdateSuffix, kUpdateFormat, HolderAndIndex(holder));
}

void ItemListAdapter::ResetItemsAndScroll(int count, int index) {
  ResetItemsMaybeScroll(count, index, true);
}

void ItemListAdapter::ResetItemsMaybeScroll(int count, int index, bool scroll) {
  StartCoroutine(ListReset(rt::Ref<ItemListAdapter>(this), count, index, scroll));
}

// Parts already assigned are kept; only the unset ones are looked up on this object.
void AnimatedScrollView::FindParts() {
  if (!controller) controller = GetComponent<engine::ScrollPositionController>();
  if (!forwarder) forwarder = GetComponent<UiEventForwarder>();
}

// Only parts present at this moment are connected; a controller or scrollbar assigned later gets
// no listeners until the next enable.
void AnimatedScrollView::OnEnable() {
  if (controller) {
    controller->OnUpdatePosition().AddListener(static_cast<engine::CellScrollView*>(this),
                                               &engine::CellScrollView::UpdatePosition);
    controller->OnUpdatePosition().AddListener(this, &AnimatedScrollView::SyncScrollbar);
  }
  if (scrollbar) {
    scrollbar->OnValueChanged().AddListener(this, &AnimatedScrollView::OnScrollbarChanged);
  }
}

// Must mirror OnEnable pair for pair; a listener left behind would be called twice after the next
// enable.
void AnimatedScrollView::OnDisable() {
  if (controller) {
    controller->OnUpdatePosition().RemoveListener(static_cast<engine::CellScrollView*>(this),
                                                  &engine::CellScrollView::UpdatePosition);
    controller->OnUpdatePosition().RemoveListener(this, &AnimatedScrollView::SyncScrollbar);
  }
  if (scrollbar) {
    scrollbar->OnValueChanged().RemoveListener(this, &AnimatedScrollView::OnScrollbarChanged);
  }
}

rt::Ref<engine::ScrollViewCell> AnimatedScrollView::CreateCell() {
  auto cell = engine::CellScrollView::CreateCell();
  BroadcastCell(kCreatedSuffix, ObjectArray({rt::Ref<rt::Object>(cell)}));
  return cell;
}

void AnimatedScrollView::UpdateData(std::vector<rt::Ref<rt::Object>> list) {
  SetEnabled(!list.empty());
  // Taken before the move below, after which the list's size can no longer be relied on.
  size_t count = list.size();
  SetData(std::move(list));
  // The cells are placed for position 0 below, so the scrollbar shows position 0 too.
  SyncScrollbar(0);
  if (controller) controller->SetDataCount(static_cast<int>(count));
  UpdateContents();
  UpdatePosition(0);
}

void AnimatedScrollView::SyncScrollbar(float position) {
  if (!scrollbar) return;
  float n = static_cast<float>(Data().size());
  // The bar runs opposite to the position: with 5 items, position 1 gives 1 - 1/4 = 0.75. The
  // divisor is at least 1, so an empty or single-item list does not divide by zero.
  float value = std::fabs(1 - std::clamp(position / std::max(1.0f, n - 1), 0.0f, 1.0f));
  // The handle shrinks as items are added but stays at 0.1 or more: 4 items give 0.2, 20 items
  // give 0.1 rather than 1/21.
  float size = std::min(1.0f, std::max(0.1f, static_cast<float>(1.0 / (n + 1))));
  // Setting the bar can raise its value-changed event; the flag makes OnScrollbarChanged ignore
  // it, or the controller would be sent a jump for its own position.
  syncing_ = true;
  scrollbar->SetSize(size);
  scrollbar->SetValue(value);
  syncing_ = false;
}

void AnimatedScrollView::OnScrollbarChanged(float value) {
  if (syncing_ || !controller || controller->Dragging()) return;
  float n = static_cast<float>(Data().size());
  // The inverse of SyncScrollbar: with 5 items, value 0.75 gives 0.25 * 4 = position 1.
  controller->JumpTo(std::fabs(1 - value) * std::max(0.0f, n - 1));
}

void AnimatedScrollView::OnScroll(engine::PointerEventData& e) {
  if (!scrollbar || !controller || controller->Dragging()) return;
  // min() is the smallest positive normal float, so a zero or negative sensitivity cannot reverse
  // the wheel.
  float step = std::max(scroll_sensitivity, std::numeric_limits<float>::min());
  // syncing_ is not set here, so the change goes on through OnScrollbarChanged and moves the list.
  // From 0.5, a delta of 1 at sensitivity 0.1 gives 0.6.
  scrollbar->SetValue(std::clamp(scrollbar->Value() + e.scroll_delta.y * step, 0.0f, 1.0f));
}

// The message name is the forwarder's prefix plus the suffix. Without a forwarder or a panel the
// notice is dropped.
void AnimatedScrollView::BroadcastCell(const char* suffix, rt::Ref<rt::Array> payload) {
  if (!forwarder) return;
  auto panel = forwarder->TypedPanel();
  if (panel) panel->Broadcast(forwarder->prefix + suffix, rt::Ref<rt::Object>(this), payload);
}

void AnimatedScrollView::OnCellEventA(engine::ScrollViewCell& cell) {
  BroadcastCell(kItemEventSuffix,
                ObjectArray({rt::Ref<rt::Object>(&cell), rt::Box(cell.data_index)}));
}

void AnimatedScrollView::OnCellEventB(engine::ScrollViewCell& cell) {
  BroadcastCell(kUpdateSuffix, ObjectArray({rt::Ref<rt::Object>(&cell), rt::Box(cell.data_index)}));
}

void AnimatedScrollCell::Awake() {
  if (!animator) animator = GetComponent<engine::Animator>();
}

void AnimatedScrollCell::UpdatePosition(float position) {
  if (!animator) return;
  // The position is used as the time within the state, and speed 0 keeps the animator from playing
  // on, so the cell's pose depends on the scroll position alone.
  animator->Play(state_hash, -1, position);
  animator->SetSpeed(0);
}

void AnimatedScrollCell::RaiseEventA() {
  if (auto view = owner_view.Lock(); IsLive(view.get())) view->OnCellEventA(*this);
}

void AnimatedScrollCell::RaiseEventB() {
  if (auto view = owner_view.Lock(); IsLive(view.get())) view->OnCellEventB(*this);
}

// The copy shares the view but not the animator, which belongs to the source cell; Awake looks one
// up on the copy's own object.
rt::Ref<engine::Component> AnimatedScrollCell::Clone() const {
  auto copy = rt::MakeRef<AnimatedScrollCell>();
  copy->owner_view = owner_view;
  return copy;
}

}  // namespace ui
