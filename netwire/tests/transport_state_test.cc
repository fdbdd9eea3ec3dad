// The transport's state table where it decides more than one field used to, and the channel
// subscriptions that take their handler away when they go.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "netwire/socket_channel.h"
#include "netwire/transport_client.h"

namespace wire {
namespace {

using S = TransportClient::State;
using E = TransportClient::Event;

TEST(TransportStateTest, TheTableDecidesModeAndReconnectionTogether) {
  struct Case {
    S from;
    E event;
    std::optional<S> to;
  };
  const Case cases[] = {
      // The mode cannot change while the tunnel is connected; a closed tunnel ends tunnel mode.
      {S::kTunnelConnected, E::kChooseTunnel, std::nullopt},
      {S::kTunnelConnected, E::kChooseSocket, std::nullopt},
      {S::kTunnelConnected, E::kTunnelClosed, S::kSocket},
      {S::kTunnel, E::kTunnelOpened, S::kTunnelConnected},
      {S::kSocket, E::kTunnelOpened, std::nullopt},
      // A loss starts a reconnection only in socket mode, and a second loss keeps it going.
      {S::kSocket, E::kLost, S::kReconnectAttempt},
      {S::kTunnel, E::kLost, std::nullopt},
      {S::kReconnectAttempt, E::kLost, S::kReconnectAttempt},
      {S::kReconnectWaiting, E::kLost, S::kReconnectWaiting},
      // Only an armed timer starts an attempt; choosing the tunnel ends a reconnection.
      {S::kReconnectAttempt, E::kAttemptStarted, std::nullopt},
      {S::kReconnectWaiting, E::kAttemptStarted, S::kReconnectAttempt},
      {S::kReconnectWaiting, E::kChooseTunnel, S::kTunnel},
      {S::kReconnectAttempt, E::kSessionResumed, S::kSocket},
      {S::kSocket, E::kGivenUp, std::nullopt},
      // A closing transport arms and attempts nothing.
      {S::kClosed, E::kAttemptArmed, std::nullopt},
      {S::kClosed, E::kChooseTunnel, std::nullopt},
      {S::kReconnectWaiting, E::kClose, S::kClosed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TransportClient::NextState(c.from, c.event), c.to)
        << static_cast<int>(c.from) << " on " << static_cast<int>(c.event);
  }
}

TEST(SubscriptionTest, RemovesItsHandlerOnceWhenItGoes) {
  SocketNotifyCallback callback;
  std::vector<int> calls;
  Subscription first = callback.Subscribe([&] { calls.push_back(1); });
  {
    Subscription second = callback.Subscribe([&] { calls.push_back(2); });
    callback();
  }
  callback();
  Subscription moved = std::move(first);
  callback();
  moved = Subscription();
  callback();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 1}));
  EXPECT_FALSE(callback.IsSet());
}

}  // namespace
}  // namespace wire
