// The full web-view panel: a single-instance component with a web area, a frame with back,
// forward, reload and close buttons, and page messages forwarded to its UI panel as one panel
// message (its name: the panel member's object name and kMessageSuffix; the web view as sender;
// the page message's raw URL as the argument). It lives here rather than with the framework's
// small web-view components because it reaches its panel through the panel members.
#pragma once

#include <string>

#include "engine/ui_widgets.h"
#include "engine/web_view.h"
#include "framework/singleton_behaviour.h"
#include "ui/generic_panel_base.h"
#include "ui/panel_member.h"

namespace ui {

class WebViewPanel : public fw::SingletonBehaviour<WebViewPanel> {
 public:
  static constexpr float kInitDelay = 0.2f;
  static constexpr const char* kMessageSuffix = ".WebMessage";

  engine::Handle<engine::RectTransform> web_area;
  engine::Handle<engine::GameObject> frame;
  engine::Handle<engine::Button> back_button, forward_button, reload_button, close_button;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The web view, made on the web area's object when none lives.
  engine::Handle<engine::WebView> View();
  const std::string& Url() const { return url_; }
  void SetUrl(std::string url);
  void Open(std::string url, int32_t button_mode);
  void Close();
  void GoBack();
  void GoForward();
  void Reload();
  void SetButtons(int32_t mode);
  void InitWebView();
  void UpdateInsets();
  void OnMessage(engine::WebView& view, const engine::WebViewMessage& message);
  bool Initialized() const { return initialized_; }

 private:
  engine::Routine InitializeLater();
  void Initialize();

  engine::Handle<engine::WebView> view_;
  engine::Handle<PanelMember> member_;
  std::string url_;
  bool initialized_ = false;
};

}  // namespace ui
