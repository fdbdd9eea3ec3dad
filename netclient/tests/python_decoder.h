// Reads a request's content back through the independent Python frame decoder, so that the
// client's bytes are checked against a codec it does not share.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "netwire/typed_data.h"

namespace client::testing {

// The bodies as the decoder prints them, one line each: "body":[18,[[key,value],...]]} and a line
// break. One run of the decoder for all of them.
inline std::vector<std::string> DecodedByPython(
    const std::vector<const wire::TypedObject*>& contents) {
  std::vector<uint8_t> frames;
  for (const wire::TypedObject* content : contents) {
    const std::vector<uint8_t> body = content->ToBinary()->Bytes();
    frames.insert(frames.end(), {0x80, static_cast<uint8_t>(body.size() >> 8),
                                 static_cast<uint8_t>(body.size() & 0xff)});
    frames.insert(frames.end(), body.begin(), body.end());
  }
  std::string path =
      ::testing::TempDir() + "request_capture_" + std::to_string(::getpid()) + ".bin";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(frames.data()),
             static_cast<std::streamsize>(frames.size()));
  std::string script =
      std::string(std::getenv("HOST_SOURCE_DIR")) + "/netwire/tests/frame_decode.py";
  FILE* pipe = ::popen(("python3 " + script + " " + path).c_str(), "r");
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  std::remove(path.c_str());
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size() - 1;
    std::string line = output.substr(at, end + 1 - at);
    size_t body = line.find("\"body\":");
    lines.push_back(body == std::string::npos ? line : line.substr(body));
    at = end + 1;
  }
  return lines;
}

inline std::string DecodedByPython(const wire::TypedObject& content) {
  std::vector<std::string> lines = DecodedByPython(std::vector<const wire::TypedObject*>{&content});
  return lines.size() == 1 ? lines[0] : std::string();
}

// One typed array as the decoder prints a value, [17,[...]].
inline std::string DecodedByPython(rt::Ref<wire::TypedArray> array) {
  auto holder = wire::TypedObject::NewInstance();
  holder->PutTypedArray("x", std::move(array));
  std::string line = DecodedByPython(*holder);
  const std::string open = "\"body\":[18,[[\"x\",";
  const std::string close = "]]]}\n";
  if (line.rfind(open, 0) != 0 || line.size() < open.size() + close.size()) return line;
  return line.substr(open.size(), line.size() - open.size() - close.size());
}

// A value written with spaces for reading, as the decoder prints it.
inline std::string Compact(std::string value) {
  std::erase(value, ' ');
  return value;
}

// The expected decoder line for a body written with spaces for reading.
inline std::string DecoderLine(std::string body) { return "\"body\":" + Compact(body) + "}\n"; }

}  // namespace client::testing
