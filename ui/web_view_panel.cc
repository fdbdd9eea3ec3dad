// The web-view panel's set-up, buttons, frame modes and page messages.
#include "ui/web_view_panel.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/transform.h"

namespace ui {

using engine::Handle;
using engine::WebView;

// A duplicate that is not the registered instance stops after the base call, so it never schedules
// set-up and its initialized_ stays false.
void WebViewPanel::Awake() {
  fw::SingletonBehaviour<WebViewPanel>::Awake();
  if (Instance().get() != this) return;
  StartCoroutine(InitializeLater());
}

engine::Routine WebViewPanel::InitializeLater() {
  co_yield rt::MakeRef<engine::WaitForSeconds>(kInitDelay);
  Initialize();
}

void WebViewPanel::Start() { member_ = GetComponent<PanelMember>(); }

void WebViewPanel::Initialize() {
  if (frame) frame->SetActive(false);
  InitWebView();
  if (back_button) back_button->OnClick().AddListener(this, &WebViewPanel::GoBack);
  if (forward_button) forward_button->OnClick().AddListener(this, &WebViewPanel::GoForward);
  if (reload_button) reload_button->OnClick().AddListener(this, &WebViewPanel::Reload);
  if (close_button) close_button->OnClick().AddListener(this, &WebViewPanel::Close);
  // Set only once the button listeners are attached; OnDestroy reads it to decide whether there
  // are any to remove, for instance when the panel dies within the initial delay.
  initialized_ = true;
}

void WebViewPanel::OnDestroy() {
  if (initialized_) {
    if (back_button) back_button->OnClick().RemoveListener(this, &WebViewPanel::GoBack);
    if (forward_button) forward_button->OnClick().RemoveListener(this, &WebViewPanel::GoForward);
    if (reload_button) reload_button->OnClick().RemoveListener(this, &WebViewPanel::Reload);
    if (close_button) close_button->OnClick().RemoveListener(this, &WebViewPanel::Close);
  }
  fw::SingletonBehaviour<WebViewPanel>::OnDestroy();
}

void WebViewPanel::InitWebView() {
  // An existing view returns early, so the handlers below are added once per view rather than on
  // each call.
  if (view_ || !web_area) return;
  view_ = web_area->GetComponent<WebView>();
  if (!view_) {
    view_ = web_area->GetGameObject()->AddComponent<WebView>();
    UpdateInsets();
  }
  view_->SetSpinnerWhileLoading(true);
  // Showing on load begin lets the spinner be seen; a page whose panel was closed while it
  // loaded is closed again when it completes.
  view_->OnLoadBegin().Add([this](WebView& v, const std::string&) { v.Show(true, 0, 0.1f); });
  // An inactive frame at completion means the panel was closed, or opened with mode -1, while the
  // page loaded; Close then hides the page that load begin had shown.
  view_->OnLoadComplete().Add([this](WebView&, bool, const std::string&) {
    if (frame && !frame->ActiveInHierarchy()) Close();
  });
  // When the view itself asks to close, the frame goes with it, and true lets the close proceed.
  view_->should_close = [this](WebView&) {
    if (frame) frame->SetActive(false);
    return true;
  };
  view_->OnMessageReceived().Add(
      [this](WebView& v, const engine::WebViewMessage& message) { OnMessage(v, message); });
}

Handle<WebView> WebViewPanel::View() {
  if (!view_) {
    // A handle to a destroyed view also tests false; clearing it first lets InitWebView find or
    // add a new one and wire its handlers again.
    view_ = nullptr;
    InitWebView();
  }
  return view_;
}

void WebViewPanel::UpdateInsets() {
  if (!view_ || !web_area) return;
  // The area's offsets to its anchors, taken as its rectangle around its pivot (the rect
  // transform keeps its size only), in world space.
  engine::Vector2 size = web_area->RectSize();
  engine::Vector3 scale = web_area->GetTransform()->LossyScale();
  engine::Vector3 lower{-size.x / 2 * scale.x, -size.y / 2 * scale.y, 0};
  engine::Vector3 upper{size.x / 2 * scale.x, size.y / 2 * scale.y, 0};
  // The order is top, left, bottom, right, measured from the pivot at the centre. An 800 by 600
  // area at scale 1 gives 300, -400, -300, 400. Floor rounds towards negative infinity, so -2.5
  // becomes -3.
  view_->SetInsets(
      {static_cast<int32_t>(std::floor(upper.y)), static_cast<int32_t>(std::floor(lower.x)),
       static_cast<int32_t>(std::floor(lower.y)), static_cast<int32_t>(std::floor(upper.x))});
}

void WebViewPanel::SetUrl(std::string url) {
  url_ = std::move(url);
  if (view_) view_->Load(url_);
}

void WebViewPanel::SetButtons(int32_t mode) {
  if (!frame) return;
  if (mode == -1) {
    frame->SetActive(false);
    return;
  }
  frame->SetActive(true);
  // back, forward, reload, close
  static constexpr bool kModes[9][4] = {
      {true, true, true, true},   {true, false, false, true},   {false, true, false, true},
      {false, false, true, true}, {true, true, false, true},    {false, true, true, true},
      {true, false, true, true},  {false, false, false, false}, {false, false, false, true}};
  // Modes 0 to 7 pick their own row; every other value except -1, handled above, falls to row 8,
  // which leaves only close. Mode 4, for example, shows back, forward and close.
  const bool* row = kModes[mode >= 0 && mode <= 7 ? mode : 8];
  const Handle<engine::Button>* buttons[] = {&back_button, &forward_button, &reload_button,
                                             &close_button};
  for (int i = 0; i < 4; ++i) {
    if (*buttons[i]) (*buttons[i])->GetGameObject()->SetActive(row[i]);
  }
}

// The frame is set before loading because the load-complete handler closes the page if the frame
// is inactive. An empty url keeps url_ and fades the current page back in, if there is one;
// otherwise the load-begin handler does the showing.
void WebViewPanel::Open(std::string url, int32_t button_mode) {
  SetButtons(button_mode);
  auto view = View();
  if (!view) return;
  view->Stop();
  UpdateInsets();
  if (url.empty()) {
    if (!view->CurrentUrl().empty()) view->Show(true, 0, 0.4f);
    return;
  }
  url_ = std::move(url);
  view->Load(url_);
}

void WebViewPanel::Close() {
  if (frame) frame->SetActive(false);
  auto view = View();
  if (!view) return;
  view->Hide(true, 0, 0.4f);
  view->Stop();
}

void WebViewPanel::GoBack() {
  auto view = View();
  if (view && view->CanGoBack()) view->GoBack();
}

void WebViewPanel::GoForward() {
  auto view = View();
  if (view && view->CanGoForward()) view->GoForward();
}

void WebViewPanel::Reload() {
  if (auto view = View()) view->Reload();
}

void WebViewPanel::OnMessage(WebView& view, const engine::WebViewMessage& message) {
  // member_ is looked up in Start, so messages arriving earlier are dropped, as are those without
  // a panel. On an object named Shop the broadcast is Shop.WebMessage.
  if (!member_) return;
  auto panel = member_->Panel();
  if (!panel) return;
  panel->Broadcast(member_->GetGameObject()->Name() + kMessageSuffix, rt::Ref<rt::Object>(&view),
                   ObjectArray({rt::String::FromUtf8(message.raw)}));
}

}  // namespace ui
