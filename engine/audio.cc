// Clips decoded with libsndfile from memory, and sources whose play position is brought up to
// the engine clock whenever it is read or its state changes.
#include "engine/audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player.h"
#include "engine/time.h"

namespace engine {
namespace {

// libsndfile reads the clip's bytes through these callbacks.
struct MemoryReader {
  // The span borrows the clip's bytes, so the memory behind it must outlive the decoder that reads
  // it.
  std::span<const uint8_t> bytes;
  sf_count_t offset = 0;
};

sf_count_t GetLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryReader*>(user)->bytes.size());
}

// Targets from 0 to the size inclusive are accepted. In a 100-byte clip, SEEK_END with -10 lands
// on 90, while +1 returns -1 and leaves the offset unchanged.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* r = static_cast<MemoryReader*>(user);
  sf_count_t size = static_cast<sf_count_t>(r->bytes.size());
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->offset : size;
  sf_count_t target = base + offset;
  if (target < 0 || target > size) return -1;
  r->offset = target;
  return r->offset;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* r = static_cast<MemoryReader*>(user);
  sf_count_t left = static_cast<sf_count_t>(r->bytes.size()) - r->offset;
  // A request past the end is shortened: with 30 bytes left, asking for 50 copies 30, and the next
  // call returns 0, which signals end of data.
  sf_count_t n = std::clamp<sf_count_t>(count, 0, std::max<sf_count_t>(left, 0));
  if (n > 0) std::memcpy(out, r->bytes.data() + r->offset, static_cast<size_t>(n));
  r->offset += n;
  return n;
}

// Fills the write slot of the callback table; the decoder opens in SFM_READ mode, so there is
// nothing to store.
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryReader*>(user)->offset; }

// An open decoder over a byte range; closes itself.
class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> bytes) : reader_{bytes} {
    SF_VIRTUAL_IO io{&GetLength, &Seek, &Read, &Write, &Tell};
    // libsndfile copies the callback table, so a local will do, but it keeps the address of
    // reader_ for later reads. SF_INFO must have a zero format when opening for reading, hence the
    // braces on info_.
    file_ = sf_open_virtual(&io, SFM_READ, &info_, &reader_);
  }
  ~Decoder() {
    if (file_) sf_close(file_);
  }
  // A copy would close the same handle twice and leave the library pointing at the other object's
  // reader_.
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  SNDFILE* File() const { return file_; }
  const SF_INFO& Info() const { return info_; }
  std::string Error() const { return sf_strerror(file_); }

 private:
  MemoryReader reader_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
};

// Checks a header's figures; empty when they are acceptable.
std::string BadFigures(int64_t frames, int channels, int frequency) {
  if (channels < 1 || channels > AudioClip::kMaxChannels) return "unsupported channel count";
  if (frequency < 1 || frequency > 1000000) return "unsupported sample rate";
  // Dividing the limit avoids overflow in frames * channels; channels is known to be at least 1
  // here. In stereo the limit is 16777216 / 2 = 8388608 frames.
  if (frames < 0 || frames > AudioClip::kMaxSamples / channels) return "too many samples";
  return "";
}

// The listener's state, reset when a new player starts.
struct ListenerState {
  uint64_t world = 0;
  bool pause = false;
  float volume = 1;
  std::vector<AudioSource*> sources;
};

ListenerState& Listener() {
  // Never destroyed: sources may go away during static teardown.
  static ListenerState& state = *new ListenerState;
  // Serial 0 stands for having no player. A changed serial resets pause and volume but keeps the
  // source list, since those objects still exist.
  uint64_t world = Player::Current() ? Player::Current()->Serial() : 0;
  if (state.world != world) {
    state.world = world;
    state.pause = false;
    state.volume = 1;
  }
  return state;
}

double Now() { return Player::Current() ? engine::Time::UnscaledTime() : 0.0; }

}  // namespace

rt::Ref<AudioClip> AudioClip::Create(std::string name, int32_t length_samples, int32_t channels,
                                     int32_t frequency) {
  // Zero is refused here because BadFigures accepts it, as a decoded header may declare no frames.
  if (length_samples <= 0) throw std::invalid_argument("AudioClip::Create: no samples");
  if (std::string bad = BadFigures(length_samples, channels, frequency); !bad.empty()) {
    throw std::invalid_argument("AudioClip::Create: " + bad);
  }
  auto clip = rt::MakeRef<AudioClip>(std::move(name), channels, frequency, length_samples);
  clip->samples_.assign(static_cast<size_t>(length_samples) * static_cast<size_t>(channels), 0.0f);
  clip->state_ = AudioDataLoadState::kLoaded;
  return clip;
}

rt::Ref<AudioClip> AudioClip::Decode(std::string name, std::span<const uint8_t> bytes,
                                     bool preload_audio_data) {
  if (bytes.size() > kMaxEncodedBytes) {
    Debug::LogError("Cannot read the audio clip " + name + ": the content is too large");
    return nullptr;
  }
  Decoder decoder(bytes);
  if (!decoder.File()) {
    Debug::LogError("Cannot read the audio clip " + name + ": " + decoder.Error());
    return nullptr;
  }
  const SF_INFO& info = decoder.Info();
  if (std::string bad = BadFigures(info.frames, info.channels, info.samplerate); !bad.empty()) {
    Debug::LogError("Cannot read the audio clip " + name + ": " + bad);
    return nullptr;
  }
  auto clip = rt::MakeRef<AudioClip>(std::move(name), info.channels, info.samplerate, info.frames);
  // The encoded bytes are copied into the clip, so the caller may free its own and LoadAudioData
  // can decode again after an unload.
  clip->encoded_.assign(bytes.begin(), bytes.end());
  clip->preload_ = preload_audio_data;
  if (preload_audio_data && !clip->LoadAudioData()) return nullptr;
  return clip;
}

AudioClip::AudioClip(std::string name, int32_t channels, int32_t frequency, int64_t frames)
    : Object(std::move(name)), channels_(channels), frequency_(frequency), frames_(frames) {}

float AudioClip::Length() const {
  return static_cast<float>(static_cast<double>(frames_) / frequency_);
}

bool AudioClip::LoadAudioData() {
  if (state_ == AudioDataLoadState::kLoaded) return true;
  // A clip with neither samples nor encoded bytes has nothing to decode; its state stays as it
  // was.
  if (encoded_.empty()) return false;
  Decoder decoder(encoded_);
  if (!decoder.File()) {
    Debug::LogError("Cannot decode the audio clip " + Name() + ": " + decoder.Error());
    state_ = AudioDataLoadState::kFailed;
    return false;
  }
  // The header's frame count can claim more than the data holds; what decodes is the truth.
  std::vector<float> samples(static_cast<size_t>(frames_) * static_cast<size_t>(channels_));
  sf_count_t read = sf_readf_float(decoder.File(), samples.data(), frames_);
  if (read < 0) read = 0;
  samples.resize(static_cast<size_t>(read) * static_cast<size_t>(channels_));
  // If a stereo header claims 44100 frames but 1000 decode, the buffer shrinks from 88200 floats
  // to 2000 and frames_ becomes 1000, so Length() follows the real data.
  frames_ = read;
  samples_ = std::move(samples);
  state_ = AudioDataLoadState::kLoaded;
  return true;
}

bool AudioClip::UnloadAudioData() {
  // A clip from Create has no encoded bytes to restore its samples from, so its data is kept.
  if (encoded_.empty()) return false;
  samples_.clear();
  samples_.shrink_to_fit();
  state_ = AudioDataLoadState::kUnloaded;
  return true;
}

AudioSource::AudioSource() { Listener().sources.push_back(this); }

AudioSource::~AudioSource() { std::erase(Listener().sources, this); }

void AudioSource::SetClip(rt::Ref<AudioClip> clip) {
  if (clip.get() == clip_.get()) return;
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

void AudioSource::SetPriority(int32_t priority) { priority_ = std::clamp(priority, 0, 256); }

void AudioSource::SetIgnoreListenerPause(bool ignore) {
  // Time up to now is counted under the old flag; changing it first would apply the new rule to
  // time already past.
  Sync();
  ignore_listener_pause_ = ignore;
}

void AudioSource::SetSpatialBlend(float blend) { spatial_blend_ = std::clamp(blend, 0.0f, 1.0f); }

void AudioSource::Play() {
  if (!IsAlive(clip_.get())) return;
  if (clip_->LoadState() != AudioDataLoadState::kLoaded && !clip_->LoadAudioData()) return;
  if (clip_->Samples() == 0) return;
  playing_ = true;
  paused_ = false;
  position_ = 0;
  // Without this, the next Sync would add the time since the previous one to the new position.
  synced_at_ = Now();
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0;
}

void AudioSource::Pause() {
  Sync();
  // Sync may just have ended a non-looping clip, so only a source still playing becomes paused.
  paused_ = playing_;
}

void AudioSource::UnPause() {
  Sync();
  paused_ = false;
}

bool AudioSource::IsPlaying() {
  Sync();
  return playing_ && !paused_ && !HeldByListener();
}

float AudioSource::Time() {
  Sync();
  return static_cast<float>(position_);
}

void AudioSource::Awake() {
  if (play_on_awake_) Play();
}

void AudioSource::OnDisable() { Stop(); }

bool AudioSource::HeldByListener() const { return Listener().pause && !ignore_listener_pause_; }

void AudioSource::Sync() {
  double now = Now();
  double elapsed = now - synced_at_;
  // The timestamp advances even while the source is held, so paused time is dropped, not added on
  // resume.
  synced_at_ = now;
  if (!playing_ || paused_ || HeldByListener() || elapsed <= 0) return;
  if (!IsAlive(clip_.get()) || clip_->Samples() == 0) {
    Stop();
    return;
  }
  double length = clip_->Length();
  position_ += elapsed;
  if (position_ < length) return;
  if (loop_) {
    // A long frame can span several loops: at position 5.5 in a 2 second clip, the remainder is
    // 1.5. The length is above zero because empty clips were stopped earlier.
    position_ = std::fmod(position_, length);
  } else {
    Stop();
  }
}

bool AudioListener::Pause() { return Listener().pause; }

void AudioListener::SetPause(bool pause) {
  ListenerState& state = Listener();
  if (state.pause == pause) return;
  // Each source is settled under the old pause state. One at 2 s, last synced at clock 10 and
  // paused at 13, moves to 5 s; lifting the pause at 20 syncs while still held, so it stays at 5.
  for (AudioSource* source : state.sources) source->Sync();
  state.pause = pause;
}

float AudioListener::Volume() { return Listener().volume; }

void AudioListener::SetVolume(float volume) { Listener().volume = std::clamp(volume, 0.0f, 1.0f); }

}  // namespace engine
