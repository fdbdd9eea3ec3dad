// The small web-view components: a page of the read-only data folder that answers page messages
// (WebViewHost), one that runs scripts typed by the user (WebPagePanel), a page from a URL typed
// by the user (WebPageOpener), a local page or an HTML text (LocalPageLoader), and show and hide
// with fades, edges and typed insets (WebViewTransitionPanel). Each puts its web view on one
// shared host object found by name (made when missing).
//
// Scripts typed into WebPagePanel run only while its debug setting is on; page messages reach
// WebViewHost only from the origins its web view allows (local pages always).
#pragma once

#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/ui_widgets.h"
#include "engine/web_view.h"

namespace fw {

class WebViewHosts {
 public:
  static constexpr const char* kHostObjectName = "WebViewHost";
  // A new web view on the shared host object; the toolbar-on-show flag as given.
  static engine::Handle<engine::WebView> AddWebView(bool toolbar_on_show);
};

class WebViewHost : public engine::MonoBehaviour {
 public:
  static constexpr const char* kPagePath = "web/host.html";
  static constexpr const char* kClosePath = "close";
  static constexpr const char* kAddPath = "add";
  static constexpr const char* kFirstKey = "a";
  static constexpr const char* kSecondKey = "b";
  static constexpr const char* kErrorText = "Not a number";

  engine::Handle<engine::Text> status;

  void Start() override;
  // A missing argument of the add message is a lookup fault (std::out_of_range).
  void OnMessage(engine::WebView& view, const engine::WebViewMessage& message);
  const engine::Handle<engine::WebView>& View() const { return view_; }

 private:
  engine::Handle<engine::WebView> view_;
};

class WebPagePanel : public engine::MonoBehaviour {
 public:
  static constexpr const char* kPagePath = "web/scripts.html";
  static constexpr const char* kNotReadyText = "The page is not ready";
  static constexpr const char* kDisabledText = "Scripts are off";

  engine::Handle<engine::Text> status;
  engine::Handle<engine::InputField> script_input;
  // Typed scripts run only while this is on.
  bool debug_scripts = false;

  void Start() override;
  void AddScript();
  void EvaluateScript();
  const engine::Handle<engine::WebView>& View() const { return view_; }

 private:
  bool Ready();
  engine::Handle<engine::WebView> view_;
};

class WebPageOpener : public engine::MonoBehaviour {
 public:
  static constexpr const char* kDefaultUrl = "https://example.com/";
  static constexpr const char* kLoadErrorPrefix = "WebPageOpener: the page failed to load: ";

  engine::Handle<engine::InputField> url_input;

  void Start() override;
  // Every call adds another web view to the host object.
  void Open();
};

class LocalPageLoader : public engine::MonoBehaviour {
 public:
  static constexpr const char* kPagePath = "web/local.html";

  std::string html_text = "<html><body>local</body></html>";

  void LoadLocalPage();
  void LoadHtmlText();
  const engine::Handle<engine::WebView>& View() const { return view_; }

 private:
  engine::Handle<engine::WebView> Ensure();
  engine::Handle<engine::WebView> view_;
};

class WebViewTransitionPanel : public engine::MonoBehaviour {
 public:
  static constexpr const char* kUrl = "https://example.com/transition";
  static constexpr const char* kShownMessage = "WebViewTransitionPanel: shown";
  static constexpr const char* kHiddenMessage = "WebViewTransitionPanel: hidden";
  static constexpr const char* kNotLoadedMessage = "WebViewTransitionPanel: not loaded yet";
  static constexpr const char* kLoadErrorPrefix = "WebViewTransitionPanel: load failed: ";

  std::string url = kUrl;
  bool fade = false;
  int32_t edge = 0;
  engine::Handle<engine::InputField> top, left, bottom, right;

  void Start() override;
  void Toggle();
  // Empty fields count 0; other texts must be ints (a format fault, std::invalid_argument).
  void ApplyInsets();
  bool Loaded() const { return loaded_; }
  const engine::Handle<engine::WebView>& View() const { return view_; }

 private:
  void CreateWebView();
  engine::Handle<engine::WebView> view_;
  bool loaded_ = false;
  std::function<void()> shown_callback_, hidden_callback_;
};

}  // namespace fw
