// The web-view kit: a page shown over the engine's view, controlled through a component, with a
// message channel from the page back to the app. Headless: a load fetches the page with the web
// download (http, https and file addresses) and reports it when the fetch ends; showing, hiding
// and the toolbar are states with their completion callbacks run after the duration; the page's
// side (messages, close requests, script results) is driven by whoever plays the page (tests).
//
//   view->SetUrl(WebView::ReadOnlyDataFileUrl("page.html"));  view->Load();
//   view->OnMessageReceived().Add([](WebView&, const WebViewMessage& m) { ... });
//   view->PostMessageFromPage("app://add?a=2&b=3");     // the page sends a message
//
// Page messages are delivered only while the current page's origin is one the app allows (local
// pages below the read-only data folder always are); others are dropped with a warning.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/web_download.h"

namespace engine {

struct WebViewInsets {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const WebViewInsets&, const WebViewInsets&) = default;
};

// The kit's events: handlers run in the order added, from a snapshot (a handler may add or
// remove handlers); a fault raised by one reaches the raiser.
template <typename... A>
class WebViewEvent {
 public:
  using Handler = std::function<void(A...)>;
  uint64_t Add(Handler handler) {
    handlers_.emplace_back(++last_id_, std::move(handler));
    return last_id_;
  }
  void Remove(uint64_t id) {
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == id; });
  }
  int Count() const { return static_cast<int>(handlers_.size()); }
  void Raise(A... args) const {
    auto snapshot = handlers_;
    for (auto& entry : snapshot) entry.second(args...);
  }

 private:
  std::vector<std::pair<uint64_t, Handler>> handlers_;
  uint64_t last_id_ = 0;
};

// A message URL from the page: "scheme://path?key=value&key2=value2" (values URL-decoded).
struct WebViewMessage {
  std::string raw;
  std::string scheme;
  std::string path;
  std::map<std::string, std::string> args;

  // None for a text that is no message URL.
  static std::optional<WebViewMessage> Parse(const std::string& url);
};

class WebView : public MonoBehaviour {
 public:
  using Callback = std::function<void()>;
  // Pages longer than this fail to load.
  static constexpr size_t kMaxPageBytes = 8u << 20;
  static constexpr const char* kDefaultPage = "about:blank";

  // The file address of a path below the read-only data folder.
  static std::string ReadOnlyDataFileUrl(const std::string& path);
  // The screen height in points: half the pixels on iOS, 0 elsewhere.
  static int32_t ScreenHeightPoints();

  const std::string& Url() const { return url_; }
  void SetUrl(std::string url) { url_ = std::move(url); }
  const WebViewInsets& Insets() const { return insets_; }
  void SetInsets(WebViewInsets insets) { insets_ = insets; }
  bool ToolbarOnShow() const { return toolbar_on_show_; }
  void SetToolbarOnShow(bool on) { toolbar_on_show_ = on; }
  bool SpinnerWhileLoading() const { return spinner_; }
  void SetSpinnerWhileLoading(bool on) { spinner_ = on; }

  // Loads the URL (the default page when empty); the other form sets it first.
  void Load();
  void Load(std::string url);
  void LoadHtmlString(std::string html, std::string base_url);
  void Reload();
  void Stop();
  bool IsLoading() const { return request_ != nullptr; }

  void Show(bool fade, int32_t edge, float duration, Callback completion = nullptr);
  void Hide(bool fade, int32_t edge, float duration, Callback completion = nullptr);
  bool IsShown() const { return shown_; }
  void ShowToolbar(bool animated);
  void HideToolbar(bool animated);
  bool ToolbarShown() const { return toolbar_shown_; }

  // The result arrives through OnEvalJavaScriptFinished on the next frame.
  void EvaluateJavaScript(std::string script);
  void AddJavaScript(std::string script);
  const std::vector<std::string>& AddedScripts() const { return added_scripts_; }
  const std::vector<std::string>& EvaluatedScripts() const { return evaluated_scripts_; }

  bool CanGoBack() const { return history_index_ > 0; }
  bool CanGoForward() const { return history_index_ + 1 < static_cast<int>(history_.size()); }
  void GoBack();
  void GoForward();
  // The page shown now ("" before the first load completes).
  const std::string& CurrentUrl() const { return current_url_; }
  const std::string& PageContent() const { return page_; }

  // Origins ("scheme://host[:port]") whose pages may message the app.
  void AddAllowedOrigin(std::string origin);
  static std::string OriginOf(const std::string& url);

  WebViewEvent<WebView&, bool, const std::string&>& OnLoadComplete() { return on_load_complete_; }
  WebViewEvent<WebView&, const std::string&>& OnLoadBegin() { return on_load_begin_; }
  WebViewEvent<WebView&, const WebViewMessage&>& OnMessageReceived() { return on_message_; }
  WebViewEvent<WebView&, const std::string&>& OnEvalJavaScriptFinished() { return on_eval_; }
  // Asked when the page wants to close; true lets the kit close (destroy) the web view. Without
  // a handler it closes.
  std::function<bool(WebView&)> should_close;
  // Asked for the insets when the screen turns; none keeps the current insets.
  std::function<WebViewInsets(WebView&, int32_t orientation)> insets_for_orientation;

  // The page's side.
  void PostMessageFromPage(const std::string& url);
  void RequestClose();
  void ChangeOrientation(int32_t orientation);
  // How the page answers scripts; without one every result is "".
  std::function<std::string(const std::string&)> script_engine;

  void Update() override;
  void OnDestroy() override;

 private:
  void Begin(const std::string& url, bool record);
  void Finish(bool success, const std::string& error);
  void After(float seconds, Callback completion);

  std::string url_;
  WebViewInsets insets_;
  bool toolbar_on_show_ = false, spinner_ = false, shown_ = false, toolbar_shown_ = false;
  rt::Ref<WebDownload> request_;
  std::string loading_url_;
  bool record_loading_ = true;
  std::string current_url_, page_;
  std::vector<std::string> history_;
  int history_index_ = -1;
  std::vector<std::string> added_scripts_, evaluated_scripts_, pending_results_;
  std::vector<std::string> allowed_origins_;
  struct Timed {
    double due;
    Callback call;
  };
  std::vector<Timed> timed_;
  WebViewEvent<WebView&, bool, const std::string&> on_load_complete_;
  WebViewEvent<WebView&, const std::string&> on_load_begin_;
  WebViewEvent<WebView&, const WebViewMessage&> on_message_;
  WebViewEvent<WebView&, const std::string&> on_eval_;
};

}  // namespace engine
