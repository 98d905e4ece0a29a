#pragma once
// Process-wide figures for monitoring, written in the Prometheus text exposition format.
//
// Counters, gauges and histograms are registered once by name and label values and then updated with
// relaxed atomic operations: the registration takes a lock, an update never does. Figures that other
// parts already keep (queue depths, pool sizes) are read at each scrape through collectors instead of
// being copied on every change. Label values are always drawn from bounded sets (route groups, status
// classes, job names), so the number of series cannot grow with traffic.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::frame::metrics {

/// Label names and values of one series, in the order they are written.
using Labels = std::vector<std::pair<std::string, std::string>>;

class Counter {
  public:
    void inc(uint64_t n = 1) noexcept { value_.fetch_add(n, std::memory_order_relaxed); }
    uint64_t value() const noexcept { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> value_{0};
};

class Gauge {
  public:
    void add(int64_t n) noexcept { value_.fetch_add(n, std::memory_order_relaxed); }
    void set(int64_t n) noexcept { value_.store(n, std::memory_order_relaxed); }
    int64_t value() const noexcept { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<int64_t> value_{0};
};

/// Durations in seconds, counted into cumulative buckets with the given upper bounds.
class Histogram {
  public:
    explicit Histogram(std::span<const double> bounds);
    void observe(std::chrono::nanoseconds duration) noexcept;

    std::span<const double> bounds() const { return bounds_; }
    /// Observations at or below bounds()[i] alone (not cumulative); the last entry counts the rest.
    uint64_t bucket(size_t i) const noexcept { return buckets_[i].load(std::memory_order_relaxed); }
    uint64_t count() const noexcept { return count_.load(std::memory_order_relaxed); }
    double sumSeconds() const noexcept;

  private:
    std::vector<double> bounds_;
    std::vector<int64_t> boundsNanos_;
    std::unique_ptr<std::atomic<uint64_t>[]> buckets_;
    std::atomic<uint64_t> count_{0};
    std::atomic<uint64_t> sumNanos_{0};
};

/// Bucket bounds of request and statement durations: 1 ms to 10 s.
inline constexpr double kLatencyBounds[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                            0.1,    0.25,  0.5,    1,     2.5,  10};

/// What a collector writes at a scrape.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual void gauge(std::string_view name, std::string_view help, const Labels& labels, double value) = 0;
    virtual void counter(std::string_view name, std::string_view help, const Labels& labels,
                         double value) = 0;
};
using CollectFn = std::function<void(Sink&)>;

class Registry;

/// Keeps a collector registered while it lives.
class Collector {
  public:
    Collector() = default;
    Collector(Registry* registry, uint64_t id) : registry_(registry), id_(id) {}
    Collector(Collector&& other) noexcept
        : registry_(std::exchange(other.registry_, nullptr)), id_(other.id_) {}
    Collector& operator=(Collector&& other) noexcept;
    ~Collector();

  private:
    Registry* registry_ = nullptr;
    uint64_t id_ = 0;
};

class Registry {
  public:
    /// The registry of this process, which /metrics shows.
    static Registry& process();

    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /// The series of `name` with these labels, created on first use; the reference stays valid for the
    /// registry's life. A name is of one kind only: asking for it as another throws std::logic_error.
    Counter& counter(std::string_view name, std::string_view help, const Labels& labels = {});
    Gauge& gauge(std::string_view name, std::string_view help, const Labels& labels = {});
    Histogram& histogram(std::string_view name, std::string_view help, const Labels& labels = {},
                         std::span<const double> bounds = kLatencyBounds);
    /// Runs `collect` at every scrape until the returned handle goes.
    [[nodiscard]] Collector collect(CollectFn collect);

    /// Every series in the text exposition format, families in name order.
    std::string render() const;

  private:
    friend class Collector;
    enum class Kind { Counter, Gauge, Histogram };
    struct Series;
    struct Family;
    Series& series(std::string_view name, std::string_view help, Kind kind, const Labels& labels,
                   std::span<const double> bounds);
    void remove(uint64_t id);

    mutable std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Family>, std::less<>> families_;
    std::map<uint64_t, CollectFn> collectors_;
    uint64_t nextCollector_ = 1;
};

/// A label value fit for the format: at most 64 bytes, with \, " and line breaks escaped on output
/// (the escaping is the writer's); control bytes become "?".
std::string labelValue(std::string_view text);

/// The figures of this process read from /proc: resident memory, open files, threads, start time.
void collectProcess(Sink& sink);

}  // namespace velmo::frame::metrics
