#pragma once
// Routes, groups with ordered middleware, hooks and static files.
//
// A request whose path cannot name anything (Request::pathRefused) is answered as not found at once.
// Any other runs: the before-serve hooks whose pattern matches; then the matching route (exact path and
// method, one trailing "/" ignored) through the global middleware, its group's middleware in order and
// its handler; or, without a route, a file of a mounted folder whose prefix matches, or a static file
// below the root (neither passes middleware); or the global middleware and the plain not-found reply. A step
// that writes a reply and does not call next() ends the chain. The after-output hooks run once the reply has
// been sent.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/handler.hpp"
#include "frame/request.hpp"
#include "frame/static_files.hpp"

namespace velmo::frame {

class Chain;
using Middleware = std::function<void(Request&, Chain&)>;
using Hook = std::function<void(Request&)>;
using MiddlewareList = std::vector<Middleware>;

/// The rest of a request's chain, handed to each middleware.
class Chain {
  public:
    Chain(Request& request, const MiddlewareList& global, const MiddlewareList& group, const Handler& handler)
        : request_(request), global_(global), group_(group), handler_(handler) {}
    /// Runs the next middleware, or the handler after the last one.
    void next();

  private:
    Request& request_;
    const MiddlewareList& global_;
    const MiddlewareList& group_;
    const Handler& handler_;
    size_t index_ = 0;
};

/// The steps of a group whose routes need a signed-in user, in the order they run: the token check
/// refuses a request without a valid session, the context step puts the session's user into the request,
/// and the access check decides for that user.
struct SignedInSteps {
    Middleware tokenCheck;
    Middleware context;
    Middleware accessCheck;

    /// The three as a group's middleware, in that order.
    MiddlewareList chain() const { return {tokenCheck, context, accessCheck}; }
};

enum class Method { Get, Post, Put, Delete, Any };

/// The method's name as the route list shows it ("GET", ..., "ANY").
std::string_view methodName(Method method);

/// The largest request body a route accepts, asked for each request once its header is read. It may
/// read settings that can wait (mayBlock), and it may throw: the server then applies its default limit.
using BodyLimit = std::function<uint64_t()>;

/// One bound route, as Router::routes() lists it.
struct RouteInfo {
    Method method;
    std::string path;
    BodyLimit bodyLimit;  ///< the route's own body limit; empty: the server's default
    RouteDoc doc;         ///< its parameters, for the API description
    bool networkFirst;    ///< tried on the network thread first (Group::networkFirst)
};

class Router;

/// A path prefix with its middleware; routes and sub-groups bound through it inherit both.
class Group {
  public:
    /// A sub-group: prefix appended, middleware appended after this group's.
    Group group(std::string_view prefix, MiddlewareList middleware = {}) const;
    /// The same group whose routes bound from now on accept bodies up to `bytes` (uploads).
    Group withBodyLimit(uint64_t bytes) const;
    /// The same, with a limit that is asked for anew for every request (one that follows a setting).
    Group withBodyLimit(BodyLimit limit) const;
    /// Binds a route that is tried on the network thread first and started anew on a worker when it would
    /// wait (see network_thread.hpp): for reads served from memory. Everything it does before it would
    /// wait runs twice then, so only a const method of a const handler that takes its record alone can
    /// be bound so: it sees no request, so it cannot write a reply, a header or the request of its own.
    /// What its service does before its first wait must change nothing; the route tests run every such
    /// route twice and compare.
    template <class Obj, class R, class Req>
    void networkFirst(Method method, std::string_view path, const Obj& object,
                      R (Obj::*handler)(const Req&) const) const {
        networkFirst(method, path, object, handler, Returns{});
    }
    /// The same, with the data of the success reply described (`returns(schema)`).
    template <class Obj, class R, class Req>
    void networkFirst(Method method, std::string_view path, const Obj& object,
                      R (Obj::*handler)(const Req&) const, Returns reply) const {
        static_assert(!std::is_same_v<std::remove_cvref_t<Req>, Request>,
                      "a network-first handler sees no request");
        bind(method, path, handlerOf(object, handler),
             docOf<decltype(handler)>().returns(std::move(reply.schema)), true);
    }
    /// The same group whose routes bound from now on are public work (sign-ins, captchas): the server
    /// runs them on at most its share of the workers for unauthenticated callers (PublicWorker).
    Group publicWork() const;

    /// Binds a handler method of `object` (see handler.hpp for the accepted signatures); the route's
    /// description is taken from the method's request record, or from `doc` for a raw method that
    /// binds a record itself (`takes<Req>()`).
    template <class Obj, class M>
    void get(std::string_view path, Obj& object, M method, RouteDoc doc = docOf<M>()) const {
        bind(Method::Get, path, handlerOf(object, method), std::move(doc));
    }
    template <class Obj, class M>
    void post(std::string_view path, Obj& object, M method, RouteDoc doc = docOf<M>()) const {
        bind(Method::Post, path, handlerOf(object, method), std::move(doc));
    }
    template <class Obj, class M>
    void put(std::string_view path, Obj& object, M method, RouteDoc doc = docOf<M>()) const {
        bind(Method::Put, path, handlerOf(object, method), std::move(doc));
    }
    template <class Obj, class M>
    void del(std::string_view path, Obj& object, M method, RouteDoc doc = docOf<M>()) const {
        bind(Method::Delete, path, handlerOf(object, method), std::move(doc));
    }
    template <class Obj, class M>
    void any(std::string_view path, Obj& object, M method, RouteDoc doc = docOf<M>()) const {
        bind(Method::Any, path, handlerOf(object, method), std::move(doc));
    }
    /// The same, with the data of the success reply described (`returns(schema)`).
    template <class Obj, class M>
    void get(std::string_view path, Obj& object, M method, Returns reply) const {
        get(path, object, method, docOf<M>().returns(std::move(reply.schema)));
    }
    template <class Obj, class M>
    void post(std::string_view path, Obj& object, M method, Returns reply) const {
        post(path, object, method, docOf<M>().returns(std::move(reply.schema)));
    }
    template <class Obj, class M>
    void put(std::string_view path, Obj& object, M method, Returns reply) const {
        put(path, object, method, docOf<M>().returns(std::move(reply.schema)));
    }
    template <class Obj, class M>
    void del(std::string_view path, Obj& object, M method, Returns reply) const {
        del(path, object, method, docOf<M>().returns(std::move(reply.schema)));
    }
    /// Binds a plain function (for the few routes that have no handler object, and tests); `doc` names
    /// its parameters for the API description (`takes<Req>()`), else they are unknown.
    void get(std::string_view path, Handler handler, RouteDoc doc = {}) const {
        bind(Method::Get, path, std::move(handler), std::move(doc));
    }
    void post(std::string_view path, Handler handler, RouteDoc doc = {}) const {
        bind(Method::Post, path, std::move(handler), std::move(doc));
    }
    void put(std::string_view path, Handler handler, RouteDoc doc = {}) const {
        bind(Method::Put, path, std::move(handler), std::move(doc));
    }
    void del(std::string_view path, Handler handler, RouteDoc doc = {}) const {
        bind(Method::Delete, path, std::move(handler), std::move(doc));
    }
    void any(std::string_view path, Handler handler, RouteDoc doc = {}) const {
        bind(Method::Any, path, std::move(handler), std::move(doc));
    }
    void bind(Method method, std::string_view path, Handler handler, RouteDoc doc = {}) const {
        bind(method, path, std::move(handler), std::move(doc), false);
    }
    const std::string& prefix() const { return prefix_; }

  private:
    friend class Router;
    Group(Router& router, std::string prefix, std::shared_ptr<const MiddlewareList> middleware)
        : router_(&router), prefix_(std::move(prefix)), middleware_(std::move(middleware)) {}
    void bind(Method method, std::string_view path, Handler handler, RouteDoc doc, bool networkFirst) const;

    Router* router_;
    std::string prefix_;
    std::shared_ptr<const MiddlewareList> middleware_;
    BodyLimit bodyLimit_;
    bool publicWork_ = false;
};

/// Where the server runs a request.
enum class Placement {
    Network,       ///< on the network thread: nothing on its way waits (static files, not found)
    NetworkFirst,  ///< on the network thread unless it would wait, then anew on a worker
    Worker,        ///< on a worker: it may wait for the database or another service
    PublicWorker,  ///< on a worker, within the share of the pool that unauthenticated callers may hold
};

class Router {
  public:
    Router();

    /// A top-level group. "/" is the root group.
    Group group(std::string_view prefix, MiddlewareList middleware = {});
    /// Middleware that runs first for every request that is not a static file.
    void use(Middleware middleware);
    /// A hook on "/prefix/*" (the prefix itself and every path below it) run before serving.
    void hookBeforeServe(std::string_view pattern, Hook hook);
    /// A hook run after the reply has been written. It is tried on the network thread first: one that
    /// would wait (mayBlock) is run again on a worker, so it must wait only before it changes anything.
    void hookAfterOutput(std::string_view pattern, Hook hook);
    /// Folder of the static files; empty disables them. Files never resolve outside it.
    void setStaticRoot(const std::filesystem::path& root, StaticFileSettings settings = {});
    /// A folder served below its own URL prefix, ahead of the static root, for GET and HEAD: "/prefix/"
    /// answers the folder's index.html, "/prefix" is sent on to "/prefix/". Every reply below the
    /// prefix, a not-found one too, carries `headers`.
    void mountFolder(std::string_view prefix, const std::filesystem::path& folder,
                     std::vector<std::pair<std::string, std::string>> headers,
                     StaticFileSettings settings = {});

    /// Produces the reply of a request. Throws nothing but WouldBlock, and that only on a network thread
    /// (NetworkThreadScope), leaving the request to be run anew from a copy of it as read.
    void serve(Request& request) const;
    /// Runs the after-output hooks of a request whose reply has been written, from the `first`-th hook
    /// on (never throws). On a network thread it stops before a hook that would wait and returns that
    /// hook's index, to be run from there on a worker; otherwise it returns kAllHooksRun.
    size_t afterOutput(Request& request, size_t first = 0) const;
    static constexpr size_t kAllHooksRun = static_cast<size_t>(-1);
    /// True when some after-output hook matches the path.
    bool hasAfterOutput(std::string_view path) const;

    /// Where a request line is run (see Placement).
    Placement placement(std::string_view method, std::string_view path) const;

    /// Every bound route in path order, methods in the order Get, Post, Put, Delete, Any.
    std::vector<RouteInfo> routes() const;
    /// The body limit of the route a request line names: its own, else `fallback` (also without a route).
    /// A route's own limit may throw WouldBlock on a network thread, or fail (see BodyLimit).
    uint64_t bodyLimit(std::string_view method, std::string_view path, uint64_t fallback) const;

    /// The labels requests are counted by: "unmatched" (index kUnmatchedGroup), "static"
    /// (kStaticGroup), then the prefix of every group a route was bound through ("/" for the root) and
    /// of every before-serve hook (for the replies the hook writes itself).
    const std::vector<std::string>& routeGroups() const { return groups_; }
    /// The label of a route group index ("unmatched" for one out of range).
    const std::string& routeGroupLabel(uint32_t group) const {
        return groups_[group < groups_.size() ? group : kUnmatchedGroup];
    }
    static constexpr uint32_t kUnmatchedGroup = 0;
    static constexpr uint32_t kStaticGroup = 1;

    /// The file a URL path names below the static root, or nothing (missing, a folder, or outside).
    std::optional<std::filesystem::path> resolveStatic(std::string_view urlPath) const;

  private:
    friend class Group;
    struct Route {
        std::string path;  ///< as bound; what Request::route points at while the route runs
        std::shared_ptr<const MiddlewareList> middleware;
        Handler handler;
        BodyLimit bodyLimit;
        RouteDoc doc;
        bool networkFirst = false;
        bool publicWork = false;
        uint32_t group = kUnmatchedGroup;  ///< index into groups_
    };
    struct Methods {
        std::unique_ptr<Route> byMethod[5];
    };
    struct HookEntry {
        std::string prefix;
        Hook hook;
        uint32_t group = kUnmatchedGroup;  ///< index into groups_
    };
    struct Mount {
        std::string prefix;
        std::unique_ptr<StaticFiles> files;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    void add(Method method, const std::string& path, Route route, std::string_view group);
    /// The index of a route group label in groups_, added when new.
    uint32_t groupIndex(std::string_view prefix);
    const Route* find(std::string_view method, std::string_view path) const;
    void runChain(Request& request, const MiddlewareList& group, const Handler& handler) const;
    void serveStatic(Request& request, const StaticFile& file) const;
    void serveMount(Request& request, const Mount& mount) const;
    static bool matches(const std::string& prefix, std::string_view path);

    /// Hashes text of any string type alike, so that a lookup by string_view builds no string.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
    };
    std::unordered_map<std::string, Methods, PathHash, std::equal_to<>> routes_;
    MiddlewareList global_;
    std::vector<HookEntry> beforeServe_;
    std::vector<HookEntry> afterOutput_;
    std::filesystem::path staticRoot_;
    std::unique_ptr<StaticFiles> staticFiles_;  // null without a root
    std::vector<Mount> mounts_;
    Handler notFound_;
    MiddlewareList none_;
    std::vector<std::string> groups_{"unmatched", "static"};
};

/// Content type for a file name's extension ("application/octet-stream" when unknown).
std::string_view contentTypeFor(const std::filesystem::path& file);

}  // namespace velmo::frame
