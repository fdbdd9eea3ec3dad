// Start steps, page messages, scripts and transitions of the small web-view components.
#include "framework/web_view_panels.h"

#include <charconv>
#include <stdexcept>

#include "engine/game_object.h"
#include "engine/log.h"

namespace fw {
namespace {

using engine::Handle;
using engine::WebView;

// Upper half of the screen: bottom inset half the screen height.
engine::WebViewInsets UpperHalf() { return {0, 0, WebView::ScreenHeightPoints() / 2, 0}; }

// Accepts a text only when all of it is one decimal int32: "-5" passes, while "", " 5", "+5",
// "12a" and "2147483648" fail. Use out only on true, since "12a" stores 12 before the leftover
// letter makes the result false.
bool ParseInt(const std::string& text, int32_t& out) {
  auto end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

// The host object is shared, but each call adds a new component to it, so callers that want a
// single view must keep the handle and check it first.
Handle<WebView> WebViewHosts::AddWebView(bool toolbar_on_show) {
  auto host = engine::GameObject::Find(kHostObjectName);
  if (!host) host = engine::GameObject::Create(kHostObjectName);
  auto view = host->AddComponent<WebView>();
  view->SetToolbarOnShow(toolbar_on_show);
  return view;
}

// A second call keeps the live view. The message handler is added before Load, so no message from
// the page can arrive without a listener.
void WebViewHost::Start() {
  if (view_) return;
  view_ = WebViewHosts::AddWebView(true);
  view_->SetUrl(WebView::ReadOnlyDataFileUrl(kPagePath));
  view_->SetInsets(UpperHalf());
  view_->OnMessageReceived().Add(
      [this](WebView& view, const engine::WebViewMessage& message) { OnMessage(view, message); });
  view_->Load();
  view_->Show(false, 0, 0.4f);
}

void WebViewHost::OnMessage(WebView&, const engine::WebViewMessage& message) {
  if (message.path == kClosePath) {
    if (status) status->SetText("");
    // Destroys only the web view component, not the shared host object, which may carry the views
    // of other panels. Clearing the handle lets a later Start build a new view.
    if (view_) engine::Object::Destroy(Handle<engine::Object>(view_));
    view_ = nullptr;
    return;
  }
  if (message.path != kAddPath) return;
  // Both lookups come before any change to the status text, so a missing argument throws and
  // leaves the old text in place.
  const std::string& first = message.args.at(kFirstKey);
  const std::string& second = message.args.at(kSecondKey);
  int32_t a = 0, b = 0;
  std::string text;
  if (ParseInt(first, a) && ParseInt(second, b)) {
    // Adding as unsigned makes overflow wrap instead of being undefined: 2147483647 + 1 shows as
    // -2147483648.
    int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    // Prints the parsed numbers, not the typed texts, so "007" and "5" give "7 + 5 = 12".
    text = std::to_string(a) + " + " + std::to_string(b) + " = " + std::to_string(sum);
  } else {
    text = kErrorText;
  }
  if (status) status->SetText(text);
}

void WebPagePanel::Start() {
  if (view_) return;
  view_ = WebViewHosts::AddWebView(true);
  view_->SetUrl(WebView::ReadOnlyDataFileUrl(kPagePath));
  view_->SetInsets(UpperHalf());
  view_->OnEvalJavaScriptFinished().Add([this](WebView&, const std::string& result) {
    if (status) status->SetText(result);
  });
  // Drops the handle before agreeing to the close, so Ready reports the page as not ready from
  // then on.
  view_->should_close = [this](WebView&) {
    view_ = nullptr;
    return true;
  };
  view_->Load();
  view_->Show(false, 0, 0.4f);
}

// Checked on each script call, so a change of debug_scripts counts from the next one. A refusal
// writes its reason to the status text; a missing view is reported ahead of disabled scripts.
bool WebPagePanel::Ready() {
  if (!view_) {
    if (status) status->SetText(kNotReadyText);
    return false;
  }
  if (!debug_scripts) {
    if (status) status->SetText(kDisabledText);
    return false;
  }
  return true;
}

void WebPagePanel::AddScript() {
  if (Ready()) view_->AddJavaScript(script_input ? script_input->GetText() : "");
}

// The result does not come back here; the handler added in Start puts it in the status text.
void WebPagePanel::EvaluateScript() {
  if (Ready()) view_->EvaluateJavaScript(script_input ? script_input->GetText() : "");
}

void WebPageOpener::Start() {
  if (url_input) url_input->SetText(kDefaultUrl);
}

// The view stays hidden until its page has loaded, and a failed load is only logged. The handlers
// capture nothing, so they do not depend on this component.
void WebPageOpener::Open() {
  auto view = WebViewHosts::AddWebView(true);
  view->OnLoadComplete().Add([](WebView& v, bool success, const std::string& error) {
    if (success) {
      v.Show(false, 0, 0.4f);
    } else {
      engine::Debug::Log(std::string(kLoadErrorPrefix) + error);
    }
  });
  view->insets_for_orientation = [](WebView&, int32_t) {
    return engine::WebViewInsets{5, 5, 5, 5};
  };
  view->Load(url_input ? url_input->GetText() : "");
}

// Both load methods go through here and so reuse one view, the later page taking the place of the
// earlier.
Handle<WebView> LocalPageLoader::Ensure() {
  if (!view_) view_ = WebViewHosts::AddWebView(true);
  return view_;
}

void LocalPageLoader::LoadLocalPage() {
  auto view = Ensure();
  view->SetUrl(WebView::ReadOnlyDataFileUrl(kPagePath));
  view->Load();
  view->Show(false, 0, 0.4f);
}

void LocalPageLoader::LoadHtmlText() {
  auto view = Ensure();
  view->LoadHtmlString(html_text, "");
  view->Show(false, 0, 0.4f);
}

// The view and its handlers must exist before Load, since the load handler is what sets loaded_.
void WebViewTransitionPanel::Start() {
  CreateWebView();
  view_->Load(url);
}

void WebViewTransitionPanel::CreateWebView() {
  shown_callback_ = [] { engine::Debug::Log(kShownMessage); };
  hidden_callback_ = [] { engine::Debug::Log(kHiddenMessage); };
  // The toolbar flag is off because Toggle and the close handler show and hide the toolbar
  // themselves.
  view_ = WebViewHosts::AddWebView(false);
  view_->OnLoadComplete().Add([this](WebView&, bool success, const std::string& error) {
    if (success) {
      loaded_ = true;
    } else {
      engine::Debug::LogError(std::string(kLoadErrorPrefix) + error);
    }
  });
  view_->should_close = [this](WebView& v) {
    v.Hide(fade, edge, 0.4f, hidden_callback_);
    v.HideToolbar(true);
    // Refusing the close keeps the view and its page, so Toggle can show it again without a new
    // load.
    return false;
  };
}

// Only shows the view; hiding is done by the close handler. Until a load has succeeded it logs and
// loads again, which also serves as the retry after a failure.
void WebViewTransitionPanel::Toggle() {
  if (loaded_) {
    view_->Show(fade, edge, 0.4f, shown_callback_);
    view_->ShowToolbar(true);
    return;
  }
  engine::Debug::Log(kNotLoadedMessage);
  view_->Load(url);
}

void WebViewTransitionPanel::ApplyInsets() {
  auto read = [](const Handle<engine::InputField>& field) {
    std::string text = field ? field->GetText() : "";
    if (text.empty()) return int32_t{0};
    int32_t value = 0;
    if (!ParseInt(text, value)) throw std::invalid_argument("not an int: " + text);
    return value;
  };
  // The braces evaluate left to right, and a bad field throws before SetInsets is called, so the
  // old insets stay. Texts "10", "", "20" and "5" give {10, 0, 20, 5}.
  view_->SetInsets({read(top), read(left), read(bottom), read(right)});
}

}  // namespace fw
