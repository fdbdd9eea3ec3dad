// Loading through the web download, history, show and hide timing, scripts and the page's
// message channel.
#include "engine/web_view.h"

#include <algorithm>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/texture.h"
#include "engine/time.h"

namespace engine {
namespace {

// Returns -1 for a character that is no hex digit, which UrlDecode uses to recognise a malformed
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %41 into 4 * 16 + 1 = 65, 'A'. A '%' without two hex digits after it is kept as it stands,
// so "5%" and "%zz" pass through unchanged.
std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<WebViewMessage> WebViewMessage::Parse(const std::string& url) {
  size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  WebViewMessage m;
  m.raw = url;
  m.scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 3);
  size_t query = rest.find('?');
  m.path = UrlDecode(rest.substr(0, query));
  if (query != std::string::npos) {
    std::string q = rest.substr(query + 1);
    size_t start = 0;
    // Splits at '&' and '=' before decoding, so a %26 or %3D inside a value stays part of it.
    // Empty pairs, as in "a=1&&b=2" or after a trailing '&', are skipped.
    while (start <= q.size()) {
      size_t amp = q.find('&', start);
      std::string pair =
          q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      if (!pair.empty()) {
        size_t eq = pair.find('=');
        std::string key = UrlDecode(pair.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1));
        // emplace keeps the first value when a key repeats. A key without '=' gets an empty value.
        m.args.emplace(std::move(key), std::move(value));
      }
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
  }
  return m;
}

std::string WebView::ReadOnlyDataFileUrl(const std::string& path) {
  return "file://" + Application::StreamingAssetsPath() + "/" + path;
}

int32_t WebView::ScreenHeightPoints() {
  return Application::Platform() == RuntimePlatform::kIPhonePlayer ? Screen::Height() / 2 : 0;
}

std::string WebView::OriginOf(const std::string& url) {
  size_t colon = url.find("://");
  if (colon == std::string::npos) return "";
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme == "file") return "file://";
  size_t end = url.find_first_of("/?#", colon + 3);
  std::string host =
      url.substr(colon + 3, end == std::string::npos ? std::string::npos : end - colon - 3);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme + "://" + host;
}

void WebView::AddAllowedOrigin(std::string origin) {
  origin = OriginOf(origin.find("://") == std::string::npos ? origin + "://" : origin);
  if (!origin.empty()) allowed_origins_.push_back(std::move(origin));
}

void WebView::Load() { Begin(url_.empty() ? kDefaultPage : url_, true); }

void WebView::Load(std::string url) {
  url_ = std::move(url);
  Load();
}

// Completes before it returns, with no request involved. The base URL becomes the current address
// and so decides whether the page may send messages.
void WebView::LoadHtmlString(std::string html, std::string base_url) {
  Stop();
  on_load_begin_.Raise(*this, base_url);
  current_url_ = base_url.empty() ? kDefaultPage : base_url;
  page_ = std::move(html);
  Finish(true, "");
}

// Common start of loads, reloads and history moves; record tells Finish whether to add the address
// to the history. The default page completes inside this call, other addresses in a later Update.
// Until then the previous page and its address stay current.
void WebView::Begin(const std::string& url, bool record) {
  Stop();
  loading_url_ = url;
  record_loading_ = record;
  on_load_begin_.Raise(*this, url);
  if (url == kDefaultPage) {
    page_.clear();
    current_url_ = url;
    Finish(true, "");
    return;
  }
  request_ = rt::MakeRef<WebDownload>(url, WebDownload::Headers{}, kMaxPageBytes);
}

void WebView::Update() {
  if (request_ && request_->IsDone()) {
    auto request = std::move(request_);
    // Cleared before Finish raises its event, so a handler sees IsLoading as false and may start a
    // new load without having it overwritten here.
    request_ = nullptr;
    // Copied before Dispose, which replaces the error with its own.
    const std::string error = request->Error();
    if (error.empty()) {
      page_ = request->Text();
      current_url_ = loading_url_;
    }
    request->Dispose();
    Finish(error.empty(), error);
  }
  if (!pending_results_.empty()) {
    // Taken out of the member first: a script evaluated by a handler queues its result for the
    // next Update instead of changing the list being walked.
    auto results = std::move(pending_results_);
    pending_results_.clear();
    for (const auto& result : results) on_eval_.Raise(*this, result);
  }
  if (!timed_.empty()) {
    const double now = Time::UnscaledTime();
    std::vector<Callback> due;
    // Due callbacks are collected first and run afterwards, because a callback may call Show or
    // Hide and so append to timed_.
    std::erase_if(timed_, [&](Timed& t) {
      if (t.due > now) return false;
      due.push_back(std::move(t.call));
      return true;
    });
    for (auto& call : due) call();
  }
}

// A recorded load drops the entries ahead of the current one. With history a, b, c and index 1,
// loading d leaves a, b, d and index 2. Loading the address already at the end adds no second
// entry.
void WebView::Finish(bool success, const std::string& error) {
  if (success && record_loading_) {
    history_.resize(static_cast<size_t>(history_index_ + 1));
    if (history_.empty() || history_.back() != current_url_) history_.push_back(current_url_);
    history_index_ = static_cast<int>(history_.size()) - 1;
  }
  // LoadHtmlString relies on this default, as it does not set the flag itself. It is restored
  // before the event so that a load begun by a handler keeps its own setting.
  record_loading_ = true;
  on_load_complete_.Raise(*this, success, error);
}

void WebView::Reload() {
  if (!current_url_.empty()) Begin(current_url_, false);
}

// Ends the load without raising the completion event. Dispose joins the worker thread, so nothing
// of the old request runs on afterwards.
void WebView::Stop() {
  if (request_) request_->Dispose();
  request_ = nullptr;
}

void WebView::GoBack() {
  if (!CanGoBack()) return;
  // The index moves before the load begins; being unrecorded, the load leaves the list intact and
  // GoForward still has its entries.
  --history_index_;
  Begin(history_[history_index_], false);
}

void WebView::GoForward() {
  if (!CanGoForward()) return;
  ++history_index_;
  Begin(history_[history_index_], false);
}

// Even a zero or negative duration waits for Update, so a completion never runs inside Show or
// Hide. The due time uses the same clock that Update compares with.
void WebView::After(float seconds, Callback completion) {
  if (!completion) return;
  timed_.push_back({Time::UnscaledTime() + std::max(0.0f, seconds), std::move(completion)});
}

// The state changes at once; only the completion waits for the duration. The fade and edge
// arguments have no effect here.
void WebView::Show(bool, int32_t, float duration, Callback completion) {
  shown_ = true;
  if (toolbar_on_show_) toolbar_shown_ = true;
  After(duration, std::move(completion));
}

void WebView::Hide(bool, int32_t, float duration, Callback completion) {
  shown_ = false;
  After(duration, std::move(completion));
}

void WebView::ShowToolbar(bool) { toolbar_shown_ = true; }
void WebView::HideToolbar(bool) { toolbar_shown_ = false; }

// The script runs immediately, and only its result is held back until Update.
void WebView::EvaluateJavaScript(std::string script) {
  evaluated_scripts_.push_back(script);
  pending_results_.push_back(script_engine ? script_engine(script) : "");
}

void WebView::AddJavaScript(std::string script) { added_scripts_.push_back(std::move(script)); }

// The origin is checked before the message is parsed, and it is that of the last page loaded, even
// while another is being fetched. A page without an origin never matches, since no empty origin is
// stored.
void WebView::PostMessageFromPage(const std::string& url) {
  const std::string origin = OriginOf(current_url_);
  bool allowed = origin == "file://" || std::find(allowed_origins_.begin(), allowed_origins_.end(),
                                                  origin) != allowed_origins_.end();
  if (!allowed) {
    Debug::LogWarning("WebView: dropped a message from a page of " +
                      (origin.empty() ? std::string("no origin") : origin));
    return;
  }
  auto message = WebViewMessage::Parse(url);
  if (!message) {
    Debug::LogWarning("WebView: dropped a message that is no message URL");
    return;
  }
  on_message_.Raise(*this, *message);
}

void WebView::RequestClose() {
  bool close = should_close ? should_close(*this) : true;
  if (close) Object::Destroy(Handle<Object>(this));
}

void WebView::ChangeOrientation(int32_t orientation) {
  if (insets_for_orientation) insets_ = insets_for_orientation(*this, orientation);
}

// Callbacks still waiting are dropped without being run. Clearing the function members also
// releases whatever they captured.
void WebView::OnDestroy() {
  Stop();
  timed_.clear();
  should_close = nullptr;
  insets_for_orientation = nullptr;
  script_engine = nullptr;
}

}  // namespace engine
