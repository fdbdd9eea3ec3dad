// The connect-and-login routine's steps.
#include "connection/connect_routine.h"

#include <utility>

#include "engine/log.h"
#include "engine/time.h"
#include "runtime/corelib_text.h"
#include "runtime/string.h"

namespace conn {
namespace {

// User names are the same when they are ordinally equal ignoring case.
bool SameUser(const std::string& a, const std::string& b) {
  // Both names are converted to UTF-16 and upper-cased independently of the user's culture, so
  // "Anna" and "ANNA" both become "ANNA" and match.
  return rt::ToUpperInvariant(rt::Utf8ToUtf16(a)) == rt::ToUpperInvariant(rt::Utf8ToUtf16(b));
}

rt::Ref<rt::Object> FixedStep() { return rt::MakeRef<engine::WaitForFixedUpdate>(); }
rt::Ref<rt::Object> EndOfFrame() { return rt::MakeRef<engine::WaitForEndOfFrame>(); }

std::string ModeName(ServerTransportMode mode) {
  switch (mode) {
    case ServerTransportMode::kLegacy:
      return "Legacy";
    case ServerTransportMode::kBinary:
      return "Binary";
  }
  // Reached only for a number outside the enum, which a managed caller can cast to the type. A
  // mode of 7 is then logged as "7".
  return std::to_string(static_cast<int32_t>(mode));
}

// A routine that cannot run for want of a transport says so whatever the debug setting: the
// module would otherwise wait for answers that never come.
void WarnNoTransport(ServerTransportMode mode) {
  engine::Debug::LogWarning("ConnectRoutine: the " + ModeName(mode) +
                            " mode has no transport; not connecting");
}

}  // namespace

// The body is declared after the manager and the request, so both are already set when Run() is
// called to make it.
ConnectRoutine::ConnectRoutine(rt::Ref<ServerConnectionManager> manager, Request request)
    : manager_(std::move(manager)), request_(std::move(request)), body_(Run().ToEnumerator()) {}

bool ConnectRoutine::MoveNext() {
  // An ended or disposed routine has no body, so further calls keep returning false.
  if (!body_) return false;
  bool more;
  try {
    more = body_->MoveNext();
  } catch (...) {
    // Only a running routine can fail, and it holds Busy: a fault must not keep every later
    // routine from starting.
    body_ = nullptr;
    current_ = nullptr;
    manager_->ClearBusy();
    throw;
  }
  if (more) {
    current_ = body_->Current();
    return true;
  }
  body_ = nullptr;
  current_ = nullptr;
  return false;
}

void ConnectRoutine::Dispose() {
  body_ = nullptr;
  current_ = nullptr;
}

void ConnectRoutine::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  visit(manager_.get());
  if (request_.parameters) visit(request_.parameters.get());
  if (current_) visit(current_.get());
}

void ConnectRoutine::Note(const std::string& line) const {
  if (manager_->Debug()) engine::Debug::Log("ConnectRoutine: " + line);
}

// Used for log lines only. With host "h" and neither port nor zone it gives "h:(same port) zone
// (same zone)".
std::string ConnectRoutine::Address() const {
  return request_.host + ":" + (request_.port ? std::to_string(*request_.port) : "(same port)") +
         " zone " + request_.zone.value_or("(same zone)");
}

// The deadline is stored in the manager and overwritten before each wait, so time spent in one
// wait does not shorten the next. Armed at fixed time 100, it is 115, and TimedOut() turns true
// only past that value.
void ConnectRoutine::ArmDeadline() {
  manager_->SetDeadline(engine::Time::FixedTime() + kTimeoutSeconds);
}

bool ConnectRoutine::TimedOut() const { return engine::Time::FixedTime() > manager_->Deadline(); }

void ConnectRoutine::Finish() { manager_->ClearBusy(); }

// Gives up the attempt and drops the connection as well. It cannot end the coroutine itself, so
// each caller has to co_return straight after it.
void ConnectRoutine::TimeOut() {
  Note("timed out at " + Address());
  manager_->ClearBusy();
  manager_->Disconnect();
}

engine::Routine ConnectRoutine::Run() {
  ServerConnectionManager& m = *manager_;
  const Request& q = request_;
  if (!m.Transport()) WarnNoTransport(m.Mode());
  // Leaving here must not touch Busy, which may belong to another routine. From the next line on
  // this routine holds it, and each later exit has to release it.
  if (m.IsBusy() || !m.Transport() || !m.IsReady()) co_return;
  m.SetBusy(true);
  Note("requested " + Address() + " user " + q.user);

  // These are copies because SetServer replaces the manager's values, while the old address is
  // still needed for the notes.
  const std::string old_host = m.Host();
  const int32_t old_port = m.Port();
  const std::string old_zone = m.Zone();
  const std::string old_address = old_host + ":" + std::to_string(old_port) + " zone " + old_zone;
  // An omitted port or zone cannot count as a change. With the host equal and the port none, only
  // a differing zone makes this true.
  bool changed =
      q.host != old_host || (q.port && *q.port != old_port) || (q.zone && *q.zone != old_zone);
  bool relogin = true;
  if (changed) {
    if (m.IsConnected()) m.Disconnect();
    co_yield FixedStep();
    // The old connection gets as long to close as any other wait.
    ArmDeadline();
    while (m.IsConnected()) {
      co_yield EndOfFrame();
      Note("waiting for " + old_address + " to close");
      if (TimedOut()) {
        TimeOut();
        co_return;
      }
    }
    m.SetServer(q.mode, q.host, q.port, q.zone);
  } else {
    // On an unchanged server the login is skipped only if the same user is already logged in.
    // After a change relogin stays true, since the old login ended with its connection.
    relogin = !(SameUser(m.UserName(), q.user) && m.IsLoggedIn());
  }

  if (!m.Transport()) WarnNoTransport(m.Mode());
  // Asked again because time has passed and SetServer may have altered the mode. Busy is held by
  // now, so this exit goes through Finish().
  if (q.host.empty() || !m.Transport() || !m.IsReady()) {
    Finish();
    co_return;
  }
  co_yield FixedStep();
  if (!m.IsConnected()) m.Connect();
  co_yield FixedStep();

  ArmDeadline();
  while (m.IsConnecting()) {
    co_yield EndOfFrame();
    Note("connecting to " + Address());
    if (TimedOut()) {
      TimeOut();
      co_return;
    }
  }
  // Neither connecting nor connected means the attempt has failed, without waiting for the
  // deadline.
  if (!m.IsConnected()) {
    Note("could not connect to " + Address());
    Finish();
    co_return;
  }

  ArmDeadline();
  // The login is held back until the server has given a session token. A connection that already
  // has one passes straight through.
  while (m.SessionToken().empty()) {
    co_yield EndOfFrame();
    Note("waiting for the session at " + Address());
    if (!m.IsConnected()) {
      Note("not connected");
      Finish();
      co_return;
    }
    if (TimedOut()) {
      TimeOut();
      co_return;
    }
  }
  Note("session ready at " + Address());

  if (relogin) {
    ArmDeadline();
    m.Login(q.user, q.password, q.zone, q.parameters);
    while (m.LoginPending()) {
      co_yield EndOfFrame();
      Note("waiting for the login of " + q.user);
      if (!m.IsConnected()) {
        Finish();
        co_return;
      }
      if (TimedOut()) {
        TimeOut();
        co_return;
      }
    }
  }

  if (m.IsConnected() && m.IsLoggedIn()) {
    Note("logged in as " + m.UserName());
    // Busy is released before the last yield, so another routine may start while this one is still
    // suspended.
    m.ClearBusy();
    co_yield nullptr;
  } else if (m.IsConnected()) {
    // A refused login leaves the connection open, so a later routine for the same server can go
    // straight to logging in.
    m.ClearBusy();
    Note("login of " + q.user + " failed");
  } else {
    m.ClearBusy();
    Note("not connected");
  }
}

}  // namespace conn
