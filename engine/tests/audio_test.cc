// Audio of the headless engine: clips decoded from content have their real length, hostile
// content is refused with an error line, and sources follow the engine clock, loop, end and are
// held by the listener's pause unless they ignore it.
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asset_bundle.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/tests/wav_bytes.h"

namespace engine {
namespace {

using testing::WavBytes;

// Checks clips on their own, clips loaded from a bundle, and sources playing on a hand-driven
// clock. The clip tests compare lengths and sample counts with the generated WAV bytes and count
// error lines in a log sink. The source tests get their clips from NewSource and move time on only
// through world frames, so each expected position is a sum of frame steps, with a small tolerance
// for rounding.
TEST(AudioClipTest, DecodedClipsHaveTheirRealLength) {
  auto clip = AudioClip::Decode("beep", WavBytes(12000, 2, 8000));
  ASSERT_TRUE(clip);
  // 12000 frames at 8000 per second last 1.5 s. Data counts the samples of both channels, hence
  // 24000 below.
  EXPECT_FLOAT_EQ(clip->Length(), 1.5f);
  EXPECT_EQ(clip->Channels(), 2);
  EXPECT_EQ(clip->Frequency(), 8000);
  EXPECT_EQ(clip->Data().size(), 24000u);
  EXPECT_EQ(clip->LoadState(), AudioDataLoadState::kLoaded);

  // The false argument puts off the samples: the clip exists but stays unloaded and empty until
  // LoadAudioData is called, and unloading takes it back to that state.
  auto lazy = AudioClip::Decode("lazy", WavBytes(4000), false);
  ASSERT_TRUE(lazy);
  EXPECT_EQ(lazy->LoadState(), AudioDataLoadState::kUnloaded);
  EXPECT_TRUE(lazy->Data().empty());
  EXPECT_TRUE(lazy->LoadAudioData());
  EXPECT_EQ(lazy->Data().size(), 4000u);
  EXPECT_TRUE(lazy->UnloadAudioData());
  EXPECT_EQ(lazy->LoadState(), AudioDataLoadState::kUnloaded);
}

TEST(AudioClipTest, HostileContentIsRefusedWithAnErrorLine) {
  std::vector<uint8_t> truncated = WavBytes(8000);
  truncated.resize(60);  // the header claims far more data than there is
  std::vector<uint8_t> too_many_channels = WavBytes(10);
  // Offset 22 is the low byte of the channel count in a WAV header, so the file now claims 64
  // channels.
  too_many_channels[22] = 64;
  std::vector<uint8_t> no_rate = WavBytes(10);
  std::vector<uint8_t> header_only = WavBytes(10);
  // Twelve bytes hold just the RIFF tag, the size and the WAVE tag, with no format or data chunk.
  header_only.resize(12);
  // Bytes 24 to 27 hold the sample rate, which becomes 0.
  for (int i = 24; i < 28; ++i) no_rate[i] = 0;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // False demands a refusal with one error line. True allows either outcome, but a clip that
    // does come back must be shorter than a second.
    bool readable;
  };
  std::vector<Case> cases = {
      {"empty", {}, false},
      {"text", {'h', 'e', 'l', 'l', 'o'}, false},
      {"riff header only", header_only, false},
      {"too many channels", too_many_channels, false},
      {"no sample rate", no_rate, false},
      {"truncated data", truncated, true},
  };
  for (const auto& c : cases) {
    // A new sink for each case keeps the error counts apart.
    MemoryLogSink log;
    auto clip = AudioClip::Decode(c.name, c.bytes);
    if (!c.readable) {
      EXPECT_FALSE(clip) << c.name;
      EXPECT_EQ(log.Count(LogType::kError), 1u) << c.name;
    } else if (clip) {
      // What decodes is what counts, not what the header claims.
      EXPECT_LT(clip->Length(), 1.0f) << c.name;
    }
  }
}

TEST(AudioClipTest, BundleAudioAssetsLoadAsDecodedClips) {
  TestPlayer world;
  MemoryLogSink log;
  BundleContents contents;
  contents.name = "audio";
  contents.assets = {{"theme", AudioClip::kTypeName, WavBytes(16000, 1, 8000)},
                     {"broken", AudioClip::kTypeName, {'n', 'o', 'p', 'e'}}};
  auto bundle = rt::MakeRef<AssetBundle>(contents);
  auto request = bundle->LoadAssetAsync("theme", AudioClip::kTypeName);
  // The asset is read straight from the request, without a frame in between.
  auto clip = rt::DynamicRefCast<AudioClip>(request->Asset());
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->Length(), 2.0f);
  EXPECT_EQ(bundle->LoadAsset("theme").get(), clip.get());
  EXPECT_FALSE(bundle->LoadAsset("broken", AudioClip::kTypeName));
  // The one error comes from the broken asset; the theme loaded without any.
  EXPECT_EQ(log.Count(LogType::kError), 1u);
}

class AudioSourceTest : public ::testing::Test {
 protected:
  Handle<AudioSource> NewSource(float seconds, bool loop = false) {
    auto source = GameObject::Create("speaker")->AddComponent<AudioSource>();
    // At 1000 samples per second, the count is the length in milliseconds: 1.0 s gives 1000
    // samples.
    source->SetClip(AudioClip::Create("tone", static_cast<int32_t>(seconds * 1000), 1, 1000));
    source->SetLoop(loop);
    return source;
  }
  TestPlayer world_;
};

TEST_F(AudioSourceTest, PlaysOnTheEngineClockAndEnds) {
  auto once = NewSource(1.0f);
  auto looped = NewSource(1.0f, true);
  once->Play();
  looped->Play();
  world_.Frames(6, 0.1);
  EXPECT_TRUE(once->IsPlaying());
  EXPECT_NEAR(once->Time(), 0.6f, 1e-4);
  // Twelve frames make 1.2 s. The single play has ended and its position is back at 0, while the
  // looped one has wrapped to 0.2 s.
  world_.Frames(6, 0.1);
  EXPECT_FALSE(once->IsPlaying());
  EXPECT_EQ(once->Time(), 0.0f);
  EXPECT_TRUE(looped->IsPlaying());
  EXPECT_NEAR(looped->Time(), 0.2f, 1e-4);
}

// Both sources reach 1.0 s before the pause. During the next second the held one stays there and
// reports that it is not playing, while the other goes on to 2.0 s. After the pause the held
// source continues to 1.5 s without a second Play.
TEST_F(AudioSourceTest, ListenerPauseHoldsAllButTheSourcesThatIgnoreIt) {
  auto held = NewSource(5.0f);
  auto free = NewSource(5.0f);
  free->SetIgnoreListenerPause(true);
  held->Play();
  free->Play();
  world_.Frames(2, 0.5);
  AudioListener::SetPause(true);
  world_.Frames(2, 0.5);
  EXPECT_FALSE(held->IsPlaying());
  EXPECT_TRUE(free->IsPlaying());
  EXPECT_NEAR(held->Time(), 1.0f, 1e-4);
  EXPECT_NEAR(free->Time(), 2.0f, 1e-4);
  AudioListener::SetPause(false);
  world_.Frame(0.5);
  EXPECT_TRUE(held->IsPlaying());
  EXPECT_NEAR(held->Time(), 1.5f, 1e-4);
}

TEST_F(AudioSourceTest, WithoutAClipNothingPlays) {
  auto source = GameObject::Create("silent")->AddComponent<AudioSource>();
  source->Play();
  EXPECT_FALSE(source->IsPlaying());
  auto playing = NewSource(2.0f);
  playing->Play();
  // Deactivating the object ends playback at once, with no frame needed.
  playing->GetGameObject()->SetActive(false);
  EXPECT_FALSE(playing->IsPlaying());
}

}  // namespace
}  // namespace engine
