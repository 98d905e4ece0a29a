/*
 * Keeps named counters, gauges and histograms and renders them as text at each scrape.
 * Registry::series finds or creates a series under the registry's lock, and the caller then
 * updates the returned object without it. render() writes the registered families into blocks by
 * name, lets the collectors add samples through a BlockSink, and joins the blocks in name order. A
 * Collector holds a bare pointer to its registry and unregisters its function on destruction, so
 * the registry must outlive it. collectProcess supplies a Sink with figures read from /proc.
 */
#include "frame/metrics.hpp"

#include <dirent.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmo::frame::metrics {

// There is one bucket more than there are bounds; the last takes the durations above the greatest
// bound.
Histogram::Histogram(std::span<const double> bounds)
    : bounds_(bounds.begin(), bounds.end()), buckets_(new std::atomic<uint64_t>[bounds.size() + 1]) {
    // observe() searches the bounds by halves and appendHistogram adds the buckets up in order;
    // both need ascending bounds.
    std::sort(bounds_.begin(), bounds_.end());
    // Whole nanoseconds let observe() compare integers: 0.0025 s becomes 2500000. Rounding matters
    // because the product can fall just below the whole number.
    for (double b : bounds_) boundsNanos_.push_back(static_cast<int64_t>(std::llround(b * 1e9)));
    for (size_t i = 0; i <= bounds_.size(); ++i) buckets_[i].store(0, std::memory_order_relaxed);
}

void Histogram::observe(std::chrono::nanoseconds duration) noexcept {
    // A negative duration counts as zero; converted to unsigned for the sum it would add a huge
    // number.
    const int64_t nanos = std::max<int64_t>(duration.count(), 0);
    // Finds the first bound that is not below the value, so a duration equal to a bound belongs to
    // it. With kLatencyBounds, 1000000 ns gives index 1 and 1000001 ns index 2; above 10 s the
    // index is that of the extra bucket.
    const size_t i = static_cast<size_t>(std::lower_bound(boundsNanos_.begin(), boundsNanos_.end(), nanos) -
                                         boundsNanos_.begin());
    // The three additions are separate, so a concurrent reader may see one without the others.
    buckets_[i].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    sumNanos_.fetch_add(static_cast<uint64_t>(nanos), std::memory_order_relaxed);
}

double Histogram::sumSeconds() const noexcept {
    return static_cast<double>(sumNanos_.load(std::memory_order_relaxed)) / 1e9;
}

Collector& Collector::operator=(Collector&& other) noexcept {
    // Without this check a self-assignment would remove the handle's own registration.
    if (this != &other) {
        // The old registration ends before the other one is taken over. The source is left with a
        // null registry, so its destructor removes nothing.
        if (registry_) registry_->remove(id_);
        registry_ = std::exchange(other.registry_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

// remove() takes the lock that render() holds while collectors run, so destruction waits for a
// scrape in progress and the function is not called afterwards. For the same reason a collector
// must not destroy a handle of its own registry.
Collector::~Collector() {
    if (registry_) registry_->remove(id_);
}

// Just one of the three pointers is set, the one for the family's kind. Holding them by pointer
// keeps their addresses fixed, which the references handed out depend on.
struct Registry::Series {
    Labels labels;
    std::unique_ptr<Counter> counter;
    std::unique_ptr<Gauge> gauge;
    std::unique_ptr<Histogram> histogram;
};

struct Registry::Family {
    std::string help;
    Kind kind;
    std::vector<std::unique_ptr<Series>> series;
};

Registry& Registry::process() {
    // Created on the first call; the language makes this initialization safe when several threads
    // arrive at once.
    static Registry registry;
    return registry;
}

// Defined here because destroying the map needs the complete Family type, which the header only
// declares.
Registry::Registry() = default;
Registry::~Registry() = default;

// Help is taken from the call that creates the family and bounds from the one that creates the
// series; later calls with other values change nothing. Labels compare in order, so the same pairs
// in another order make another series. The search is linear and locked, which is a reason to keep
// the returned reference.
Registry::Series& Registry::series(std::string_view name, std::string_view help, Kind kind,
                                   const Labels& labels, std::span<const double> bounds) {
    std::lock_guard lock(mutex_);
    auto it = families_.find(name);
    if (it == families_.end()) {
        auto family = std::make_unique<Family>();
        family->help = std::string(help);
        family->kind = kind;
        it = families_.emplace(std::string(name), std::move(family)).first;
    }
    Family& family = *it->second;
    // Checked before the search, because a series of another kind would hand its caller a null
    // pointer.
    if (family.kind != kind) throw std::logic_error("metric " + std::string(name) + " has another kind");
    for (auto& s : family.series) {
        if (s->labels == labels) return *s;
    }
    auto s = std::make_unique<Series>();
    s->labels = labels;
    if (kind == Kind::Counter) s->counter = std::make_unique<Counter>();
    if (kind == Kind::Gauge) s->gauge = std::make_unique<Gauge>();
    if (kind == Kind::Histogram) s->histogram = std::make_unique<Histogram>(bounds);
    family.series.push_back(std::move(s));
    // The vector may move its pointers as it grows, but the Series they own stay where they are.
    return *family.series.back();
}

Counter& Registry::counter(std::string_view name, std::string_view help, const Labels& labels) {
    return *series(name, help, Kind::Counter, labels, {}).counter;
}

Gauge& Registry::gauge(std::string_view name, std::string_view help, const Labels& labels) {
    return *series(name, help, Kind::Gauge, labels, {}).gauge;
}

Histogram& Registry::histogram(std::string_view name, std::string_view help, const Labels& labels,
                               std::span<const double> bounds) {
    return *series(name, help, Kind::Histogram, labels, bounds).histogram;
}

Collector Registry::collect(CollectFn collect) {
    std::lock_guard lock(mutex_);
    // Ids only go up, so a handle cannot remove a later collector, and the map runs collectors in
    // order of registration.
    const uint64_t id = nextCollector_++;
    collectors_.emplace(id, std::move(collect));
    return Collector(this, id);
}

void Registry::remove(uint64_t id) {
    std::lock_guard lock(mutex_);
    collectors_.erase(id);
}

namespace {

// Quotes are escaped only in label values, which stand between quotes; help text runs to the end
// of its line, so there only backslashes and line breaks matter.
void appendEscaped(std::string& out, std::string_view text, bool quotes) {
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' && quotes) {
            out += "\\\"";
        } else {
            out += c;
        }
    }
}

// The extra label comes last and serves the histogram's "le": a label route="a" with le 0.5 gives
// {route="a",le="0.5"}. With no label at all the braces are left out too.
void appendLabels(std::string& out, const Labels& labels, std::string_view extraName = {},
                  std::string_view extraValue = {}) {
    if (labels.empty() && extraName.empty()) return;
    out += '{';
    bool first = true;
    auto add = [&](std::string_view name, std::string_view value) {
        if (!first) out += ',';
        first = false;
        out += name;
        out += "=\"";
        appendEscaped(out, value, true);
        out += '"';
    };
    for (const auto& [name, value] : labels) add(name, value);
    if (!extraName.empty()) add(extraName, extraValue);
    out += '}';
}

std::string number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // Gives the shortest text that reads back as the same double, such as 0.0025.
    return fmt::format("{}", value);
}

/// The text of one family: its HELP and TYPE lines, then its samples.
struct Block {
    std::string help;
    std::string type;
    std::string samples;
};

/// Collects what the collectors write, one block per name.
class BlockSink final : public Sink {
  public:
    explicit BlockSink(std::map<std::string, Block, std::less<>>& blocks) : blocks_(blocks) {}
    void gauge(std::string_view name, std::string_view help, const Labels& labels, double value) override {
        add(name, help, "gauge", labels, value);
    }
    void counter(std::string_view name, std::string_view help, const Labels& labels, double value) override {
        add(name, help, "counter", labels, value);
    }

  private:
    void add(std::string_view name, std::string_view help, std::string_view type, const Labels& labels,
             double value) {
        // A collector may add samples to a name that already has a block, even one from a
        // registered family; the help text of the first writer stays.
        auto it = blocks_.find(name);
        if (it == blocks_.end()) {
            it = blocks_.emplace(std::string(name), Block{std::string(help), std::string(type), {}}).first;
        }
        // One name is of one type: a sample of another type under it would make the text unreadable.
        if (it->second.type != type) return;
        std::string& out = it->second.samples;
        out += name;
        appendLabels(out, labels);
        out += ' ';
        out += number(value);
        out += '\n';
    }
    std::map<std::string, Block, std::less<>>& blocks_;
};

void appendHistogram(std::string& out, const std::string& name, const Labels& labels, const Histogram& h) {
    uint64_t cumulative = 0;
    const auto bounds = h.bounds();
    for (size_t i = 0; i <= bounds.size(); ++i) {
        // The buckets hold separate counts while the format wants running totals: counts 2, 3 and
        // 1 are written as 2, 5 and 6, the last under +Inf.
        cumulative += h.bucket(i);
        out += name;
        out += "_bucket";
        appendLabels(out, labels, "le", i < bounds.size() ? number(bounds[i]) : "+Inf");
        out += fmt::format(" {}\n", cumulative);
    }
    out += name + "_sum";
    appendLabels(out, labels);
    out += ' ' + number(h.sumSeconds()) + '\n';
    out += name + "_count";
    appendLabels(out, labels);
    // The count is the buckets' sum as read above, so that +Inf and _count agree within one scrape.
    out += fmt::format(" {}\n", cumulative);
}

}  // namespace

std::string Registry::render() const {
    std::map<std::string, Block, std::less<>> blocks;
    // Held to the end, including the calls of the collectors. A collector must therefore not
    // register or look up anything in this registry, since the mutex is not recursive; updates
    // through references already held go on.
    std::lock_guard lock(mutex_);
    for (const auto& [name, family] : families_) {
        // Indexed by the value of Kind, so the order must match the enum.
        static constexpr const char* kTypes[] = {"counter", "gauge", "histogram"};
        Block block{family->help, kTypes[static_cast<int>(family->kind)], {}};
        for (const auto& s : family->series) {
            if (s->histogram) {
                appendHistogram(block.samples, name, s->labels, *s->histogram);
                continue;
            }
            block.samples += name;
            appendLabels(block.samples, s->labels);
            block.samples += s->counter ? fmt::format(" {}\n", s->counter->value())
                                        : fmt::format(" {}\n", s->gauge->value());
        }
        blocks.emplace(name, std::move(block));
    }
    BlockSink sink(blocks);
    // Runs after the registered families have their blocks, so on a shared name the registered
    // type wins.
    for (const auto& [id, collect] : collectors_) collect(sink);
    std::string out;
    for (const auto& [name, block] : blocks) {
        out += "# HELP " + name + ' ';
        appendEscaped(out, block.help, false);
        out += "\n# TYPE " + name + ' ' + block.type + '\n';
        out += block.samples;
    }
    return out;
}

std::string labelValue(std::string_view text) {
    std::string out(text.substr(0, 64));
    for (char& c : out) {
        // Where char is signed, bytes from 0x80 on would be negative and count as control bytes,
        // which would spoil UTF-8 text.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

namespace {

/// The fields of /proc/self/stat after the command name (field 3 on).
std::vector<std::string> statFields() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    // The command name stands in parentheses and may itself contain spaces or ")", so the split
    // starts after the last one. An unreadable file gives an empty list.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// Boot time in seconds since the epoch, from the "btime" line; 0 when there is none.
double bootTime() {
    std::ifstream in("/proc/stat");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("btime ", 0) == 0) return std::stod(line.substr(6));
    }
    return 0;
}

size_t openFiles() {
    size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') ++n;
        }
        ::closedir(dir);
        // The check keeps the unsigned count from wrapping when nothing was listed.
        if (n > 0) --n;  // the folder's own descriptor
    }
    return n;
}

}  // namespace

void collectProcess(Sink& sink) {
    // The list starts at field 3, so field n is at index n - 3: field 24 is fields[21], the
    // highest index used below.
    const auto fields = statFields();
    // Fields 20 (threads), 22 (start time in ticks since boot) and 24 (resident pages) of stat(5).
    if (fields.size() > 21) {
        const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
        const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
        sink.gauge("process_resident_memory_bytes", "Resident memory size in bytes.", {},
                   std::stod(fields[21]) * page);
        // The start is counted in ticks from boot: at 100 ticks per second, 250000 means 2500 s
        // after the boot time.
        sink.gauge("process_start_time_seconds", "Start time of the process since the epoch in seconds.", {},
                   bootTime() + std::stod(fields[19]) / ticks);
        sink.gauge("process_threads", "Threads of the process.", {}, std::stod(fields[17]));
        // Fields 14 and 15, user and system time, are in ticks as well.
        sink.counter("process_cpu_seconds_total", "User and system CPU time spent in seconds.", {},
                     (std::stod(fields[11]) + std::stod(fields[12])) / ticks);
    }
    sink.gauge("process_open_fds", "Open file descriptors.", {}, static_cast<double>(openFiles()));
}

}  // namespace velmo::frame::metrics
