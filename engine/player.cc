// The frame loop and the engine world it drives: object lifecycles, deferred destroys, routines
// and scene loads, all on the main thread.
#include "engine/player.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/transform.h"

namespace engine {

Player* Player::current_ = nullptr;

namespace {

// Summed steps can fall just short of the exact value: 0.1 added ten times gives
// 0.9999999999999999. The slack keeps such a fixed step from slipping into the next frame.
constexpr double kFixedStepSlack = 1e-9;
constexpr const char* kPrefsFileName = "player_prefs.txt";

// Runs a callback and logs whatever it throws, so one failing behaviour or handler does not cut
// short the frame or a teardown.
template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    Debug::LogException(std::current_exception());
  }
}

std::string PrefsPath(const std::string& data_path) {
  // An empty data path stays empty; it must not turn into a file at the file system's root.
  return data_path.empty() ? std::string() : data_path + "/" + kPrefsFileName;
}

// The object and its descendants, parents before children.
void CollectTree(GameObject* object, std::vector<rt::Ref<GameObject>>& out) {
  out.emplace_back(object);
  Transform* t = object->TransformPtr();
  if (!t) return;
  for (int i = 0; i < t->ChildCount(); ++i) CollectTree(t->GetChild(i).get()->Owner(), out);
}

}  // namespace

// One routine and what it waits for. Records are allocated one by one, so a reference to one stays
// valid when a routine starts another and the list grows.
struct Player::RoutineRecord {
  enum class Wait { kFrame, kScaled, kUnscaled, kEndOfFrame, kFixed, kOperation, kRoutine };

  rt::Ref<MonoBehaviour> host;
  rt::Ref<rt::Object> routine;
  // Points into the object that routine keeps alive.
  rt::IEnumerator* enumerator = nullptr;  // the routine's interface
  rt::Ref<Coroutine> handle;
  Wait wait = Wait::kFrame;
  // The moment to pass, on the clock the wait uses: scaled, unscaled or fixed time.
  double until = 0;
  // The earliest frame the routine may go on in, whatever else it waits for.
  int32_t resume_frame = 0;
  rt::Ref<AsyncOperation> operation;
  rt::Ref<Coroutine> awaited;
  // A finished record is only marked, because StepRoutines may be walking the list by index; Tick
  // erases it at the frame's end.
  bool dead = false;
  // True while MoveNext runs, which keeps the routine from being entered a second time.
  bool stepping = false;
};

Player::Player(PlayerOptions options)
    : clock_(options.clock),
      persistent_data_path_(std::move(options.persistent_data_path)),
      streaming_assets_path_(options.streaming_assets_path.empty()
                                 ? persistent_data_path_ + "/StreamingAssets"
                                 : std::move(options.streaming_assets_path)),
      platform_(options.platform),
      fixed_delta_(options.fixed_delta_time),
      prefs_(PrefsPath(persistent_data_path_)) {
  static uint64_t next_serial = 0;
  serial_ = ++next_serial;
  if (!clock_) throw std::invalid_argument("Player: a clock is required");
  // Refuses NaN too. A step of zero would keep Tick's fixed loop from ending.
  if (!(fixed_delta_ > 0)) throw std::invalid_argument("Player: the fixed step must be positive");
  if (current_) throw std::logic_error("Player: another player is running");
  start_clock_ = last_clock_ = clock_->Now();
  auto first = rt::MakeRef<Scene>("Untitled");
  scenes_.push_back(first);
  active_scene_ = first;
  // Set last, so a constructor that throws leaves no current player behind.
  current_ = this;
}

Player::~Player() {
  // current_ stays set during the shutdown because teardown callbacks may reach the player through
  // Require.
  Guarded([&] { Shutdown(); });
  current_ = nullptr;
}

Player* Player::Current() { return current_; }

Player& Player::Require() {
  if (!current_) throw std::logic_error("no engine player is running");
  return *current_;
}

// Runs one frame: fixed steps, pending starts, updates, services, routines, late updates and
// end-of-frame routines, then the queued scene work and destroys. Lists that are walked by index
// are compacted only after that.
void Player::Tick() {
  if (shut_down_) throw std::logic_error("Player::Tick after Shutdown");
  if (in_tick_) throw std::logic_error("Player::Tick inside a frame");
  in_tick_ = true;
  double now = clock_->Now();
  // A clock that steps backwards counts as no time passing.
  unscaled_delta_ = std::max(0.0, now - last_clock_);
  last_clock_ = now;
  ++frame_count_;
  // A time scale of 0 stops scaled time and with it the fixed steps, while updates and unscaled
  // time go on.
  delta_ = unscaled_delta_ * time_scale_;
  time_ += delta_;
  unscaled_time_ += unscaled_delta_;

  phase_ = Phase::kFixed;
  // Catches up in whole steps. With a step of 0.02 and a first frame of 0.05, it runs at 0.02 and
  // 0.04; the remaining 0.01 counts towards the next frame.
  while (fixed_time_ + fixed_delta_ <= time_ + kFixedStepSlack) {
    fixed_time_ += fixed_delta_;
    DispatchStarted(&Behaviour::FixedUpdate);
    StepRoutines(RoutineSlot::kFixed);
  }
  phase_ = Phase::kStart;
  // Comes after the fixed steps and before the updates, so a new behaviour gets its first Update
  // in the frame of its Start, but no FixedUpdate before it.
  RunPendingStarts();
  phase_ = Phase::kUpdate;
  DispatchStarted(&Behaviour::Update);
  // By index: a service may bring in another one while it runs.
  for (size_t i = 0; i < services_.size(); ++i) {
    Guarded([&] { services_[i].second->FrameUpdate(); });
  }
  phase_ = Phase::kCoroutines;
  StepRoutines(RoutineSlot::kUpdate);
  phase_ = Phase::kLate;
  DispatchStarted(&Behaviour::LateUpdate);
  phase_ = Phase::kEndOfFrame;
  StepRoutines(RoutineSlot::kEndOfFrame);
  phase_ = Phase::kFrameEnd;
  // Runs before the destroys, so objects that scene callbacks queue for destruction still go in
  // this frame.
  ProcessSceneOps();
  ProcessDestroys();

  // Closes the gaps RemoveSlot left and renumbers the slots to match the new indexes. No dispatch
  // is running here, so entries can move.
  if (behaviour_holes_ > 0) {
    std::erase(behaviours_, nullptr);
    for (size_t i = 0; i < behaviours_.size(); ++i)
      behaviours_[i]->slot_ = static_cast<ptrdiff_t>(i);
    behaviour_holes_ = 0;
  }
  std::erase_if(routines_, [](const auto& r) { return r->dead; });
  // Components destroyed during the frame were held for DispatchStarted's plain pointers; they can
  // go now.
  graveyard_.clear();
  phase_ = Phase::kIdle;
  in_tick_ = false;
}

void Player::Run() {
  using Steady = std::chrono::steady_clock;
  while (!quit_requested_ && !shut_down_) {
    auto frame_start = Steady::now();
    Tick();
    // A rate of 60 gives about 16.7 ms per frame, measured from the frame's start. A frame that
    // took longer is followed by the next without a sleep.
    int rate = target_frame_rate_ > 0 ? target_frame_rate_ : 60;
    std::this_thread::sleep_until(frame_start + std::chrono::duration_cast<Steady::duration>(
                                                    std::chrono::duration<double>(1.0 / rate)));
  }
  Shutdown();
}

// Tears the world down once: quit callbacks first, then services, objects and the remaining lists.
// A repeated call returns at once.
void Player::Shutdown() {
  if (shut_down_) return;
  quitting_ = true;
  for (size_t i = 0; i < behaviours_.size(); ++i) {
    if (Behaviour* b = behaviours_[i]) {
      rt::Ref<Behaviour> keep(b);
      Guarded([&] { b->OnApplicationQuit(); });
    }
  }
  // Not a structured binding: clang 14 cannot capture one in a lambda.
  for (auto& entry : services_) Guarded([&] { entry.second->Clear(); });
  // Scenes and roots are copied because destroying an object edits the lists.
  auto scenes = scenes_;
  if (kept_scene_) scenes.push_back(kept_scene_);
  for (auto& scene : scenes) {
    auto roots = scene->roots_;
    for (auto& root : roots) DestroyGameObjectNow(root.get());
  }
  ProcessDestroys();
  routines_.clear();
  pending_starts_.clear();
  graveyard_.clear();
  scene_ops_.clear();
  resources_.clear();
  builders_.clear();
  services_.clear();
  scene_loaded_handlers_.clear();
  // Saved after the teardown, so preferences written by OnDestroy are kept too.
  Guarded([&] { prefs_.Save(); });
  shut_down_ = true;
}

// ---- objects and behaviours ----

Scene* Player::CreationScene() {
  // While a scene is being built, new objects belong to it, even when an additive load leaves
  // another scene active.
  if (building_scene_) return building_scene_;
  return active_scene_.get();
}

void Player::AddRoot(GameObject* object, Scene* scene) {
  scene->roots_.emplace_back(object);
  object->scene_ = scene;
}

void Player::RemoveRoot(GameObject* object) {
  Scene* scene = object->scene_;
  if (!scene) return;
  auto& roots = scene->roots_;
  auto it = std::find_if(roots.begin(), roots.end(), [&](auto& r) { return r.get() == object; });
  if (it != roots.end()) roots.erase(it);
}

// Brings a behaviour in line with its active and enabled flags: Awake once, then OnEnable or
// OnDisable when the wanted state differs from enable_state_. It does nothing while a scene is
// being built; LoadSceneNow catches up through RefreshTree.
void Player::RefreshBehaviour(Behaviour* b) {
  if (b->IsDestroyed() || building_depth_ > 0) return;
  GameObject* go = b->Owner();
  if (!go || go->destroying_) return;
  // Callbacks may drop the behaviour's last other reference.
  rt::Ref<Behaviour> keep(b);
  bool active = go->active_in_hierarchy_;
  if (active && !b->awoken_) {
    // Set before the call, so a refresh from inside Awake does not wake the behaviour again.
    b->awoken_ = true;
    b->slot_ = static_cast<ptrdiff_t>(behaviours_.size());
    behaviours_.push_back(b);
    Guarded([&] { b->Awake(); });
    // Awake may have destroyed or deactivated the object, so its state is read again.
    if (b->IsDestroyed() || go->destroying_) return;
    active = go->active_in_hierarchy_;
  }
  bool want = active && b->enabled_ && b->awoken_;
  if (want && !b->enable_state_) {
    b->enable_state_ = true;
    // start_pending_ keeps a behaviour that is disabled and enabled again before its Start from
    // being queued twice.
    if (!b->started_ && !b->start_pending_) {
      b->start_pending_ = true;
      pending_starts_.emplace_back(b);
    }
    Guarded([&] { b->OnEnable(); });
  } else if (!want && b->enable_state_) {
    b->enable_state_ = false;
    Guarded([&] { b->OnDisable(); });
  }
}

void Player::RefreshTree(GameObject* object) {
  std::vector<rt::Ref<GameObject>> nodes;
  CollectTree(object, nodes);
  for (auto& node : nodes) {
    if (node->IsDestroyed()) continue;
    // A copy, since callbacks may add or remove components.
    auto components = node->components_;
    for (auto& c : components) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) RefreshBehaviour(b);
    }
  }
}

// Works in two passes: the flags of the whole tree are settled before a callback runs, so
// callbacks see a consistent tree. Parents come first in nodes, so a child's value builds on its
// parent's new one.
void Player::UpdateActiveInHierarchy(GameObject* object) {
  std::vector<rt::Ref<GameObject>> nodes;
  CollectTree(object, nodes);
  std::vector<rt::Ref<GameObject>> changed;
  for (auto& node : nodes) {
    Transform* parent = node->transform_ ? node->transform_->parent_ : nullptr;
    bool value = node->active_self_ && (!parent || parent->Owner()->active_in_hierarchy_);
    if (value != node->active_in_hierarchy_) {
      node->active_in_hierarchy_ = value;
      changed.push_back(node);
    }
  }
  for (auto& node : changed) {
    if (node->IsDestroyed()) continue;
    auto components = node->components_;
    for (auto& c : components) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (!b) continue;
      // Deactivation ends the routines for good; activating the object again does not resume them.
      if (!node->active_in_hierarchy_) StopRoutinesOf(b);
      RefreshBehaviour(b);
    }
  }
}

// Destroys an object with its whole tree in stages: mark, disable, OnDestroy, unlink, release.
// Marking the tree first makes nested destroy and refresh calls from the callbacks return without
// effect.
void Player::DestroyGameObjectNow(GameObject* object) {
  if (object->IsDestroyed() || object->destroying_) return;
  std::vector<rt::Ref<GameObject>> nodes;
  CollectTree(object, nodes);
  for (auto& node : nodes) node->destroying_ = true;
  // The whole tree is disabled before the first OnDestroy, so those callbacks find the other
  // behaviours still in place.
  for (auto& node : nodes) {
    auto components = node->components_;
    for (auto& c : components) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (b && b->enable_state_) {
        b->enable_state_ = false;
        Guarded([&] { b->OnDisable(); });
      }
    }
  }
  for (auto& node : nodes) {
    auto components = node->components_;
    for (auto& c : components) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      // A behaviour that never woke gets no OnDestroy.
      if (b && b->awoken_) Guarded([&] { b->OnDestroy(); });
      if (b) StopRoutinesOf(b);
    }
  }
  Transform* t = object->transform_;
  // Only the top object is unlinked from its parent or scene; links inside the tree are cleared
  // below.
  if (t && t->parent_) {
    auto& siblings = t->parent_->children_;
    std::erase_if(siblings, [&](auto& s) { return s.get() == t; });
    t->parent_ = nullptr;
  } else {
    RemoveRoot(object);
  }
  for (auto& node : nodes) {
    for (auto& c : node->components_) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) RemoveSlot(b);
      c->MarkDestroyed();
    }
    if (node->transform_) {
      node->transform_->children_.clear();
      node->transform_->parent_ = nullptr;
    }
    node->MarkDestroyed();
    node->transform_ = nullptr;
    node->scene_ = nullptr;
    node->active_in_hierarchy_ = false;
    // Kept until the frame ends, because DispatchStarted may still be using one of them through a
    // plain pointer.
    for (auto& c : node->components_) graveyard_.push_back(std::move(c));
    node->components_.clear();
  }
}

void Player::DestroyComponentNow(Component* component) {
  if (component->IsDestroyed()) return;
  GameObject* go = component->Owner();
  // The game object's own teardown takes care of its components.
  if (go && (go->destroying_ || go->IsDestroyed())) return;
  if (dynamic_cast<Transform*>(component)) {
    Debug::LogError("a Transform cannot be destroyed on its own; destroy its game object");
    return;
  }
  rt::Ref<Component> keep(component);
  if (auto* b = dynamic_cast<Behaviour*>(component)) {
    if (b->enable_state_) {
      b->enable_state_ = false;
      Guarded([&] { b->OnDisable(); });
    }
    if (b->awoken_) Guarded([&] { b->OnDestroy(); });
    StopRoutinesOf(b);
    RemoveSlot(b);
  }
  component->MarkDestroyed();
  if (go) {
    auto& list = go->components_;
    // Searched only after the callbacks, which may have changed the list.
    auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == component; });
    if (it != list.end()) {
      graveyard_.push_back(std::move(*it));
      list.erase(it);
    }
  }
}

// Empties the entry instead of erasing it, so other behaviours' slots and a running dispatch keep
// their indexes; Tick closes the gap. A slot of -1 means not listed.
void Player::RemoveSlot(Behaviour* b) {
  if (b->slot_ < 0) return;
  behaviours_[static_cast<size_t>(b->slot_)] = nullptr;
  b->slot_ = -1;
  ++behaviour_holes_;
}

void Player::MoveToScene(GameObject* root, Scene* scene) {
  // Must come first: it finds the old list through scene_, which AddRoot overwrites.
  RemoveRoot(root);
  AddRoot(root, scene);
  std::vector<rt::Ref<GameObject>> nodes;
  CollectTree(root, nodes);
  for (auto& node : nodes) node->scene_ = scene;
}

void Player::KeepAcrossLoads(GameObject* object) {
  if (!IsAlive(object) || !object->transform_) return;
  // The root moves, so keeping a child or one of its components keeps the whole tree.
  GameObject* root = object->transform_->Root().get()->Owner();
  if (!kept_scene_) kept_scene_ = rt::MakeRef<Scene>("DontDestroyOnLoad");
  if (root->scene_ == kept_scene_.get()) return;
  MoveToScene(root, kept_scene_.get());
}

// The copy of one object of a tree: its name, active flag, local placement and the components
// that can be copied, then its children in order.
rt::Ref<GameObject> Player::CopyTree(GameObject* source, Transform* parent, std::string name) {
  auto copy = GameObject::Create(std::move(name));
  // Stays inactive while it is filled, so copied components do not wake before the tree is
  // complete; the caller sets the final state.
  copy->SetActive(false);
  Transform* t = copy->TransformPtr();
  if (parent) t->SetParent(Handle<Transform>(parent), false);
  const Transform* from = source->TransformPtr();
  t->SetLocalPosition(from->LocalPosition());
  t->SetLocalRotation(from->LocalRotation());
  t->SetLocalScale(from->LocalScale());
  for (auto& c : std::vector(source->components_)) {
    if (c.get() == from || c->IsDestroyed()) continue;
    rt::Ref<Component> made = c->Clone();
    // A component whose Clone gives nothing is left out of the copy.
    if (!made) continue;
    auto* source_behaviour = dynamic_cast<Behaviour*>(c.get());
    if (auto* b = dynamic_cast<Behaviour*>(made.get()); b && source_behaviour) {
      // Set before the component is added, so its first refresh already sees the right value.
      b->SetEnabled(source_behaviour->Enabled());
    }
    copy->AddComponent(made);
  }
  for (auto& child : std::vector(from->children_)) {
    GameObject* go = child->Owner();
    if (go->IsDestroyed()) continue;
    auto made = CopyTree(go, t, go->Name());
    // Sets only the child's own flag; the copy's top is still inactive, so nothing wakes yet.
    made->SetActive(go->ActiveSelf());
  }
  return copy.Ref();
}

// Copies a live game object's tree, or runs a prefab's builder on a new object. In both cases the
// copy turns active only once complete, and its behaviours wake then.
rt::Ref<Object> Player::Instantiate(const rt::Ref<Object>& original) {
  if (!original) throw std::invalid_argument("Instantiate: the original is none");
  if (auto* source = dynamic_cast<GameObject*>(original.get())) {
    if (source->IsDestroyed()) {
      throw std::invalid_argument("Instantiate: " + source->Name() + " has been destroyed");
    }
    rt::Ref<GameObject> copy = CopyTree(source, nullptr, source->Name() + "(Clone)");
    copy->SetActive(source->ActiveSelf());
    return copy;
  }
  auto* prefab = dynamic_cast<Prefab*>(original.get());
  if (!prefab || prefab->IsDestroyed()) {
    throw std::invalid_argument("Instantiate: " + original->Name() + " is not a live prefab");
  }
  auto copy = GameObject::Create(prefab->Name() + "(Clone)");
  copy->SetActive(false);
  try {
    prefab->builder_(*copy.get());
  } catch (...) {
    // The half-built object already belongs to a scene, so it is removed before the error goes on
    // to the caller.
    DestroyGameObjectNow(copy.get());
    throw;
  }
  copy->SetActive(prefab->active_);
  return copy.Ref();
}

std::vector<rt::Ref<Component>> Player::ActiveComponents() {
  std::vector<rt::Ref<Component>> found;
  auto visit = [&](auto& self, GameObject* go) -> void {
    // An inactive object hides its whole subtree, so the walk stops here.
    if (!go->active_in_hierarchy_ || go->IsDestroyed()) return;
    for (auto& c : go->components_) {
      if (!c->IsDestroyed()) found.push_back(c);
    }
    for (auto& child : go->transform_->children_) self(self, child->Owner());
  };
  auto scenes = scenes_;
  if (kept_scene_) scenes.push_back(kept_scene_);
  for (auto& scene : scenes) {
    for (auto& root : scene->roots_) visit(visit, root.get());
  }
  return found;
}

void Player::DispatchStarted(void (Behaviour::*message)()) {
  // Fixed at the start, so behaviours that wake during this dispatch wait for the next one.
  size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (!b || !b->enable_state_ || !b->started_) continue;
    // No reference is taken per call: destroyed components wait in the graveyard until the
    // frame is over, so b stays valid even when the message destroys it.
    try {
      (b->*message)();
    } catch (...) {
      Debug::LogException(std::current_exception());
    }
  }
}

void Player::RunPendingStarts() {
  // Taken over as a whole, so behaviours queued by a Start run in the next frame.
  auto pending = std::move(pending_starts_);
  pending_starts_.clear();
  for (auto& b : pending) {
    if (b->IsDestroyed()) continue;
    if (!b->enable_state_) {
      // Disabled before its Start: it waits on with start_pending_ still set, so enabling it does
      // not queue it twice.
      pending_starts_.push_back(b);
      continue;
    }
    b->start_pending_ = false;
    // Set before the call, so a behaviour whose Start throws still gets its updates.
    b->started_ = true;
    Guarded([&] { b->Start(); });
  }
}

void Player::ProcessDestroys() {
  // OnDestroy may queue further objects, so this repeats until nothing is left.
  while (!destroy_queue_.empty()) {
    auto queue = std::move(destroy_queue_);
    destroy_queue_.clear();
    for (auto& object : queue) {
      if (!object->IsDestroyed()) object->DestroyNow();
    }
  }
}

// ---- routines ----

rt::Ref<Coroutine> Player::StartRoutine(MonoBehaviour* host, rt::Ref<rt::Object> routine) {
  if (!routine) throw std::invalid_argument("StartCoroutine: the routine is none");
  rt::IEnumerator* enumerator = rt::AsEnumerator(routine.get());
  if (!enumerator) throw std::invalid_argument("StartCoroutine: the routine is no enumerator");
  if (!IsAlive(host) || !host->Owner() || !host->Owner()->active_in_hierarchy_) {
    throw std::logic_error("StartCoroutine: the behaviour is not on an active game object");
  }
  auto record = std::make_unique<RoutineRecord>();
  record->host = rt::Ref<MonoBehaviour>(host);
  record->routine = std::move(routine);
  record->enumerator = enumerator;
  record->handle = rt::MakeRef<Coroutine>();
  auto handle = record->handle;
  RoutineRecord* r = record.get();
  routines_.push_back(std::move(record));
  // The first step runs at once, up to the first yield, before the caller has the handle.
  StepRoutine(*r);
  return handle;
}

// Marks the end and lets go of what was awaited. Routines waiting on the handle see finished_ at
// their next check.
void Player::FinishRoutine(RoutineRecord& r) {
  r.dead = true;
  r.handle->finished_ = true;
  r.operation = nullptr;
  r.awaited = nullptr;
}

// Runs the routine to its next yield and turns the yielded value into a wait. A routine that ends
// or throws is finished.
void Player::StepRoutine(RoutineRecord& r) {
  using Wait = RoutineRecord::Wait;
  bool more = false;
  rt::Ref<rt::Object> current;
  r.stepping = true;
  try {
    more = r.enumerator->MoveNext();
    if (more) current = r.enumerator->Current();
  } catch (...) {
    Debug::LogException(std::current_exception());
    more = false;
  }
  r.stepping = false;
  // The routine may have been stopped from inside its own step, so no new wait is recorded.
  if (r.dead) return;
  if (!more) {
    FinishRoutine(r);
    return;
  }
  r.operation = nullptr;
  r.awaited = nullptr;
  // The default for a yielded none or an unrecognised value: go on in the next frame's update
  // step.
  r.resume_frame = frame_count_ + 1;
  r.wait = Wait::kFrame;
  rt::Object* value = current.get();
  if (auto* w = dynamic_cast<WaitForSeconds*>(value)) {
    r.wait = Wait::kScaled;
    // Yielding 0.5 seconds at time 10 sets 10.5; the routine resumes in the first later frame
    // whose time reaches that.
    r.until = time_ + w->Seconds();
  } else if (auto* w = dynamic_cast<WaitForSecondsRealtime*>(value)) {
    r.wait = Wait::kUnscaled;
    r.until = unscaled_time_ + w->Seconds();
  } else if (dynamic_cast<WaitForEndOfFrame*>(value)) {
    r.wait = Wait::kEndOfFrame;
    // Yielded before this frame's end-of-frame step: resume in it; otherwise in the next one.
    bool before_end = in_tick_ && phase_ != Phase::kEndOfFrame && phase_ != Phase::kFrameEnd;
    r.resume_frame = before_end ? frame_count_ : frame_count_ + 1;
  } else if (dynamic_cast<WaitForFixedUpdate*>(value)) {
    // The first fixed step after this one, in whichever frame it comes.
    r.wait = Wait::kFixed;
    r.until = fixed_time_;
    // Several fixed steps can fall in one frame, so the current frame is allowed; RoutineReady
    // asks for a fixed time beyond until.
    r.resume_frame = frame_count_;
  } else if (auto* op = dynamic_cast<AsyncOperation*>(value)) {
    r.wait = Wait::kOperation;
    r.operation = rt::Ref<AsyncOperation>(op);
  } else if (auto* co = dynamic_cast<Coroutine*>(value)) {
    r.wait = Wait::kRoutine;
    r.awaited = rt::Ref<Coroutine>(co);
  } else if (value && rt::AsEnumerator(value)) {
    r.wait = Wait::kRoutine;
    try {
      // A yielded enumerator becomes a routine of its own on the same host, and this one waits for
      // its handle. Even if it finishes at once, this one resumes no earlier than the next frame.
      r.awaited = StartRoutine(r.host.get(), current);
    } catch (...) {
      Debug::LogException(std::current_exception());
      FinishRoutine(r);
    }
  }
}

// Decides whether a routine may go on in this slot. A routine whose host is destroyed or inactive
// is finished here.
bool Player::RoutineReady(RoutineRecord& r, RoutineSlot slot) {
  using Wait = RoutineRecord::Wait;
  if (r.dead || r.stepping) return false;
  GameObject* go = r.host->Owner();
  if (r.host->IsDestroyed() || !go || !go->active_in_hierarchy_) {
    FinishRoutine(r);
    return false;
  }
  if (frame_count_ < r.resume_frame) return false;
  RoutineSlot wanted = r.wait == Wait::kEndOfFrame ? RoutineSlot::kEndOfFrame
                       : r.wait == Wait::kFixed    ? RoutineSlot::kFixed
                                                   : RoutineSlot::kUpdate;
  if (slot != wanted) return false;
  switch (r.wait) {
    case Wait::kFrame:
    case Wait::kEndOfFrame:
      return true;
    case Wait::kScaled:
      return time_ >= r.until;
    case Wait::kUnscaled:
      return unscaled_time_ >= r.until;
    case Wait::kFixed:
      return fixed_time_ > r.until;
    case Wait::kOperation:
      return r.operation->IsDone();
    case Wait::kRoutine:
      return r.awaited->finished_;
  }
  return false;
}

void Player::StepRoutines(RoutineSlot slot) {
  // Routines started during the loop have already taken their first step, so they are left out of
  // this pass.
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineRecord* r = routines_[i].get();
    if (RoutineReady(*r, slot)) StepRoutine(*r);
  }
}

void Player::StopRoutine(MonoBehaviour* host, const Coroutine* handle) {
  for (auto& r : routines_) {
    // The host has to match as well, so a behaviour cannot stop another one's routine.
    if (!r->dead && r->host.get() == host && r->handle.get() == handle) FinishRoutine(*r);
  }
}

void Player::StopRoutinesOf(const Behaviour* host) {
  for (auto& r : routines_) {
    if (!r->dead && r->host.get() == host) FinishRoutine(*r);
  }
}

// ---- scenes ----

void Player::RequestSceneOp(SceneOp op) {
  // Inside a frame, or with an operation to complete, the work waits for the frame's end;
  // otherwise it is done at once.
  if (in_tick_ || op.operation) {
    scene_ops_.push_back(std::move(op));
    return;
  }
  PerformSceneOp(op);
}

void Player::PerformSceneOp(SceneOp& op) {
  if (op.load) {
    LoadSceneNow(op.name, op.mode);
  } else {
    auto it =
        std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s->Name() == op.name; });
    if (it != scenes_.end()) UnloadSceneNow(it->get());
  }
  // Finished even when no scene was found, so routines waiting on it go on.
  if (op.operation) op.operation->Finish();
}

void Player::ProcessSceneOps() {
  // A scene callback may request another load, so this repeats until the queue is empty.
  while (!scene_ops_.empty()) {
    auto ops = std::move(scene_ops_);
    scene_ops_.clear();
    for (auto& op : ops) Guarded([&] { PerformSceneOp(op); });
  }
}

void Player::LoadSceneNow(const std::string& name, LoadSceneMode mode) {
  auto builder = builders_.find(name);
  if (builder == builders_.end()) {
    // Returns before anything is unloaded, so an unknown name leaves the current scenes as they
    // are.
    Debug::LogError("scene '" + name + "' cannot be loaded: no builder is registered for it");
    return;
  }
  auto scene = rt::MakeRef<Scene>(name, build_indexes_[name]);
  auto previous = scenes_;
  scenes_.push_back(scene);
  if (mode == LoadSceneMode::kSingle) {
    // Made active before the old scenes go, so their teardown callbacks create objects in the new
    // one.
    active_scene_ = scene;
    for (auto& old : previous) UnloadSceneNow(old.get());
  }
  Scene* outer = building_scene_;
  building_scene_ = scene.get();
  // Holds back Awake and OnEnable until the builder has finished, so behaviours wake in a complete
  // scene.
  ++building_depth_;
  auto build = builder->second;
  Guarded([&] { build(*scene); });
  --building_depth_;
  building_scene_ = outer;
  // Objects the builder kept across loads wake too.
  auto roots = scene->roots_;
  if (kept_scene_)
    roots.insert(roots.end(), kept_scene_->roots_.begin(), kept_scene_->roots_.end());
  for (auto& root : roots) {
    if (!root->IsDestroyed()) RefreshTree(root.get());
  }
  // Handlers may add or remove others, so a copy is walked and each one's token is looked up again
  // before its call.
  auto handlers = scene_loaded_handlers_;
  // Not a structured binding: clang 14 cannot capture one in a lambda.
  for (auto& entry : handlers) {
    const auto& token = entry.first;
    bool still_there = std::any_of(scene_loaded_handlers_.begin(), scene_loaded_handlers_.end(),
                                   [&token](auto& h) { return h.first == token; });
    if (still_there) Guarded([&] { entry.second(*scene, mode); });
  }
}

void Player::UnloadSceneNow(Scene* scene) {
  // Erasing the scene from scenes_ may drop its last other reference.
  rt::Ref<Scene> keep(scene);
  auto roots = scene->roots_;
  for (auto& root : roots) DestroyGameObjectNow(root.get());
  scene->loaded_ = false;
  std::erase_if(scenes_, [&](auto& s) { return s.get() == scene; });
  if (active_scene_.get() == scene) {
    // The first remaining scene becomes the active one; with no scene left there is none.
    active_scene_ = scenes_.empty() ? nullptr : scenes_.front();
  }
}

}  // namespace engine
