// The web-view kit and its small components against a loopback Python peer and local pages: the
// shared host object, page messages (with the origin rule), scripts behind the debug setting,
// history, show and hide with their callbacks, close requests and typed insets.
#include "framework/web_view_panels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "framework/tests/web_peer.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using engine::WebView;

// Places web-view components on fresh game objects, steps the engine by frames and checks the
// views, their history, status texts and the log. Local pages lie under the data folder given to
// the player, and remote ones come from the peer. A page load finishes during later frames, so the
// tests wait with FramesUntil for a current URL, a count of events or a log line. Messages from
// the page, close requests and insets act within the call and are checked straight after it. Views
// are components of one shared object, which a test can find by its name.
class WebViewPanelsTest : public ::testing::Test {
 protected:
  WebViewPanelsTest()
      : root_(fs::temp_directory_path() /
              ("web_view_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        peer_(root_ / "www"),
        world_((root_ / "data").string()) {
    fs::create_directories(root_ / "data" / "StreamingAssets" / "web");
    for (const char* page : {"host.html", "scripts.html", "local.html"}) {
      std::ofstream(root_ / "data" / "StreamingAssets" / "web" / page) << "<p>" << page << "</p>";
    }
    peer_.Serve("a.html", "<p>a</p>");
    peer_.Serve("b.html", "<p>b</p>");
  }
  ~WebViewPanelsTest() override { fs::remove_all(root_); }

  // Returns false after 20 s of real time. Callers wrap it in ASSERT_TRUE, so a load that does not
  // finish ends the test before later lines use its result.
  bool FramesUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      world_.Frame(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The component's start has not run when this returns. Tests set public fields first and then
  // run a frame, so that start sees them.
  template <typename T>
  engine::Handle<T> Add() {
    return engine::GameObject::Create("Panel")->AddComponent<T>();
  }

  fs::path root_;
  testing::WebPeer peer_;
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
};

TEST_F(WebViewPanelsTest, HostAnswersPageMessages) {
  auto host = Add<WebViewHost>();
  host->status = host->GetGameObject()->AddComponent<engine::Text>();
  world_.Frame();
  auto view = host->View();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetGameObject()->Name(), WebViewHosts::kHostObjectName);
  EXPECT_TRUE(view->ToolbarOnShow());
  EXPECT_EQ(view->Url(), "file://" + (root_ / "data" / "StreamingAssets").string() + "/" +
                             WebViewHost::kPagePath);
  // Insets are ordered top, left, bottom, right, as the last test shows with {10, 0, 0, -3}. The
  // bottom value of 180 is thus half of the 360 points.
  EXPECT_EQ(view->Insets(), (engine::WebViewInsets{0, 0, 180, 0}));  // 720 pixels, 360 points
  EXPECT_TRUE(view->IsShown());
  // Messages are judged by the page that is current, so one must be loaded before the first is
  // posted. This local page needs no added origin, unlike the remote one in the next test.
  ASSERT_TRUE(FramesUntil([&] { return !view->CurrentUrl().empty(); }));

  struct Case {
    std::string message, status;
  } cases[] = {
      {"app://add?a=2&b=3", "2 + 3 = 5"},
      {"app://add?a=2147483647&b=1", "2147483647 + 1 = -2147483648"},  // wraps
      {"app://add?a=two&b=3", WebViewHost::kErrorText},
      {"app://add?a=%2D4&b=1", "-4 + 1 = -3"},
      {"app://other?a=1&b=1", "-4 + 1 = -3"},  // other paths change nothing
  };
  // The cases run in order against one host, and the last one expects the text left by the case
  // before it. In "%2D4" the percent escape decodes to a minus sign, which gives -4 + 1 = -3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    view->PostMessageFromPage(c.message);
    EXPECT_EQ(host->status->GetText(), c.status);
  }
  // A missing argument throws through to the caller, whereas one that is present but not a number
  // only sets the error text.
  EXPECT_THROW(view->PostMessageFromPage("app://add?a=1"), std::out_of_range);
  view->PostMessageFromPage("app://close");
  EXPECT_EQ(host->status->GetText(), "");
  // The host drops its view during the message itself, while the test's own handle is checked for
  // emptiness after the next frame.
  EXPECT_FALSE(host->View());
  world_.Frame();
  EXPECT_FALSE(view);
}

TEST_F(WebViewPanelsTest, MessagesFromOtherOriginsAreDropped) {
  auto view = WebViewHosts::AddWebView(false);
  int messages = 0;
  view->OnMessageReceived().Add([&](WebView&, const engine::WebViewMessage& m) {
    ++messages;
    EXPECT_EQ(m.args.at("seat"), "3");
  });
  view->Load(peer_.BaseUrl() + "/a.html");
  ASSERT_TRUE(FramesUntil([&] { return !view->CurrentUrl().empty(); }));
  view->PostMessageFromPage("app://sit?seat=3");
  // The page comes from an origin that has not been added, so its message does not reach the
  // listener and is logged instead.
  EXPECT_EQ(messages, 0);
  EXPECT_TRUE(log_.Contains("dropped a message from a page of http://127.0.0.1"));
  // Adding the origin takes effect for the page already loaded, with no reload.
  view->AddAllowedOrigin(peer_.BaseUrl());
  view->PostMessageFromPage("app://sit?seat=3");
  view->PostMessageFromPage("no message");
  // Of three posted texts one is counted: the first came before the origin was allowed, and the
  // last does not have the form of a message.
  EXPECT_EQ(messages, 1);
}

TEST_F(WebViewPanelsTest, HistoryReloadAndLoadEvents) {
  auto view = WebViewHosts::AddWebView(false);
  // Each load adds two entries, one when it begins and one when it completes or fails, so the
  // waits below look for 2, 4, 6 and 8. Going back counts as a load too.
  std::vector<std::string> events;
  view->OnLoadBegin().Add(
      [&](WebView&, const std::string& url) { events.push_back("begin " + url); });
  view->OnLoadComplete().Add([&](WebView&, bool ok, const std::string& error) {
    events.push_back(ok ? "done" : "failed " + error);
  });
  view->Load(peer_.BaseUrl() + "/a.html");
  ASSERT_TRUE(FramesUntil([&] { return events.size() == 2; }));
  view->Load(peer_.BaseUrl() + "/b.html");
  ASSERT_TRUE(FramesUntil([&] { return events.size() == 4; }));
  EXPECT_EQ(view->PageContent(), "<p>b</p>");
  EXPECT_TRUE(view->CanGoBack());
  EXPECT_FALSE(view->CanGoForward());
  view->GoBack();
  ASSERT_TRUE(FramesUntil([&] { return events.size() == 6; }));
  EXPECT_EQ(view->CurrentUrl(), peer_.BaseUrl() + "/a.html");
  EXPECT_TRUE(view->CanGoForward());
  view->Load(peer_.BaseUrl() + "/missing.html");
  ASSERT_TRUE(FramesUntil([&] { return events.size() == 8; }));
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix
  // and leaves the rest of the error text open.
  EXPECT_EQ(events.back().rfind("failed 404", 0), 0u);
  EXPECT_EQ(view->CurrentUrl(), peer_.BaseUrl() + "/a.html");  // a failure keeps the page
  // The failed load has not cut off the forward entry either: b.html can still be reached from
  // a.html.
  EXPECT_TRUE(view->CanGoForward());
}

TEST_F(WebViewPanelsTest, ScriptsRunOnlyInDebugAndReportTheirResult) {
  auto panel = Add<WebPagePanel>();
  panel->status = panel->GetGameObject()->AddComponent<engine::Text>();
  panel->script_input = panel->GetGameObject()->AddComponent<engine::InputField>();
  panel->script_input->SetText("1 + 1");
  // Without a view yet the call only sets the status text, so a button pressed early does no harm.
  panel->EvaluateScript();  // before its start
  EXPECT_EQ(panel->status->GetText(), WebPagePanel::kNotReadyText);
  world_.Frame();
  auto view = panel->View();
  ASSERT_TRUE(view);
  // Returns a marked copy of the script, so the status text proves which script ran and that its
  // result came back.
  view->script_engine = [](const std::string& script) { return "ran " + script; };
  panel->EvaluateScript();
  panel->AddScript();
  EXPECT_EQ(panel->status->GetText(), WebPagePanel::kDisabledText);
  // The refusal happens in the panel: with debug_scripts off nothing reaches the view.
  EXPECT_TRUE(view->EvaluatedScripts().empty());
  panel->debug_scripts = true;
  panel->EvaluateScript();
  panel->AddScript();
  // One entry, not two: the call refused earlier was not kept for later.
  EXPECT_EQ(view->AddedScripts(), std::vector<std::string>{"1 + 1"});
  // The result of an evaluation reaches the status text by the next frame, not necessarily within
  // the call.
  world_.Frame();
  EXPECT_EQ(panel->status->GetText(), "ran 1 + 1");
  view->RequestClose();  // the panel lets it close and forgets it
  EXPECT_FALSE(panel->View());
  panel->EvaluateScript();
  EXPECT_EQ(panel->status->GetText(), WebPagePanel::kNotReadyText);
}

TEST_F(WebViewPanelsTest, OpenerAddsAViewPerOpenAndLogsFailures) {
  auto opener = Add<WebPageOpener>();
  opener->url_input = opener->GetGameObject()->AddComponent<engine::InputField>();
  world_.Frame();
  EXPECT_EQ(opener->url_input->GetText(), WebPageOpener::kDefaultUrl);
  opener->url_input->SetText(peer_.BaseUrl() + "/a.html");
  opener->Open();
  opener->url_input->SetText(peer_.BaseUrl() + "/missing.html");
  opener->Open();
  auto views = engine::GameObject::Find(WebViewHosts::kHostObjectName)->GetComponents<WebView>();
  // The second Open added a view of its own and did not reuse the first, so a failed load leaves
  // the page opened before it untouched.
  ASSERT_EQ(views.size(), 2u);
  ASSERT_TRUE(FramesUntil([&] { return views[0]->IsShown() && log_.Contains("failed to load"); }));
  EXPECT_FALSE(views[1]->IsShown());
  views[0]->ChangeOrientation(1);
  EXPECT_EQ(views[0]->Insets(), (engine::WebViewInsets{5, 5, 5, 5}));
}

TEST_F(WebViewPanelsTest, LocalPagesAndHtmlText) {
  auto loader = Add<LocalPageLoader>();
  // No frame has run since Add, so this call does not depend on the component's start.
  loader->LoadLocalPage();
  ASSERT_TRUE(FramesUntil([&] { return !loader->View()->CurrentUrl().empty(); }));
  EXPECT_EQ(loader->View()->PageContent(), "<p>local.html</p>");
  loader->LoadHtmlText();
  // Checked without a frame in between: HTML text is in place when the call returns, unlike a page
  // that has to be loaded.
  EXPECT_EQ(loader->View()->PageContent(), loader->html_text);
  EXPECT_TRUE(loader->View()->IsShown());
}

TEST_F(WebViewPanelsTest, TransitionsShowHideAndTypedInsets) {
  auto panel = Add<WebViewTransitionPanel>();
  panel->url = peer_.BaseUrl() + "/missing.html";
  // The four input fields must be assigned before ApplyInsets reads them. They are left empty for
  // now.
  for (auto* field : {&panel->top, &panel->left, &panel->bottom, &panel->right}) {
    *field = engine::GameObject::Create("Field")->AddComponent<engine::InputField>();
  }
  world_.Frame();
  // The first load, of a missing page, starts without a call to Toggle. Waiting for its error
  // makes sure that the next Toggle finds nothing loaded.
  ASSERT_TRUE(FramesUntil([&] { return log_.Contains(WebViewTransitionPanel::kLoadErrorPrefix); }));
  panel->Toggle();  // not loaded: loads again
  EXPECT_TRUE(log_.Contains(WebViewTransitionPanel::kNotLoadedMessage));
  panel->url = peer_.BaseUrl() + "/a.html";
  // The URL is read at the time of the call, so the new address is used. Toggle only loads here,
  // and showing the page takes another call once Loaded is true.
  panel->Toggle();
  ASSERT_TRUE(FramesUntil([&] { return panel->Loaded(); }));
  panel->fade = true;
  panel->edge = 2;
  panel->Toggle();
  EXPECT_TRUE(panel->View()->IsShown());
  EXPECT_TRUE(panel->View()->ToolbarShown());
  // The view counts as shown as soon as the transition begins, but the message comes when it is
  // over. The 10 frames below give it 0.5 s.
  EXPECT_FALSE(log_.Contains(WebViewTransitionPanel::kShownMessage));
  world_.Frames(10, 0.05);
  EXPECT_TRUE(log_.Contains(WebViewTransitionPanel::kShownMessage));
  // The panel answers a close request by hiding, so the view and its loaded page can be shown
  // again.
  panel->View()->RequestClose();  // hidden, not closed
  EXPECT_TRUE(panel->View());
  EXPECT_FALSE(panel->View()->IsShown());
  EXPECT_FALSE(panel->View()->ToolbarShown());
  world_.Frames(10, 0.05);
  EXPECT_TRUE(log_.Contains(WebViewTransitionPanel::kHiddenMessage));

  panel->ApplyInsets();
  // Empty fields count as 0.
  EXPECT_EQ(panel->View()->Insets(), (engine::WebViewInsets{0, 0, 0, 0}));
  panel->top->SetText("10");
  panel->right->SetText("-3");
  panel->ApplyInsets();
  // Negative insets are passed on unchanged.
  EXPECT_EQ(panel->View()->Insets(), (engine::WebViewInsets{10, 0, 0, -3}));
  panel->left->SetText("4x");
  // The whole text must be a number: "4x" is refused and not read as 4.
  EXPECT_THROW(panel->ApplyInsets(), std::invalid_argument);
}

}  // namespace
}  // namespace fw
