/*
 * Accepts loopback connections and holds them open without a word. The constructor listens before
 * it starts the thread, so clients can connect as soon as it returns. The thread then collects
 * sockets until the destructor stops it.
 */
#include "support/stalled_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velmo::test {

StalledServer::StalledServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("stalled server: no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    // Binding to port 0 lets the system choose; getsockname writes the chosen port back into addr.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener_);
        throw std::runtime_error("stalled server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

StalledServer::~StalledServer() {
    stopping_ = true;
    // clients_ has no lock, so it may be read only once the thread has ended.
    thread_.join();
    for (int fd : clients_) ::close(fd);
    ::close(listener_);
}

void StalledServer::serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stopping_ even when no client comes.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        // Kept open and never read from or written to: the client's commands wait for an answer.
        clients_.push_back(fd);
        ++accepted_;
    }
}

}  // namespace velmo::test
