/*
 * Answers HTTP requests with canned replies through a chain of asynchronous handlers on one
 * thread. Each accepted connection passes from accept to readHead, readBody and finish, and the
 * shared pointer captured by every pending handler keeps it alive; when a step fails, the pointer
 * is released and the socket closes. The request list is shared with the test thread and guarded
 * by the mutex. The replies do not change after construction and are read without it.
 */
#include "support/fake_http_server.hpp"

#include <algorithm>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <charconv>
#include <sstream>
#include <stdexcept>

namespace velmo::test {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Bounds what a misbehaving client can make the test process buffer.
constexpr size_t kMaxRequestBytes = 16 * 1024 * 1024;

std::string lower(std::string s) {
    // The unsigned parameter matters: std::tolower is undefined for negative values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string& s) {
    // The "\r" is included because std::getline splits at "\n" and leaves it on each line. For " a
    // b\r" b is 1 and e is 3, which gives the three characters "a b".
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

RecordedRequest parseHead(std::istream& in) {
    RecordedRequest req;
    std::getline(in, req.requestLine);
    req.requestLine = trim(req.requestLine);
    size_t sp1 = req.requestLine.find(' ');
    size_t sp2 = req.requestLine.rfind(' ');
    if (sp1 != std::string::npos) {
        req.method = req.requestLine.substr(0, sp1);
        // The target is what lies between the first and the last space: in "GET /a HTTP/1.1" these
        // are at 3 and 6, giving "/a". With a single space both positions coincide and the rest of
        // the line is taken.
        req.target = req.requestLine.substr(sp1 + 1, sp2 > sp1 ? sp2 - sp1 - 1 : std::string::npos);
    }
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty()) break;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        req.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    return req;
}

// The length is computed from the body in bytes, so a canned reply should not list Content-Length
// or Connection among its extra headers; they would appear twice.
std::string renderReply(const CannedReply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    return out;
}

}  // namespace

CannedReply CannedReply::make(int status, std::string body) {
    CannedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

CannedReply CannedReply::dropped() {
    CannedReply reply;
    reply.dropConnection = true;
    return reply;
}

// State of one client that must outlive each asynchronous call: Asio keeps only references to the
// socket, the buffer and the reply text while an operation is pending.
struct FakeHttpServer::Connection {
    explicit Connection(asio::io_context& io) : socket(io), buffer(kMaxRequestBytes) {}
    tcp::socket socket;
    asio::streambuf buffer;
    RecordedRequest request;
    std::string reply;
    size_t index = 0;
};

FakeHttpServer::FakeHttpServer(std::vector<CannedReply> replies)
    : replies_(std::move(replies)), acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    // Checked before the thread starts, as leaving the constructor with a running std::thread
    // member would terminate the process. replyFor relies on the list not being empty.
    if (replies_.empty()) throw std::invalid_argument("FakeHttpServer needs at least one reply");
    port_ = acceptor_.local_endpoint().port();
    // The first accept has to be queued before run() is called, because run() returns at once when
    // there is no work.
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

FakeHttpServer::FakeHttpServer(std::string body)
    : FakeHttpServer(std::vector<CannedReply>{CannedReply::make(200, std::move(body))}) {}

FakeHttpServer::~FakeHttpServer() {
    // Ends run() after the handler in progress; connections still waiting are abandoned. The join
    // must follow before any member the thread uses is destroyed.
    io_.stop();
    thread_.join();
}

std::string FakeHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, since the server thread may append at any time.
    return requests_;
}

size_t FakeHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

uint16_t FakeHttpServer::closedPort() {
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    // The probe is closed on return, so another process may take the port later; use it promptly.
    return probe.local_endpoint().port();
}

const CannedReply& FakeHttpServer::replyFor(size_t index) const {
    // With two replies, connections 0, 1, 2 and 3 get replies 0, 1, 1 and 1.
    return replies_[std::min(index, replies_.size() - 1)];
}

void FakeHttpServer::accept() {
    auto conn = std::make_shared<Connection>(io_);
    acceptor_.async_accept(conn->socket, [this, conn](boost::system::error_code ec) {
        // A failed accept queues no further one, so the server takes no more connections after it.
        if (ec) return;
        // Numbered in order of acceptance, whereas requests are recorded when fully read. With
        // overlapping connections the n-th recorded request may therefore not be the one that got
        // reply n.
        conn->index = accepted_++;
        readHead(conn);
        // Queued without waiting for the current request, so a slow client does not hold up others
        // and run() always has work left.
        accept();
    });
}

void FakeHttpServer::readHead(std::shared_ptr<Connection> conn) {
    // headEnd counts the bytes up to and including the blank line, but the read may have fetched
    // more than that.
    asio::async_read_until(conn->socket, conn->buffer, "\r\n\r\n",
                           [this, conn](boost::system::error_code ec, size_t headEnd) {
                               if (ec) return;
                               std::string head(asio::buffers_begin(conn->buffer.data()),
                                                asio::buffers_begin(conn->buffer.data()) + headEnd);
                               // What the buffer still holds after the head is the start of the body.
                               conn->buffer.consume(headEnd);
                               std::istringstream in(head);
                               conn->request = parseHead(in);
                               readBody(conn);
                           });
}

void FakeHttpServer::readBody(std::shared_ptr<Connection> conn) {
    size_t length = 0;
    if (auto it = conn->request.headers.find("content-length"); it != conn->request.headers.end()) {
        const std::string& text = it->second;
        // A missing or unparsable length leaves 0, and the request then finishes without waiting
        // for a body.
        std::from_chars(text.data(), text.data() + text.size(), length);
    }
    size_t have = conn->buffer.size();
    // Part of the body may have arrived with the head: with length 10 and 4 bytes here, 6 more are
    // read. finish takes the whole buffer as the body, including anything beyond the stated
    // length.
    if (length <= have) {
        finish(conn);
        return;
    }
    asio::async_read(conn->socket, conn->buffer, asio::transfer_exactly(length - have),
                     [this, conn](boost::system::error_code ec, size_t) {
                         // A client that hangs up in mid-body is neither recorded nor answered.
                         if (!ec) finish(conn);
                     });
}

void FakeHttpServer::finish(std::shared_ptr<Connection> conn) {
    conn->request.body.assign(asio::buffers_begin(conn->buffer.data()),
                              asio::buffers_end(conn->buffer.data()));
    {
        // Recorded before the answer goes out, so a test that has received its reply finds the
        // request in the list.
        std::lock_guard lock(mutex_);
        requests_.push_back(conn->request);
    }
    const CannedReply& reply = replyFor(conn->index);
    if (reply.dropConnection) {
        boost::system::error_code ignored;
        conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
        conn->socket.close(ignored);
        return;
    }
    // Stored in the connection because asio::buffer does not copy; the handler's captured pointer
    // keeps the text alive until the write ends.
    conn->reply = renderReply(reply);
    asio::async_write(conn->socket, asio::buffer(conn->reply), [conn](boost::system::error_code, size_t) {
        boost::system::error_code ignored;
        conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
    });
}

}  // namespace velmo::test
