// Socket error numbers in the Windows Sockets numbering the protocol layer reports, mapped from
// the host's errno and resolver codes, with their symbolic names.
#pragma once

#include <string>

namespace wire {

// The code for every failure without a number of its own ("not a socket").
inline constexpr int kSocketErrorNotSocket = 10038;

int SocketErrorFromErrno(int error);
int SocketErrorFromResolver(int gai_error);
// The symbolic name of a code, or its decimal number when it has none.
std::string SocketErrorName(int code);

}  // namespace wire
