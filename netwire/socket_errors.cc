// Mapping of host socket errors to the Windows Sockets codes and names.
#include "netwire/socket_errors.h"

#include <netdb.h>

#include <cerrno>

namespace wire {

// Brings errno values and resolver failures into one numbering, that of Windows Sockets, and gives
// names to those codes. A refused connection, for example, goes from ECONNREFUSED to 10061 and
// then to "ConnectionRefused". The functions keep no state, and a code added to either mapping
// needs a matching case in SocketErrorName to get a name.
int SocketErrorFromErrno(int error) {
  switch (error) {
    case EINTR:
      return 10004;
    case EACCES:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
      return 10024;
    // On Linux EAGAIN has the same value, so it lands here too; a separate case for it would not
    // compile there.
    case EWOULDBLOCK:
      return 10035;
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EMSGSIZE:
      return 10040;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
      return 10054;
    case ENOBUFS:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case EPIPE:
      return 10058;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    // Every errno not listed ends here, 0 included, so call this only after a failure.
    default:
      return kSocketErrorNotSocket;
  }
}

// Resolver codes are a separate number space from errno and must not be passed to
// SocketErrorFromErrno. Failures without a case of their own, such as EAI_MEMORY, are reported as
// 11001, host not found.
int SocketErrorFromResolver(int gai_error) {
  switch (gai_error) {
    case EAI_AGAIN:
      return 11002;
    case EAI_FAIL:
      return 11003;
    case EAI_NONAME:
      return 11001;
    default:
      return 11001;
  }
}

// Expects codes already in Windows Sockets numbering, not raw errno values. A code without a name
// comes back as its decimal digits, so 10099 gives "10099" and the result is never empty.
std::string SocketErrorName(int code) {
  switch (code) {
    case 10004:
      return "Interrupted";
    case 10013:
      return "AccessDenied";
    case 10014:
      return "Fault";
    case 10022:
      return "InvalidArgument";
    case 10024:
      return "TooManyOpenSockets";
    case 10035:
      return "WouldBlock";
    case 10036:
      return "InProgress";
    case 10037:
      return "AlreadyInProgress";
    case 10038:
      return "NotSocket";
    case 10040:
      return "MessageSize";
    case 10048:
      return "AddressAlreadyInUse";
    case 10049:
      return "AddressNotAvailable";
    case 10050:
      return "NetworkDown";
    case 10051:
      return "NetworkUnreachable";
    case 10052:
      return "NetworkReset";
    case 10053:
      return "ConnectionAborted";
    case 10054:
      return "ConnectionReset";
    case 10055:
      return "NoBufferSpaceAvailable";
    case 10056:
      return "IsConnected";
    case 10057:
      return "NotConnected";
    case 10058:
      return "Shutdown";
    case 10060:
      return "TimedOut";
    case 10061:
      return "ConnectionRefused";
    case 10064:
      return "HostDown";
    case 10065:
      return "HostUnreachable";
    case 11001:
      return "HostNotFound";
    case 11002:
      return "TryAgain";
    case 11003:
      return "NoRecovery";
    default:
      return std::to_string(code);
  }
}

}  // namespace wire
