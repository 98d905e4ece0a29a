#pragma once
// The status line and header block of a reply, written straight into one buffer.
//
// Beast's serializer walks a chain of buffer views, several per header field, and cost more than a
// tenth of the CPU of a small reply; the header block of every reply is therefore written here and
// sent with the body in one gathered write.
//
// The block is what a Beast response built the same way would send, byte for byte:
//   1. "HTTP/1.0" for a version 1.0 request, else "HTTP/1.1", the status code and its standard reason;
//   2. Server, then Content-Type when the reply has one, then the reply's own headers in their order
//      (one of them named Server or Content-Type takes that field's place instead);
//   3. "Connection: close" for a 1.1 reply that ends the connection, "Connection: keep-alive" for a
//      1.0 reply that keeps it, nothing otherwise;
//   4. Content-Length, then the empty line.
// Framing is the server's: reply headers named Connection, Content-Length or Transfer-Encoding are
// left out.

#include <cstdint>
#include <string>

#include "frame/request.hpp"

namespace velmo::frame {

/// Appends the status line and header block of `reply` to `out`.
void appendReplyHead(std::string& out, unsigned version, const Reply& reply, bool keepAlive,
                     uint64_t contentLength);

}  // namespace velmo::frame
