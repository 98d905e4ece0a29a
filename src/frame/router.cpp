/*
 * Binds routes, hooks and file folders, and carries each request to its reply. Groups collect a
 * prefix, middleware and limits, and bind() hands them to Router::add(), which stores one route
 * per path and method. serve() tries the before-serve hooks, a route, the mounted folders, the
 * static root and the not-found handler in that order, and the first that applies ends the search.
 * runChain() drives middleware through Chain and turns exceptions into replies, except WouldBlock,
 * which it passes on so that the request can start again on a worker.
 */
#include "frame/router.hpp"

#include <algorithm>

#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/network_thread.hpp"
#include "frame/response.hpp"

namespace velmo::frame {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInternalError = "服务器内部错误";

// The result indexes Methods::byMethod, so it follows the order of the Method enum. Any other
// method, HEAD included, gives -1, and find() then considers only a route bound for Any.
int methodIndex(std::string_view method) {
    if (method == "GET") return static_cast<int>(Method::Get);
    if (method == "POST") return static_cast<int>(Method::Post);
    if (method == "PUT") return static_cast<int>(Method::Put);
    if (method == "DELETE") return static_cast<int>(Method::Delete);
    return -1;
}

// Joins with exactly one slash between the parts: "/api/" and "/user" give "/api/user", "/api" and
// "" give "/api", and two empty parts give "/". A trailing slash of a non-empty path is kept.
std::string joinPath(std::string_view prefix, std::string_view path) {
    std::string out(prefix);
    while (!out.empty() && out.back() == '/') out.pop_back();
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return out.empty() ? "/" : out;
    out += '/';
    out += path;
    return out;
}

std::string patternPrefix(std::string_view pattern) {
    std::string p(pattern);
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, "/*") == 0) p.resize(p.size() - 2);
    while (!p.empty() && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

// One index runs over both lists and the handler: with two global and one group middleware, 0 and
// 1 are global, 2 is group_[0] and 3 is the handler. It is advanced before each call because a
// middleware calls next() from within its own. After the handler has started, further calls do
// nothing, so it runs at most once per chain.
void Chain::next() {
    if (index_ < global_.size()) {
        global_[index_++](request_, *this);
    } else if (index_ < global_.size() + group_.size()) {
        group_[index_++ - global_.size()](request_, *this);
    } else if (index_ == global_.size() + group_.size()) {
        ++index_;
        handler_(request_);
    }
}

std::string_view methodName(Method method) {
    // Must stay in the order of the Method enum, whose value is the index.
    static constexpr std::string_view kNames[] = {"GET", "POST", "PUT", "DELETE", "ANY"};
    return kNames[static_cast<int>(method)];
}

Group Group::group(std::string_view prefix, MiddlewareList middleware) const {
    // The parent's list is copied, not extended, so the parent's own routes and sibling groups do
    // not gain this sub-group's middleware. Each route therefore points at one complete list and
    // need not walk up its parents.
    auto combined = std::make_shared<MiddlewareList>(*middleware_);
    for (auto& m : middleware) combined->push_back(std::move(m));
    Group sub(*router_, joinPath(prefix_, prefix), std::move(combined));
    sub.bodyLimit_ = bodyLimit_;
    sub.publicWork_ = publicWork_;
    return sub;
}

Group Group::withBodyLimit(uint64_t bytes) const {
    return withBodyLimit([bytes] { return bytes; });
}

Group Group::withBodyLimit(BodyLimit limit) const {
    // Works on a copy: routes bound through the original group keep their old limit, and only
    // those bound through the returned group get the new one.
    Group copy = *this;
    copy.bodyLimit_ = std::move(limit);
    return copy;
}

Group Group::publicWork() const {
    Group copy = *this;
    copy.publicWork_ = true;
    return copy;
}

void Group::bind(Method method, std::string_view path, Handler handler, RouteDoc doc,
                 bool networkFirst) const {
    router_->add(
        method, joinPath(prefix_, path),
        Router::Route{
            {}, middleware_, std::move(handler), bodyLimit_, std::move(doc), networkFirst, publicWork_},
        prefix_);
}

Router::Router() {
    notFound_ = [](Request& request) { writeText(request.reply, 404, "Not Found"); };
}

Group Router::group(std::string_view prefix, MiddlewareList middleware) {
    // The root group keeps an empty prefix; groupIndex() shows it as "/".
    return Group(*this, joinPath("", prefix) == "/" ? "" : joinPath("", prefix),
                 std::make_shared<MiddlewareList>(std::move(middleware)));
}

void Router::use(Middleware middleware) { global_.push_back(std::move(middleware)); }

void Router::hookBeforeServe(std::string_view pattern, Hook hook) {
    std::string prefix = patternPrefix(pattern);
    // Looked up before the prefix is moved into the entry. serve() counts a reply under this label
    // when the hook writes it itself.
    const uint32_t group = groupIndex(prefix);
    beforeServe_.push_back({std::move(prefix), std::move(hook), group});
}

void Router::hookAfterOutput(std::string_view pattern, Hook hook) {
    afterOutput_.push_back({patternPrefix(pattern), std::move(hook)});
}

void Router::setStaticRoot(const fs::path& root, StaticFileSettings settings) {
    std::error_code ec;
    // Failures are reported through `ec`, which is not examined: an empty result simply switches
    // static files off. The folder need not exist in full for weakly_canonical().
    staticRoot_ = root.empty() ? fs::path{} : fs::weakly_canonical(fs::absolute(root, ec), ec);
    staticFiles_ = staticRoot_.empty() ? nullptr : std::make_unique<StaticFiles>(staticRoot_, settings);
}

void Router::mountFolder(std::string_view prefix, const fs::path& folder,
                         std::vector<std::pair<std::string, std::string>> headers,
                         StaticFileSettings settings) {
    std::error_code ec;
    auto root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    // Mounts are tried in the order they were added, and the first matching prefix answers.
    mounts_.push_back(
        {joinPath("", prefix), std::make_unique<StaticFiles>(std::move(root), settings), std::move(headers)});
}

void Router::add(Method method, const std::string& path, Route route, std::string_view group) {
    auto& slot = routes_[path].byMethod[static_cast<int>(method)];
    // Only the same path with the same method clashes; Get and Any may share a path. The check
    // comes before anything is stored, so the earlier route stays intact.
    if (slot) throw std::logic_error("route bound twice: " + path);
    route.group = groupIndex(group);
    // Each route has its own heap object, so the pointers find() returns and the path a request
    // refers to stay valid while more routes are added.
    slot = std::make_unique<Route>(std::move(route));
    slot->path = path;
}

uint32_t Router::groupIndex(std::string_view prefix) {
    const std::string label = prefix.empty() ? "/" : std::string(prefix);
    // The search skips the two reserved labels, so a prefix spelled "static" gets an entry of its
    // own. The first new label has index 2, and as labels are only appended, indexes already
    // handed out stay right.
    auto known = std::find(groups_.begin() + 2, groups_.end(), label);
    if (known == groups_.end()) {
        groups_.push_back(label);
        return static_cast<uint32_t>(groups_.size() - 1);
    }
    return static_cast<uint32_t>(known - groups_.begin());
}

const Router::Route* Router::find(std::string_view method, std::string_view path) const {
    auto lookup = [&](std::string_view p) -> const Route* {
        auto it = routes_.find(p);
        if (it == routes_.end()) return nullptr;
        int index = methodIndex(method);
        // A route for the exact method wins over one bound for Any. If neither exists the result
        // is null, even though the path is known for other methods.
        if (index >= 0 && it->second.byMethod[index]) return it->second.byMethod[index].get();
        return it->second.byMethod[static_cast<int>(Method::Any)].get();
    };
    if (const Route* r = lookup(path)) return r;
    // Retries without one trailing slash: "/user/" finds "/user", but "/user//" does not. The size
    // check keeps "/" from becoming an empty path.
    if (path.size() > 1 && path.back() == '/') return lookup(path.substr(0, path.size() - 1));
    return nullptr;
}

std::vector<RouteInfo> Router::routes() const {
    std::vector<RouteInfo> out;
    for (const auto& [path, methods] : routes_) {
        for (int i = 0; i < 5; ++i) {
            if (const auto& route = methods.byMethod[i]) {
                out.push_back(
                    {static_cast<Method>(i), path, route->bodyLimit, route->doc, route->networkFirst});
            }
        }
    }
    // The map has no order of its own. Since the methods of a path were added in enum order, a
    // stable sort by path alone keeps them so.
    std::stable_sort(out.begin(), out.end(),
                     [](const RouteInfo& a, const RouteInfo& b) { return a.path < b.path; });
    return out;
}

Placement Router::placement(std::string_view method, std::string_view path) const {
    const Route* route = find(method, path);
    // Without a route a request gets a static file or the not-found reply, through the global middleware
    // and the before-serve hooks, none of which waits.
    if (route == nullptr) return Placement::Network;
    // Checked first, so a route that is both public work and network-first still counts against
    // the share for unauthenticated callers.
    if (route->publicWork) return Placement::PublicWorker;
    return route->networkFirst ? Placement::NetworkFirst : Placement::Worker;
}

uint64_t Router::bodyLimit(std::string_view method, std::string_view path, uint64_t fallback) const {
    const Route* route = find(method, path);
    // An empty BodyLimit means the route has none of its own. Whatever a limit throws reaches the
    // caller of this method.
    return route != nullptr && route->bodyLimit ? route->bodyLimit() : fallback;
}

bool Router::matches(const std::string& prefix, std::string_view path) {
    if (prefix.empty()) return true;
    if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    // The prefix must end at a segment border: "/admin" matches "/admin" and "/admin/x" but not
    // "/administrator".
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

void Router::serve(Request& request) const {
    // Comes before the hooks, so they do not see such a path.
    if (request.pathRefused) {
        runChain(request, none_, notFound_);
        return;
    }
    try {
        for (const auto& entry : beforeServe_) {
            if (matches(entry.prefix, request.path)) entry.hook(request);
            // A hook answers by writing the reply; that skips the later hooks and the route, and
            // the request is counted under the hook's group.
            if (request.reply.written) {
                request.routeGroup = entry.group;
                return;
            }
        }
    } catch (const std::exception& e) {
        VLOG_ERROR("before-serve hook failed on {}: {}", request.path, e.what());
        writeText(request.reply, 500, "Internal Server Error");
        return;
    }
    if (const Route* route = find(request.method, request.path)) {
        request.route = route->path;
        request.routeGroup = route->group;
        runChain(request, *route->middleware, route->handler);
        return;
    }
    const bool reading = request.method == "GET" || request.method == "HEAD";
    for (const auto& mount : mounts_) {
        if (reading && matches(mount.prefix, request.path)) {
            request.routeGroup = kStaticGroup;
            // The mount's answer is final: a file missing there gives its own 404 and is not
            // looked up below the static root.
            serveMount(request, mount);
            return;
        }
    }
    if (reading && staticFiles_) {
        if (auto file = staticFiles_->find(request.path)) {
            request.routeGroup = kStaticGroup;
            serveStatic(request, *file);
            return;
        }
    }
    request.routeGroup = kUnmatchedGroup;
    // The empty list stands in for a group's middleware, so only the global middleware runs before
    // the not-found reply.
    runChain(request, none_, notFound_);
}

void Router::runChain(Request& request, const MiddlewareList& group, const Handler& handler) const {
    try {
        // The chain lives on this stack frame and refers to its arguments, so a middleware must
        // not keep it for use after returning.
        Chain chain(request, global_, group, handler);
        chain.next();
    } catch (const StopRequest&) {
    } catch (const WouldBlock&) {
        throw;  // the server runs the request anew on a worker
    } catch (const ApiError& e) {
        // Error level is for faults of the server; a refused request is only noted.
        if (!e.detail().empty() && e.isRefusal()) {
            VLOG_INFO("{} {} refused: {}", request.method, request.path, e.detail());
        } else if (!e.detail().empty()) {
            VLOG_ERROR("{} {}: {}", request.method, request.path, e.detail());
        }
        // The caller sees the error's code and what(); its detail() goes to the log alone.
        rJson(request, e.code(), e.what());
    } catch (const std::exception& e) {
        VLOG_ERROR("{} {} failed: {}", request.method, request.path, e.what());
        // The exception's text may hold internals, so it is logged and the caller gets the fixed
        // message.
        failJson(request, kInternalError);
    } catch (...) {
        VLOG_ERROR("{} {} failed with an unknown exception", request.method, request.path);
        failJson(request, kInternalError);
    }
    // Also reached after StopRequest, which is meant for a step that has already written its
    // reply; without one it ends here as an error.
    if (!request.reply.written) {
        // Every step either answers or passes on, so a chain that ends without a reply is a fault of the
        // code, not of the caller.
        VLOG_ERROR("{} {} ended without a reply", request.method, request.path);
        failJson(request, kInternalError);
    }
}

size_t Router::afterOutput(Request& request, size_t first) const {
    for (size_t i = first; i < afterOutput_.size(); ++i) {
        const auto& entry = afterOutput_[i];
        // The index counts hooks that do not match as well, so a returned 2 can be passed back as
        // `first` and resumes at that very hook without repeating 0 and 1.
        if (!matches(entry.prefix, request.path)) continue;
        try {
            entry.hook(request);
        } catch (const WouldBlock&) {
            return i;  // a hook waits only before it changes anything: it runs again on a worker
        } catch (const std::exception& e) {
            // A failing hook is only logged: the reply has already gone out, and the remaining
            // hooks still run.
            VLOG_ERROR("after-output hook failed on {}: {}", request.path, e.what());
        } catch (...) {
            VLOG_ERROR("after-output hook failed on {}", request.path);
        }
    }
    return kAllHooksRun;
}

bool Router::hasAfterOutput(std::string_view path) const {
    for (const auto& entry : afterOutput_) {
        if (matches(entry.prefix, path)) return true;
    }
    return false;
}

std::optional<fs::path> Router::resolveStatic(std::string_view urlPath) const {
    return StaticFiles::resolve(staticRoot_, urlPath);
}

void Router::serveStatic(Request& request, const StaticFile& file) const {
    Reply& reply = request.reply;
    reply.status = 200;
    reply.contentType = std::string(contentTypeFor(file.path));
    reply.written = true;
    // A small file is answered from the cached bytes; a large one is streamed from disk.
    if (file.contents) {
        // Either the body or the file is set and the other is cleared, so nothing left from an
        // earlier step is sent along.
        reply.body = *file.contents;
        reply.file.reset();
    } else {
        reply.body.clear();
        reply.file = file.path;
    }
}

void Router::serveMount(Request& request, const Mount& mount) const {
    // Relies on matches() having accepted the path, so `rest` is empty or starts with "/": below
    // "/docs", "/docs/a.css" leaves "/a.css".
    std::string_view rest = std::string_view(request.path).substr(mount.prefix.size());
    if (rest.empty()) {
        writeText(request.reply, 301, "Moved Permanently");
        // Without the trailing slash a browser would resolve relative links in index.html against
        // the parent folder.
        request.reply.setHeader("Location", mount.prefix + "/");
    } else if (auto file = mount.files->find(rest == "/" ? std::string_view("index.html") : rest)) {
        serveStatic(request, *file);
    } else {
        writeText(request.reply, 404, "Not Found");
    }
    // Set after the branches, so the redirect and the 404 carry these headers too.
    for (const auto& [name, value] : mount.headers) request.reply.setHeader(name, value);
}

std::string_view contentTypeFor(const fs::path& file) {
    static const std::unordered_map<std::string, std::string_view> kTypes = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "application/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".bmp", "image/bmp"},
        {".pdf", "application/pdf"},
        {".zip", "application/zip"},
        {".doc", "application/msword"},
        {".mp4", "video/mp4"},
        {".mp3", "audio/mpeg"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".csv", "text/csv; charset=utf-8"},
    };
    // Only the last extension counts and case is ignored: "A.JPG" is looked up as ".jpg". The cast
    // to unsigned char is needed because std::tolower() is undefined for negative values, which
    // bytes of non-ASCII names can have.
    std::string ext = file.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = kTypes.find(ext);
    return it == kTypes.end() ? std::string_view("application/octet-stream") : it->second;
}

}  // namespace velmo::frame
