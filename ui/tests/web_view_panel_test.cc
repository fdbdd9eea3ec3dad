// The web-view panel: its set-up 0.2 s after awake, the frame's button modes, open and close
// (the web view made on the web area again after the page closed it), the history buttons, and
// page messages broadcast to its UI panel.
#include "ui/web_view_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/transform.h"
#include "runtime/array.h"
#include "runtime/string.h"
#include "scripthost/script_bindings.h"
#include "ui/bindings.h"

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;

// Follows a WebViewPanel from its delayed set-up through button modes, opening, closing and page
// messages. The Recorder sits beside the GenericPanelBase on the root object and turns each
// message it receives into a line of text; the panel's own object hangs below that root. The
// fixture fills in the web area, frame and buttons while the panel is inactive and activates it
// last. A test then has to step the clock past the set-up delay before it uses the view.
class Recorder : public MessageReceiver {
 public:
  std::vector<std::string> seen;
  void OnMessage(const std::string& name, const rt::Ref<rt::Object>& sender,
                 const rt::Ref<rt::Array>& args) override {
    // A first argument that is not a managed string gives a null cast and is written as "?". The
    // suffix further down is added only when the sender is a managed WebView.
    auto* text = dynamic_cast<rt::String*>(args->GetValue(0).get());
    seen.push_back(name + " " + (text ? text->ToUtf8() : "?") +
                   (dynamic_cast<engine::WebView*>(sender.get()) ? " from the view" : ""));
  }
};

class WebViewPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AddNativeSurface();
    host::RegisterNativeSurface();
  }

  WebViewPanelTest() {
    auto root = GameObject::Create("Shop");
    root->AddComponent<GenericPanelBase>();
    recorder_ = root->AddComponent<Recorder>();
    auto go = GameObject::Create("Browser");
    go->GetTransform()->SetParent(root->GetTransform());
    area_ = GameObject::Create("Area")->AddComponent<engine::RectTransform>();
    area_->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::kHorizontal, 300);
    area_->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::kVertical, 200);
    frame_ = GameObject::Create("Frame");
    auto button = [&](const char* name) {
      auto b = GameObject::Create(name)->AddComponent<engine::Button>();
      b->GetTransform()->SetParent(frame_->GetTransform());
      return b;
    };
    go->SetActive(false);
    go->AddComponent<PanelMember>();
    panel_ = go->AddComponent<WebViewPanel>();
    panel_->web_area = area_;
    panel_->frame = frame_;
    panel_->back_button = button("Back");
    panel_->forward_button = button("Forward");
    panel_->reload_button = button("Reload");
    panel_->close_button = button("Close");
    go->SetActive(true);
  }

  std::vector<bool> Shown() {
    return {panel_->back_button->GetGameObject()->ActiveSelf(),
            panel_->forward_button->GetGameObject()->ActiveSelf(),
            panel_->reload_button->GetGameObject()->ActiveSelf(),
            panel_->close_button->GetGameObject()->ActiveSelf()};
  }

  // Declared before world_, so it is destroyed after it and the sink is still there while the
  // player is torn down.
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
  Handle<Recorder> recorder_;
  Handle<engine::RectTransform> area_;
  Handle<GameObject> frame_;
  Handle<WebViewPanel> panel_;
};

TEST_F(WebViewPanelTest, SetsUpAfterADelayAndShowsButtonsByMode) {
  world_.Frame(0.1);
  EXPECT_FALSE(panel_->Initialized());
  world_.Frames(2, 0.1);
  ASSERT_TRUE(panel_->Initialized());
  EXPECT_FALSE(frame_->ActiveSelf());
  auto view = area_->GetComponent<engine::WebView>();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->SpinnerWhileLoading());
  // The area is 300 by 200, so its edges lie 150 and 100 from the centre.
  EXPECT_EQ(view->Insets(), (engine::WebViewInsets{100, -150, -100, 150}));

  struct Case {
    int mode;
    // In the order of Shown: back, forward, reload, close. Mode 7 hides even the close button,
    // while 8 and -5 leave only close; unlike -5, mode -1 hides the frame itself.
    std::vector<bool> shown;
  } cases[] = {{0, {true, true, true, true}},    {1, {true, false, false, true}},
               {2, {false, true, false, true}},  {3, {false, false, true, true}},
               {4, {true, true, false, true}},   {5, {false, true, true, true}},
               {6, {true, false, true, true}},   {7, {false, false, false, false}},
               {8, {false, false, false, true}}, {-5, {false, false, false, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The modes run on one panel, so each has to undo what the one before it left: 8 brings the
    // close button back after 7.
    panel_->SetButtons(c.mode);
    EXPECT_TRUE(frame_->ActiveSelf());
    EXPECT_EQ(Shown(), c.shown);
  }
  panel_->SetButtons(-1);
  EXPECT_FALSE(frame_->ActiveSelf());
}

TEST_F(WebViewPanelTest, OpenCloseButtonsAndPageMessages) {
  world_.Frames(3, 0.1);
  auto view = panel_->View();
  panel_->Open("", 0);  // nothing loaded yet: nothing shown
  EXPECT_FALSE(view->IsShown());
  panel_->Open("about:blank", -1);  // mode -1 hides the frame but still loads
  EXPECT_FALSE(frame_->ActiveSelf());
  EXPECT_EQ(view->CurrentUrl(), "about:blank");
  EXPECT_FALSE(view->IsShown());  // shown on load begin, closed again: the frame is closed
  view->LoadHtmlString("<p>two</p>", "file:///two.html");
  EXPECT_TRUE(view->CanGoBack());
  // An empty URL now shows the page already loaded without navigating, and the history still leads
  // back to about:blank.
  panel_->Open("", 0);
  EXPECT_TRUE(frame_->ActiveSelf());
  EXPECT_TRUE(view->IsShown());
  panel_->back_button->Click();
  EXPECT_EQ(view->CurrentUrl(), "about:blank");
  panel_->close_button->Click();
  EXPECT_FALSE(frame_->ActiveSelf());
  // Closing only hides the view: the same object loads the next page below.
  EXPECT_FALSE(view->IsShown());

  view->LoadHtmlString("<p>page</p>", "file:///page.html");
  // The message is recorded within this call, although the panel is closed. Its name starts with
  // that of the panel's object, Browser.
  view->PostMessageFromPage("app://buy?item=7");
  ASSERT_EQ(recorder_->seen.size(), 1u);
  EXPECT_EQ(recorder_->seen[0], std::string("Browser") + WebViewPanel::kMessageSuffix +
                                    " app://buy?item=7 from the view");

  // The page closes its view: the frame closes, and the next use makes a new view on the area.
  panel_->SetButtons(0);
  view->RequestClose();
  EXPECT_FALSE(frame_->ActiveSelf());
  world_.Frame();
  // The handle tests false once the closed view is gone, a frame later. The area's game object
  // survives, so View can put a new component on it.
  EXPECT_FALSE(view);
  auto again = panel_->View();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetGameObject(), area_->GetGameObject());
}

}  // namespace
}  // namespace ui
