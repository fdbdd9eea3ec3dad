// The users of one room, and the process-wide table of users with the number of rooms that
// reference each of them. Each table has its own lock, held only for one table operation.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "netclient/remote_user.h"
#include "netwire/client_log.h"

namespace client {

class RemoteRoom;

class UserRegistry {
 public:
  // The client's own registry logs to the client's log (none: warnings are dropped).
  explicit UserRegistry(const wire::ClientLog* log);
  // A room's registry logs through the room's registry once the room has one.
  explicit UserRegistry(const RemoteRoom* room);
  virtual ~UserRegistry() = default;
  UserRegistry(const UserRegistry&) = delete;
  UserRegistry& operator=(const UserRegistry&) = delete;

  // Identity among the users by name.
  bool ContainsUser(const RemoteUser& user) const;
  bool ContainsUserId(int32_t id) const;
  rt::Ref<RemoteUser> GetUserById(int32_t id) const;
  // A user whose id is already listed is logged, then replaces the earlier one.
  virtual void AddUser(const rt::Ref<RemoteUser>& user);
  virtual void RemoveUser(const RemoteUser& user);
  std::vector<rt::Ref<RemoteUser>> GetUsers() const;
  void Clear();
  void LogWarning(std::string_view text) const;

 protected:
  void AddListed(const rt::Ref<RemoteUser>& user);
  void RemoveListed(const RemoteUser& user);

 private:
  mutable std::mutex by_name_mutex_;
  std::unordered_map<std::string, rt::Ref<RemoteUser>> by_name_;
  mutable std::mutex by_id_mutex_;
  std::unordered_map<int32_t, rt::Ref<RemoteUser>> by_id_;
  const RemoteRoom* const room_ = nullptr;
  const wire::ClientLog* const log_ = nullptr;
};

// Counts, per user object, the rooms that reference it; a user stays known while any does.
class GlobalUserRegistry : public UserRegistry {
 public:
  explicit GlobalUserRegistry(const wire::ClientLog* log) : UserRegistry(log) {}

  // One more room reference; the first one lists the user.
  void AddUser(const rt::Ref<RemoteUser>& user) override;
  // One room reference fewer.
  void RemoveUser(const RemoteUser& user) override { ReleaseUser(user, false); }
  // Unlists the user when its count reaches 0, or at once when forced. A user without a
  // positive count is logged and left as it is.
  void ReleaseUser(const RemoteUser& user, bool force);

 private:
  // Holding the user keeps its address, the key, from being reused while it is counted.
  struct Count {
    rt::Ref<RemoteUser> user;
    int32_t rooms;
  };
  std::mutex counts_mutex_;
  std::unordered_map<const RemoteUser*, Count> counts_;
};

}  // namespace client
