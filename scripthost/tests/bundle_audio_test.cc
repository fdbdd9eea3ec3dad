// Music and sounds from an asset bundle served by a loopback http.server: the clip loads through
// the bundle manager and plays through the audio manager; an asset of another type, a missing
// asset and a missing host play nothing.
#include "scripthost/bundle_audio.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/tests/wav_bytes.h"
#include "framework/audio_manager.h"
#include "framework/tween_util.h"
#include "runtime/exception.h"
#include "scripthost/bundle_manager.h"
#include "scripthost/tests/content_site.h"

namespace host::testing {
namespace {

// Plays clips from a bundle that SetUp writes into the served folder, then checks what the audio
// manager holds. SetUp publishes the bundle and its manifest, starts the player, and then points
// BundleManager at the server and waits for Initialize, so a test begins with the manifest ready.
// The tests start coroutines on host_ and run frames until these finish; the empty behaviour here
// is there to own those coroutines.
class Host : public engine::MonoBehaviour {};

class BundleAudioTest : public ContentSite {
 protected:
  void SetUp() override {
    engine::BundleContents audio;
    audio.name = "audio";
    audio.hash = std::string(32, 'a');
    // At 8 kHz theme lasts 16000 / 8000 = 2 s and chip 800 / 8000 = 0.1 s. The text asset is there
    // to be asked for as a clip.
    audio.assets = {{"theme", "AudioClip", engine::testing::WavBytes(16000)},
                    {"chip", "AudioClip", engine::testing::WavBytes(800)},
                    {"credits", "TextAsset", {'h', 'i'}}};
    auto bytes = engine::WriteBundle(audio);
    WriteFile(PlatformDir() / "audio", std::string(bytes.begin(), bytes.end()));
    WriteManifestBundle({{"audio", audio.hash, {}}});
    world_ = std::make_unique<engine::TestPlayer>((root_ / "data").string(), platform_);
    BundleManager::SetLogMode(0);
    BundleManager::SetSourceUrl(server_->BaseUrl() + "/" + local_version_);
    auto manifest = BundleManager::Initialize();
    ASSERT_TRUE(manifest);
    ASSERT_TRUE(RunUntil([&] { return manifest->IsDone(); }));
    host_ = engine::GameObject::Create("Host")->AddComponent<Host>();
  }

  engine::Handle<Host> host_;
};

TEST_F(BundleAudioTest, MusicAndSoundComeFromTheBundle) {
  auto music = BundleAudio::PlayMusicFromBundle(host_, "audio", "theme");
  ASSERT_TRUE(RunUntil([&] { return music->IsFinished(); }));
  auto manager = fw::AudioManager::Instance();
  EXPECT_EQ(manager->MusicName(), "theme");
  ASSERT_TRUE(manager->MusicSource());
  EXPECT_TRUE(manager->MusicSource()->IsPlaying());
  EXPECT_FLOAT_EQ(manager->MusicSource()->Clip()->Length(), 2.0f);  // 16000 frames at 8 kHz

  auto sound = BundleAudio::PlaySoundFromBundle(host_, "audio", "chip");
  ASSERT_TRUE(RunUntil([&] { return sound->IsFinished(); }));
  // chip lasts 0.1 s, about six frames of 1/60 s, so the list is read right after the coroutine
  // ends, with no frames in between.
  ASSERT_EQ(manager->ActiveSounds().size(), 1u);
  EXPECT_EQ(manager->ActiveSounds()[0]->Name(), "chip");
}

TEST_F(BundleAudioTest, OtherAssetsMissingOnesAndNoneCallNothing) {
  int calls = 0;
  auto count = [&](const rt::Ref<engine::AudioClip>&) { ++calls; };
  auto text = host_->StartCoroutine(BundleAudio::LoadBundleAsset("audio", "credits", count));
  auto missing = host_->StartCoroutine(BundleAudio::LoadBundleAsset("audio", "nothing", count));
  auto no_bundle = host_->StartCoroutine(BundleAudio::LoadBundleAsset("gone", "theme", count));
  ASSERT_TRUE(RunUntil(
      [&] { return text->IsFinished() && missing->IsFinished() && no_bundle->IsFinished(); }));
  EXPECT_EQ(calls, 0);
  // The counter going from 0 to 1 shows that the callback does run for a clip, so the zero above
  // means something.
  auto loaded = host_->StartCoroutine(BundleAudio::LoadBundleAsset("audio", "chip", count));
  ASSERT_TRUE(RunUntil([&] { return loaded->IsFinished(); }));
  EXPECT_EQ(calls, 1);

  fw::TweenUtil::PlayMusicClip(nullptr);
  fw::TweenUtil::PlaySoundClip(nullptr);
  // Instance() is reached only when a manager is available; having no manager at all passes too.
  EXPECT_FALSE(fw::AudioManager::IsAvailable() &&
               !fw::AudioManager::Instance()->ActiveSounds().empty());
  // An empty owner fails in the call itself, before there is a coroutine to wait for.
  EXPECT_THROW(
      BundleAudio::PlayMusicFromBundle(engine::Handle<engine::MonoBehaviour>(), "audio", "theme"),
      rt::ManagedException);
  auto routine = BundleAudio::LoadBundleAsset("audio", "chip", nullptr);
  EXPECT_THROW(routine->Reset(), rt::ManagedException);  // routines do not reset
}

}  // namespace
}  // namespace host::testing
