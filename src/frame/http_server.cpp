#include "frame/http_server.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <deque>
#include <functional>
#include <latch>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "frame/log.hpp"
#include "frame/network_thread.hpp"
#include "frame/params.hpp"
#include "frame/reply_head.hpp"
#include "frame/request_log.hpp"
#include "frame/request_metrics.hpp"
#include "frame/response.hpp"

namespace velmo::frame {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

int defaultIoThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores / 2, 1u, 4u));
}

ServerSettings ServerSettings::fromConfig(const Config& config) {
    ServerSettings s;
    s.address = config.getString("server.Address", s.address);
    s.serverRoot = config.getString("server.ServerRoot", s.serverRoot);
    s.consoleRoot = config.getString("server.ConsoleRoot", s.consoleRoot);
    s.maxBodyBytes =
        static_cast<uint64_t>(config.getInt("server.MaxBodyBytes", static_cast<int64_t>(s.maxBodyBytes)));
    s.stopTimeout = std::chrono::milliseconds(config.getInt("server.StopTimeoutMs", s.stopTimeout.count()));
    if (config.has("server.TrustedProxies")) {
        s.trustedProxies.clear();
        for (auto& proxy : config.getStrings("server.TrustedProxies")) {
            // An IPv6 address is matched as the peer text shows it, in brackets.
            const bool v6 = proxy.find(':') != std::string::npos && proxy.front() != '[';
            s.trustedProxies.push_back(v6 ? "[" + proxy + "]" : proxy);
        }
    }
    s.maxParams = static_cast<size_t>(config.getInt("server.MaxParams", static_cast<int64_t>(s.maxParams)));
    s.uploadMaxBodyBytes = static_cast<uint64_t>(
        config.getInt("server.UploadMaxBodyBytes", static_cast<int64_t>(s.uploadMaxBodyBytes)));
    s.maxHeaderBytes = static_cast<uint32_t>(config.getInt("server.MaxHeaderBytes", s.maxHeaderBytes));
    s.readTimeout = std::chrono::milliseconds(config.getInt("server.ReadTimeoutMs", s.readTimeout.count()));
    s.idleTimeout = std::chrono::milliseconds(config.getInt("server.IdleTimeoutMs", s.idleTimeout.count()));
    s.ioThreads = static_cast<int>(config.getInt("server.IoThreads", s.ioThreads));
    s.workers = static_cast<int>(config.getInt("server.Workers", s.workers));
    s.recordMetrics = config.getBool("server.Metrics", s.recordMetrics);
    s.metricsAddress = config.getString("server.MetricsAddress", s.metricsAddress);
    s.metricsToken = config.getString("server.MetricsToken", s.metricsToken);
    if (s.ioThreads < 1) s.ioThreads = 1;
    if (s.workers < 1) s.workers = 1;
    s.publicWait = std::chrono::milliseconds(config.getInt("server.PublicWaitMs", s.publicWait.count()));
    if (config.has("server.PublicWorkerShare"))
        s.publicWorkerShare = config.getDouble("server.PublicWorkerShare");
    if (!(s.publicWorkerShare > 0 && s.publicWorkerShare <= 1)) {
        throw std::runtime_error("server.PublicWorkerShare must lie above 0 and at most 1, not " +
                                 std::to_string(s.publicWorkerShare));
    }
    return s;
}

int ServerSettings::publicWorkers() const {
    return std::max(1, static_cast<int>(static_cast<double>(workers) * publicWorkerShare));
}

std::pair<std::string, uint16_t> splitHostPort(const std::string& address) {
    std::string host, port;
    if (!address.empty() && address.front() == '[') {
        size_t close = address.find(']');
        if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':') {
            throw std::invalid_argument("unreadable address: " + address);
        }
        host = address.substr(1, close - 1);
        port = address.substr(close + 2);
    } else {
        size_t colon = address.rfind(':');
        if (colon == std::string::npos) throw std::invalid_argument("address needs a port: " + address);
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    if (host.empty()) host = "0.0.0.0";
    char* end = nullptr;
    long p = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || p < 0 || p > 65535)
        throw std::invalid_argument("bad port: " + address);
    return {host, static_cast<uint16_t>(p)};
}

namespace {

/// Nice value of the public workers: below every other thread of the process when the processor is
/// short, so that a flood of captchas or sign-ins cannot starve the network threads (the scheduler
/// shares out time per thread, and the public workers may outnumber them).
constexpr int kPublicWorkerNice = 10;

/// The workers of public work (a pool of their own, at a lower priority) and how many of them are busy.
struct PublicShare {
    explicit PublicShare(int size) : limit(size), pool(static_cast<size_t>(size)) {
        // Each thread lowers its own priority (allowed without privileges); the latch holds every one
        // until all have, so that each thread runs exactly one of these jobs.
        auto started = std::make_shared<std::latch>(size);
        for (int i = 0; i < size; ++i) {
            net::post(pool, [started] {
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kPublicWorkerNice);
                started->arrive_and_wait();
            });
        }
    }

    /// A public request waiting for a worker: `start` runs it once one is its; `settled` is set once it
    /// started or gave up waiting, whichever came first.
    struct Waiter {
        std::function<void()> start;
        bool settled = false;
    };
    enum class Turn { Now, Queued, Full };

    /// Takes a worker for `waiter` now, or queues it (Full: the queue is at its bound).
    Turn takeOrQueue(const std::shared_ptr<Waiter>& waiter) {
        std::lock_guard lock(mutex);
        if (busy < limit) {
            ++busy;
            return Turn::Now;
        }
        if (waiting.size() >= kMaxWaiting) return Turn::Full;
        waiting.push_back(waiter);
        return Turn::Queued;
    }
    /// A public job ended: its worker goes to the longest waiting request, or is free again.
    void release() {
        std::shared_ptr<Waiter> next;
        {
            std::lock_guard lock(mutex);
            while (!waiting.empty() && !next) {
                auto candidate = std::move(waiting.front());
                waiting.pop_front();
                if (!candidate->settled) next = std::move(candidate);
            }
            if (next) {
                next->settled = true;
            } else {
                --busy;
            }
        }
        if (next) next->start();
    }
    /// The wait of `waiter` is over: true when it had not started, and now never will.
    bool withdraw(const std::shared_ptr<Waiter>& waiter) {
        std::lock_guard lock(mutex);
        if (waiter->settled) return false;
        waiter->settled = true;
        return true;
    }

    /// Most public requests waiting at once; beyond, they are refused at once.
    static constexpr size_t kMaxWaiting = 4096;
    const int limit;
    net::thread_pool pool;
    std::mutex mutex;
    int busy = 0;
    std::deque<std::shared_ptr<Waiter>> waiting;  // oldest first; settled ones are skipped
};

std::string remoteText(const tcp::endpoint& ep) {
    auto addr = ep.address();
    if (addr.is_v6()) {
        auto v6 = addr.to_v6();
        if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
        return "[" + v6.to_string() + "]";
    }
    return addr.to_string();
}

constexpr size_t kHeaderReadBytes = 4096;

/// Most bytes of a refused body read and dropped before the connection closes (see refuseBody).
constexpr uint64_t kDrainBytes = 64ull << 20;

/// A byte count as the refusal names it: whole mebibytes as "M", whole kibibytes as "K", else "B".
std::string sizeText(uint64_t bytes) {
    if (bytes != 0 && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + "M";
    if (bytes != 0 && bytes % (1ull << 10) == 0) return std::to_string(bytes >> 10) + "K";
    return std::to_string(bytes) + "B";
}

/// One connection: read a request, serve it (on this network thread when nothing on its way waits,
/// else on a worker), write the reply, loop while kept alive. A connection belongs to one network thread
/// for its whole life, so its steps need no strand.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, const ServerSettings& settings, const Router& router,
            net::thread_pool& workers, std::atomic<int>& inFlight, std::atomic<int>& hooksWaiting,
            PublicShare& publicShare, RequestMetrics* metrics)
        : stream_(std::move(socket)),
          settings_(settings),
          router_(router),
          workers_(workers),
          inFlight_(inFlight),
          hooksWaiting_(hooksWaiting),
          publicShare_(publicShare),
          publicWait_(stream_.get_executor()),
          metrics_(metrics) {
        if (metrics_) metrics_->connectionOpened();
        beast::error_code ec;
        auto ep = stream_.socket().remote_endpoint(ec);
        remote_ = ec ? std::string{} : remoteText(ep);
        trustedPeer_ = std::find(settings.trustedProxies.begin(), settings.trustedProxies.end(), remote_) !=
                       settings.trustedProxies.end();
    }

    ~Session() {
        if (metrics_) metrics_->connectionClosed();
    }

    void run() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
    }

  private:
    void readHeader() {
        parser_.emplace();
        parser_->header_limit(settings_.maxHeaderBytes);
        // The limit depends on the route, known once the header is read (onHeader); Beast checks a
        // Content-Length against the limit already while parsing the header, and reads "none" as zero.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        parser_->eager(false);  // stop at the end of the header: the body limit is checked before reading it
        stream_.expires_after(firstRequest_ ? settings_.readTimeout : settings_.idleTimeout);
        headerBytes_ = 0;
        parseHeader();
    }

    // Beast 1.74 applies header_limit to what one read delivers and forgets the header lines it has
    // already parsed, so many small lines would pass any limit. The header is therefore fed to the parser
    // here, counting every byte of the block.
    void parseHeader() {
        beast::error_code ec;
        size_t used = buffer_.size() == 0 ? 0 : parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        headerBytes_ += used;
        if (parser_->is_header_done()) return onHeader({});
        if (ec && ec != http::error::need_more) return onHeader(ec);
        if (headerBytes_ + buffer_.size() > settings_.maxHeaderBytes) {
            return onHeader(http::error::header_limit);
        }
        stream_.async_read_some(buffer_.prepare(kHeaderReadBytes),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->buffer_.commit(n);
                                    if (ec) return self->onHeader(ec);
                                    self->parseHeader();
                                });
    }

    void onHeader(beast::error_code ec) {
        firstRequest_ = false;
        if (ec) return fail(ec);
        stream_.expires_after(settings_.readTimeout);
        auto& req = parser_->get();
        // Each route has its own body limit (uploads one that follows their size settings, the rest a
        // small one), so the limit is known only now; a body over it is refused before any of it is read.
        const std::string_view target(req.target().data(), req.target().size());
        std::string method(req.method_string());
        std::string path(target.substr(0, target.find('?')));
        try {
            NetworkThreadScope scope;
            return checkBody(routeLimit(method, path));
        } catch (const WouldBlock&) {
        }
        // The limit follows a setting that is not in memory: it is read on a worker.
        net::post(workers_, [self = shared_from_this(), method = std::move(method), path = std::move(path)] {
            const uint64_t limit = self->routeLimit(method, path);
            net::post(self->stream_.get_executor(), [self, limit] { self->checkBody(limit); });
        });
    }

    /// The body limit of a request line; a route's limit that cannot be read gives the server's default.
    uint64_t routeLimit(std::string_view method, std::string_view path) const {
        try {
            return router_.bodyLimit(method, path, settings_.maxBodyBytes);
        } catch (const std::exception& e) {
            VLOG_WARN("body limit of {} {} unreadable, the default applies: {}", method, path, e.what());
            return settings_.maxBodyBytes;
        }
    }

    void checkBody(uint64_t limit) {
        auto& req = parser_->get();
        limit_ = limit;
        parser_->body_limit(limit);
        if (auto length = parser_->content_length(); length && *length > limit) {
            return refuseBody(*length);
        }
        // A transfer coding that does not end in chunked leaves the body's length unknown: Beast would
        // read no body and take the body bytes for the next request.
        if (req.count(http::field::transfer_encoding) != 0 && !parser_->chunked()) {
            return refuse(http::status::not_implemented, "Not Implemented");
        }
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            auto cont =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
            http::async_write(stream_, *cont,
                              [self = shared_from_this(), cont](beast::error_code ec, size_t) {
                                  if (ec) return self->fail(ec);
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec) return fail(ec);
        started_ = std::chrono::steady_clock::now();
        auto request = std::make_shared<Request>();
        auto message = parser_->release();
        request->method = std::string(message.method_string());
        request->target = std::string(message.target());
        size_t q = request->target.find('?');
        const std::string_view rawPath = std::string_view(request->target).substr(0, q);
        if (auto path = decodeRequestPath(rawPath)) {
            request->path = std::move(*path);
        } else {
            request->path = std::string(rawPath);
            request->pathRefused = true;
        }
        if (q != std::string::npos) request->query = request->target.substr(q + 1);
        request->headers.reserve(16);
        for (const auto& f : message)
            request->headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        request->body = std::move(message.body());
        request->remoteAddress = remote_;
        request->keepAlive = message.keep_alive();
        request->maxParams = settings_.maxParams;
        request->fromTrustedProxy = trustedPeer_;
        request->id = requestIdFor(request->header("X-Request-Id"));
        version_ = message.version();

        if (request->target.empty() || request->target.front() != '/') {
            return refuse(http::status::bad_request, "Bad Request");
        }
        ++inFlight_;
        // Handing a request to a worker and its reply back costs two thread wake-ups, more than a static
        // file, a not-found or a cached read costs in all: those run here. A request that would wait
        // after all (a cache miss) throws WouldBlock before it waits and starts anew on a worker.
        const Placement placement = router_.placement(request->method, request->path);
        if (placement == Placement::PublicWorker) return runPublic(request);
        if (placement != Placement::Worker) {
            bool served = false;
            {
                NetworkThreadScope scope;
                RequestIdScope id(request->id);
                try {
                    router_.serve(*request);
                    served = true;
                } catch (const WouldBlock&) {
                    request->restart();
                }
            }
            if (served) return write(request);
        }
        // The handler may block on the database: run it on a worker, then write from this connection's
        // network thread.
        net::post(workers_, [self = shared_from_this(), request] {
            {
                RequestIdScope id(request->id);
                self->router_.serve(*request);
            }
            net::post(self->stream_.get_executor(), [self, request] { self->write(request); });
        });
    }

    // Public work (sign-ins, captchas) runs on its own few workers, so that a flood of it leaves the
    // others to signed-in users: while they are all busy it waits in their queue (no thread held) and
    // is refused once its wait is over.
    void runPublic(const std::shared_ptr<Request>& request) {
        auto waiter = std::make_shared<PublicShare::Waiter>();
        waiter->start = [self = shared_from_this(), request] {
            net::post(self->stream_.get_executor(), [self, request] {
                self->publicWait_.cancel();
                self->servePublic(request);
            });
        };
        switch (publicShare_.takeOrQueue(waiter)) {
            case PublicShare::Turn::Now:
                return servePublic(request);
            case PublicShare::Turn::Full:
                return refuseBusy(request);
            case PublicShare::Turn::Queued:
                break;
        }
        publicWait_.expires_after(settings_.publicWait);
        publicWait_.async_wait([self = shared_from_this(), request, waiter](beast::error_code) {
            if (self->publicShare_.withdraw(waiter)) self->refuseBusy(request);
        });
    }

    /// Runs public work on a public worker that is already its own.
    void servePublic(const std::shared_ptr<Request>& request) {
        net::post(publicShare_.pool, [self = shared_from_this(), request] {
            self->router_.serve(*request);
            self->publicShare_.release();
            net::post(self->stream_.get_executor(), [self, request] { self->write(request); });
        });
    }

    void refuseBusy(const std::shared_ptr<Request>& request) {
        failJson(*request, kServerBusy);
        write(request);
    }

    // A reply goes out as one gathered write of its header block and its body; a file's as the header
    // block with the file's first part, then its other parts.
    void write(const std::shared_ptr<Request>& request) {
        Reply& reply = request->reply;
        const bool head = request->method == "HEAD";
        // Counted before a byte goes out, so that a client that has its reply also finds it counted.
        if (metrics_) metrics_->record(*request, std::chrono::steady_clock::now() - started_);
        reply.setHeader("X-Request-Id", request->id);
        if (reply.file && writeFile(request, head)) return;
        reply.setHeader("X-Request-Id", request->id);  // a file that failed to open left a new reply
        head_.clear();
        appendReplyHead(head_, version_, reply, request->keepAlive, reply.body.size());
        // A reply to HEAD announces its length but carries no body; sending one would be read by a
        // kept-alive client as the start of the next reply.
        const std::array<net::const_buffer, 2> buffers{net::buffer(head_),
                                                       head ? net::const_buffer{} : net::buffer(reply.body)};
        net::async_write(stream_, buffers,
                         [self = shared_from_this(), request](beast::error_code ec, size_t) {
                             self->onWrite(ec, request, !request->keepAlive);
                         });
    }

    /// A file on its way out, and the part of it read last.
    struct FileSend {
        beast::file file;
        std::string part;
        uint64_t left = 0;  // bytes not yet read
    };

    static constexpr uint64_t kFilePartBytes = 64 << 10;

    /// Starts sending the reply's file. False when it cannot be opened: the reply is then a not-found.
    bool writeFile(const std::shared_ptr<Request>& request, bool head) {
        Reply& reply = request->reply;
        auto send = std::make_shared<FileSend>();
        beast::error_code ec;
        send->file.open(reply.file->c_str(), beast::file_mode::scan, ec);
        if (!ec) send->left = send->file.size(ec);
        if (ec) {
            writeText(reply, 404, "Not Found");
            return false;
        }
        head_.clear();
        appendReplyHead(head_, version_, reply, request->keepAlive, send->left);
        if (head) send->left = 0;
        sendFilePart(request, send, true);
        return true;
    }

    void sendFilePart(const std::shared_ptr<Request>& request, const std::shared_ptr<FileSend>& send,
                      bool withHead) {
        beast::error_code ec;
        send->part.resize(static_cast<size_t>(std::min(send->left, kFilePartBytes)));
        if (!send->part.empty() &&
            send->file.read(send->part.data(), send->part.size(), ec) != send->part.size()) {
            // The file shrank (or failed) after its length went out: the reply cannot be completed, so
            // the connection ends rather than carry a short body.
            return onWrite(beast::errc::make_error_code(beast::errc::io_error), request, true);
        }
        send->left -= send->part.size();
        const std::array<net::const_buffer, 2> buffers{withHead ? net::buffer(head_) : net::const_buffer{},
                                                       net::buffer(send->part)};
        net::async_write(stream_, buffers,
                         [self = shared_from_this(), request, send](beast::error_code ec, size_t) {
                             if (ec || send->left == 0)
                                 return self->onWrite(ec, request, !request->keepAlive);
                             self->sendFilePart(request, send, false);
                         });
    }

    void onWrite(beast::error_code ec, const std::shared_ptr<Request>& request, bool close) {
        --inFlight_;
        logRequest(*request, router_.routeGroupLabel(request->routeGroup),
                   std::chrono::steady_clock::now() - started_);
        if (router_.hasAfterOutput(request->path)) {
            // The hooks (the operation log) mostly only queue a record: tried here, the rest on a worker.
            size_t next;
            {
                NetworkThreadScope scope;
                RequestIdScope id(request->id);
                next = router_.afterOutput(*request);
            }
            if (next != Router::kAllHooksRun) {
                // A hook that waits (its queue is full) goes on on a worker, and the connection reads its
                // next request at once. Once as many hooks wait as there are workers, a connection whose
                // hook waits also waits with its next request, so that waiting hooks cannot pile up
                // without bound while the network threads answer ever more calls.
                const bool hold = hooksWaiting_.fetch_add(1) >= settings_.workers;
                net::post(workers_, [self = shared_from_this(), request, next, ec, close, hold] {
                    {
                        RequestIdScope id(request->id);
                        self->router_.afterOutput(*request, next);
                    }
                    --self->hooksWaiting_;
                    if (hold) {
                        net::post(self->stream_.get_executor(),
                                  [self, ec, close] { self->readNext(ec, close); });
                    }
                });
                if (hold) return;
            }
        }
        readNext(ec, close);
    }

    void readNext(beast::error_code ec, bool close) {
        if (ec) return fail(ec);
        if (close) return shutdown();
        readHeader();
    }

    /// Answers a request that is not served (malformed) and closes the connection.
    void refuse(http::status status, const char* text) {
        answerAndClose(status, "text/plain; charset=utf-8", text, 0);
    }

    /// Answers a body over the route's limit (`announced`: its Content-Length, when it has one) with a
    /// failure envelope that names the limit, and closes the connection.
    ///
    /// A client that is still sending when the connection closes with its bytes unread gets a reset
    /// from the kernel, which also throws away the reply it has not read yet: HTTP clients then report a
    /// broken pipe instead of the reply. So the rest of the body is read and dropped first, up to
    /// kDrainBytes and within the read timeout, so that an endless sender cannot hold the connection.
    /// The status stays 413: it is what tells a client that is still sending to stop.
    void refuseBody(std::optional<uint64_t> announced) {
        const uint64_t buffered = buffer_.size();
        uint64_t rest = kDrainBytes;
        if (announced) rest = std::min(rest, *announced > buffered ? *announced - buffered : 0);
        buffer_.consume(buffer_.size());
        const Json env = envelope(-1, "请求内容超过最大尺寸：" + sizeText(limit_));
        answerAndClose(http::status::payload_too_large, "application/json", encodeJson(env),
                       announced ? rest : kDrainBytes);
    }

    /// Writes a reply of its own, then reads and drops up to `drain` more bytes, then closes.
    void answerAndClose(http::status status, const char* contentType, std::string body, uint64_t drain) {
        if (metrics_) metrics_->refused(static_cast<unsigned>(status));
        auto res = std::make_shared<http::response<http::string_body>>(status, version_ ? version_ : 11);
        res->set(http::field::server, "velmo");
        res->set("X-Content-Type-Options", "nosniff");
        res->set(http::field::content_type, contentType);
        res->keep_alive(false);
        res->body() = std::move(body);
        res->prepare_payload();
        stream_.expires_after(settings_.readTimeout);
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res, drain](beast::error_code ec, size_t) {
                              if (ec || drain == 0) return self->shutdown();
                              beast::error_code ignored;
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                              self->drain(drain);
                          });
    }

    /// Reads and drops up to `left` bytes, until the client closes or the timer runs out; then closes.
    void drain(uint64_t left) {
        if (left == 0) return shutdown();
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kHeaderReadBytes * 4));
        stream_.async_read_some(buffer_.prepare(chunk),
                                [self = shared_from_this(), left](beast::error_code ec, size_t n) {
                                    if (ec) return self->shutdown();
                                    self->drain(left - std::min<uint64_t>(left, n));
                                });
    }

    void fail(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
            ec == net::error::connection_reset || ec == net::error::operation_aborted) {
            return shutdown();
        }
        if (ec == http::error::body_limit) return refuseBody(std::nullopt);
        if (ec == http::error::header_limit) {
            return refuse(http::status::request_header_fields_too_large, "Request Header Fields Too Large");
        }
        if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
            return refuse(http::status::bad_request, "Bad Request");
        }
        shutdown();
    }

    void shutdown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::string head_;  // header block of the reply being written
    std::optional<http::request_parser<http::string_body>> parser_;
    const ServerSettings& settings_;
    const Router& router_;
    net::thread_pool& workers_;
    std::atomic<int>& inFlight_;
    std::atomic<int>& hooksWaiting_;
    PublicShare& publicShare_;
    net::steady_timer publicWait_;  // ends the wait of public work for a worker
    RequestMetrics* metrics_;       // null when the server records no figures
    std::string remote_;
    bool trustedPeer_ = false;
    unsigned version_ = 11;
    bool firstRequest_ = true;
    uint64_t headerBytes_ = 0;                       // header bytes of the current request parsed so far
    uint64_t limit_ = 0;                             // body limit of the current request
    std::chrono::steady_clock::time_point started_;  // arrival of the current request (its whole body read)
};

}  // namespace

// One event loop per network thread, each with its own connections: a request served on its network
// thread wakes no other thread (one shared loop run by all would hand events between its threads).
// The acceptor runs on the first loop and deals new connections out in turn.
std::vector<std::unique_ptr<net::io_context>> makeLoops(int count) {
    std::vector<std::unique_ptr<net::io_context>> loops;
    for (int i = 0; i < count; ++i) loops.push_back(std::make_unique<net::io_context>(1));
    return loops;
}

struct HttpServer::Impl {
    Impl(ServerSettings s, const Router& r)
        : settings(std::move(s)),
          router(r),
          loops(makeLoops(settings.ioThreads)),
          acceptor(*loops.front()),
          workers(static_cast<size_t>(settings.workers)),
          publicShare(settings.publicWorkers()),
          signals(*loops.front(), SIGINT, SIGTERM) {
        if (settings.recordMetrics) {
            requestMetrics = std::make_unique<RequestMetrics>(router.routeGroups());
            inFlightFigure = metrics::Registry::process().collect([this](metrics::Sink& sink) {
                sink.gauge("velmo_http_requests_in_flight", "Requests read and not yet answered.", {},
                           inFlight.load());
            });
        }
        // A loop without connections would return from run() at once.
        for (auto& loop : loops) keepRunning.push_back(net::make_work_guard(*loop));
    }

    net::io_context& nextLoop() { return *loops[nextLoopIndex++ % loops.size()]; }

    void accept() {
        acceptor.async_accept(nextLoop(), [this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open() || ec == net::error::operation_aborted) return;
            if (ec) return backOff(ec);
            if (acceptFailing) {
                VLOG_INFO("accepting connections again");
                acceptFailing = false;
            }
            socket.set_option(tcp::no_delay(true), ec);
            std::make_shared<Session>(std::move(socket), settings, router, workers, inFlight, hooksWaiting,
                                      publicShare, requestMetrics.get())
                ->run();
            accept();
        });
    }

    // Out of descriptors (or a like failure) a retry at once fails again at once: wait a little before
    // the next try, and say so once per episode instead of once per try.
    void backOff(const beast::error_code& ec) {
        if (!acceptFailing) {
            VLOG_WARN("accept failed: {}; retrying every {} ms until it works", ec.message(),
                      kAcceptRetry.count());
            acceptFailing = true;
        }
        retryTimer.expires_after(kAcceptRetry);
        retryTimer.async_wait([this](beast::error_code waitEc) {
            if (!waitEc) accept();
        });
    }

    static constexpr std::chrono::milliseconds kAcceptRetry{100};

    ServerSettings settings;
    const Router& router;
    // Before the loops: connections still open when a loop goes count themselves closed there.
    std::unique_ptr<RequestMetrics> requestMetrics;  // null: no figures recorded
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    size_t nextLoopIndex = 0;  // touched on the acceptor's loop only
    tcp::acceptor acceptor;
    net::steady_timer retryTimer{acceptor.get_executor()};
    bool acceptFailing = false;  // touched on the acceptor's loop only
    net::thread_pool workers;
    std::atomic<int> inFlight{0};      // requests read and not yet answered
    std::atomic<int> hooksWaiting{0};  // after-output hooks that went to a worker to wait there
    PublicShare publicShare;
    metrics::Collector inFlightFigure;
    net::signal_set signals;
    std::vector<std::thread> threads;
    std::mutex stopMutex;
    std::condition_variable stopped;
    bool stopRequested = false;
};

HttpServer::HttpServer(ServerSettings settings, const Router& router)
    : impl_(std::make_unique<Impl>(std::move(settings), router)) {}

HttpServer::~HttpServer() { stop(); }

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) {
        VLOG_INFO("open file limit raised from {} to {}", before, limit.rlim_cur);
    }
}

void HttpServer::start() {
    raiseOpenFileLimit();
    auto [host, port] = splitHostPort(impl_->settings.address);
    beast::error_code ec;
    auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) throw std::runtime_error("cannot read listen address " + impl_->settings.address);
    tcp::endpoint endpoint(address, port);
    auto& acc = impl_->acceptor;
    acc.open(endpoint.protocol(), ec);
    if (!ec) acc.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acc.bind(endpoint, ec);
    if (!ec) acc.listen(net::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("cannot listen on " + impl_->settings.address + ": " + ec.message());
    impl_->accept();
    impl_->signals.async_wait([this](beast::error_code ec, int) {
        if (!ec) {
            std::lock_guard lock(impl_->stopMutex);
            impl_->stopRequested = true;
            impl_->stopped.notify_all();
        }
    });
    for (auto& loop : impl_->loops) impl_->threads.emplace_back([&loop] { loop->run(); });
}

uint16_t HttpServer::port() const {
    beast::error_code ec;
    auto ep = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

void HttpServer::waitForStop() {
    std::unique_lock lock(impl_->stopMutex);
    impl_->stopped.wait(lock, [this] { return impl_->stopRequested; });
}

void HttpServer::stop() { stop(std::chrono::steady_clock::now() + impl_->settings.stopTimeout); }

bool HttpServer::stop(std::chrono::steady_clock::time_point deadline) {
    if (!impl_ || impl_->threads.empty()) return true;
    {
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopRequested = true;
        impl_->stopped.notify_all();
    }
    net::post(impl_->acceptor.get_executor(), [this] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
        impl_->retryTimer.cancel();
    });
    // Requests already read get their replies before the network loop ends; a client that never reads
    // its reply, or a handler that waits for a stalled database, cannot hold the stop past the deadline.
    while (impl_->inFlight.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (impl_->inFlight.load() > 0) {
        VLOG_WARN("{} requests still in flight at the stop deadline are abandoned", impl_->inFlight.load());
        impl_->workers.stop();
        for (auto& loop : impl_->loops) loop->stop();
        return false;
    }
    impl_->workers.join();
    impl_->publicShare.pool.join();
    impl_->keepRunning.clear();
    for (auto& loop : impl_->loops) loop->stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
    return true;
}

}  // namespace velmo::frame
