// An invitation the client received: who invites, the own user as invitee, the seconds left to
// answer and the inviter's parameters.
#pragma once

#include <atomic>
#include <cstdint>

#include "netclient/remote_user.h"
#include "netwire/typed_data.h"
#include "runtime/object.h"

namespace client {

class InvitationEntry : public rt::Object {
 public:
  InvitationEntry(rt::Ref<RemoteUser> inviter, rt::Ref<RemoteUser> invitee,
                  int32_t seconds_for_reply, rt::Ref<wire::TypedObject> parameters)
      : inviter_(std::move(inviter)),
        invitee_(std::move(invitee)),
        seconds_for_reply_(seconds_for_reply),
        parameters_(std::move(parameters)) {}

  int32_t Id() const { return id_.load(); }
  void SetId(int32_t id) { id_.store(id); }
  const rt::Ref<RemoteUser>& Inviter() const { return inviter_; }
  const rt::Ref<RemoteUser>& Invitee() const { return invitee_; }
  int32_t SecondsForReply() const { return seconds_for_reply_; }
  const rt::Ref<wire::TypedObject>& Parameters() const { return parameters_; }

 private:
  std::atomic<int32_t> id_{0};
  const rt::Ref<RemoteUser> inviter_;
  const rt::Ref<RemoteUser> invitee_;
  const int32_t seconds_for_reply_;
  const rt::Ref<wire::TypedObject> parameters_;
};

}  // namespace client
