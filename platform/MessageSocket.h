#pragma once

#include <cstddef>
#include <string>

namespace qel {

// Local message sockets (AF_UNIX, SOCK_SEQPACKET) on a path, in place of the original
// platform's message-mode named pipes: every send is one message and every receive takes
// one whole message. Failing calls return their failure value with errno kept for
// LastMessageSocketError. Descriptors are close-on-exec and sends never raise SIGPIPE.
// Stateless and thread-safe; a descriptor belongs to whoever made it.

// The errno of the calling thread's last failed call.
int LastMessageSocketError();

// Longest path a message socket can have (the address's own limit).
std::size_t MaxMessageSocketPath();

// A listening socket at path, or -1. An existing socket file at path is replaced (the
// caller owns the name); any other file there is left alone and the call fails.
// owner_only: the socket file gets mode 0600, so only the same user can connect.
int CreateMessageListener(const std::string& path, bool owner_only, int backlog);
// The next waiting client as a non-blocking descriptor, or -1 (errno EAGAIN: none waits).
int AcceptMessageClient(int listener);
// A client connected to the listener at path (blocking), or -1.
int ConnectMessageSocket(const std::string& path);

// Receives one message of at most capacity bytes: its size, 0 when the peer closed, -1 on
// an error or when nothing waits on a non-blocking descriptor. truncated is set when the
// message was longer than capacity (the rest of it is gone).
long ReceiveMessage(int socket, char* buffer, std::size_t capacity, bool& truncated);
// Sends one whole message without waiting for room: false when it could not be sent at
// once (no room, peer gone, error).
[[nodiscard]] bool SendMessageNow(int socket, const char* data, std::size_t size);
// Sends one whole message, waiting for room on a blocking descriptor.
[[nodiscard]] bool SendMessage(int socket, const char* data, std::size_t size);

void CloseMessageSocket(int socket);
// Removes the socket file at path when it is a socket; other files are left alone.
void RemoveMessageSocketFile(const std::string& path);

}  // namespace qel
