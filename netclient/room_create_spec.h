// The settings of a room the client asks the server to create, and of its spatial kind. Plain
// records: the room creation command checks and writes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netclient/typed_variable.h"
#include "netwire/vector3_value.h"
#include "runtime/object.h"

namespace client {

// Four switches the server reads in this order.
struct RoomFlagSetA {
  std::array<bool, 4> flags{};
};
struct RoomFlagSetB {
  std::array<bool, 4> flags{};
};

// The server-side handler of the room: the first two texts are required, the third optional.
struct RoomHandlerSpec {
  std::optional<std::string> first;
  std::optional<std::string> second;
  std::string third;
};

struct AreaBounds {
  std::optional<wire::Vector3Value> lower;
  std::optional<wire::Vector3Value> upper;
};

struct RoomCreateSpec : rt::Object {
  std::optional<std::string> name;
  std::string password;
  std::string group_id;
  bool is_game = false;
  // Sent as 16-bit values.
  int32_t max_users = 0;
  int32_t second_limit = 0;
  int32_t third_limit = 0;
  std::vector<RoomVar> variables;
  std::optional<RoomFlagSetA> flags_a;
  std::optional<RoomFlagSetB> flags_b;
  std::optional<RoomHandlerSpec> handler;
  bool further_flag = false;
};

struct AreaRoomCreateSpec : RoomCreateSpec {
  std::optional<wire::Vector3Value> default_area_size;
  std::optional<AreaBounds> bounds;
  // Sent as 16-bit values.
  int32_t first_value = 0;
  int32_t second_value = 0;
  bool area_flag = false;
};

}  // namespace client
