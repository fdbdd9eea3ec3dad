// Clips for the media tests, made at test time with the ffmpeg command: a few frames of H.264
// with AAC sound, 64 x 48, whose upper half is blue and lower half red.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace engine::testing {

struct MediaClips {
  std::filesystem::path folder;
  std::filesystem::path clip;       // 5 frames at 10 per second
  std::filesystem::path truncated;  // its first half

  static constexpr int kWidth = 64, kHeight = 48, kFrames = 5;

  // Empty paths when ffmpeg fails.
  static MediaClips Make(const std::string& name) {
    MediaClips clips;
    clips.folder = std::filesystem::temp_directory_path() /
                   ("media_clips_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(clips.folder);
    std::filesystem::create_directories(clips.folder);
    clips.clip = clips.folder / "clip.mp4";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=64x48:r=10:d=0.5 "
        "-f lavfi -i sine=frequency=440:duration=0.5 "
        "-vf drawbox=x=0:y=0:w=64:h=24:color=blue:t=fill -c:v libx264 -pix_fmt yuv420p "
        "-c:a aac -shortest '" +
        clips.clip.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(clips.clip, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    clips.truncated = clips.folder / "truncated.mp4";
    std::ofstream(clips.truncated, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    return clips;
  }

  std::vector<uint8_t> Bytes() const {
    std::ifstream in(clip, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  }

  void Remove() const {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

}  // namespace engine::testing
