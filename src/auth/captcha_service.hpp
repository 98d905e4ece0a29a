#pragma once
// The sign-in captcha: a 240x80 PNG of four characters, and a one-time store of the expected answers.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/config.hpp"

namespace velmo::auth {

/// Characters a captcha answer is drawn from: no i, l, o, 0 or 1, which are easily confused.
inline constexpr std::string_view kCaptchaAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
/// Characters in one answer.
inline constexpr size_t kCaptchaLength = 4;
/// Characters in one identifier.
inline constexpr size_t kCaptchaIdLength = 20;
/// Image size in pixels.
inline constexpr int kCaptchaWidth = 240;
inline constexpr int kCaptchaHeight = 80;

/// Answers older than this are dropped by the next purge.
inline constexpr std::chrono::minutes kCaptchaExpiry{10};
/// A purge starts once more than this many answers were stored since the last one.
inline constexpr size_t kCaptchaPurgeThreshold = 10240;

/// Where the expected answers of captchas wait for their check. Each answer serves one check only.
/// Implementations are thread-safe.
class CaptchaAnswers {
  public:
    virtual ~CaptchaAnswers() = default;
    /// Records identifier -> answer.
    virtual void put(std::string id, std::string answer) = 0;
    /// True when `id` is known and its answer equals `answer` (case and surrounding white space ignored).
    /// The identifier is used up by the call whether or not the answer matches.
    virtual bool verify(std::string_view id, std::string_view answer) = 0;
    /// The stored answer without using it up; for tests and diagnostics.
    virtual std::optional<std::string> peek(std::string_view id) const = 0;
};

/// Whether the answer given for a captcha is its expected one: equal once both are trimmed of white
/// space, the given one also turned to lower case (answers are drawn in lower case).
bool answerMatches(std::string_view expected, std::string_view given);

/// In-memory map of captcha identifier to expected answer. Each answer serves one check only. Expiry is
/// lazy: old answers are removed by a background purge that runs only after many stores.
class CaptchaStore final : public CaptchaAnswers {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// `clock` stamps stored answers and fixes the purge's cut-off; tests pass their own.
    explicit CaptchaStore(
        size_t purgeThreshold = kCaptchaPurgeThreshold,
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    /// Waits for a running purge, then stops the purge thread.
    ~CaptchaStore();
    CaptchaStore(const CaptchaStore&) = delete;
    CaptchaStore& operator=(const CaptchaStore&) = delete;

    /// Records identifier -> answer; may start a background purge.
    void put(std::string id, std::string answer) override;
    bool verify(std::string_view id, std::string_view answer) override;
    std::optional<std::string> peek(std::string_view id) const override;
    /// Number of answers still stored.
    size_t size() const;
    /// Blocks until no purge is requested or running; lets tests observe a purge's outcome.
    void waitForPurge();

  private:
    void purgeLoop();
    void purge();

    const size_t purgeThreshold_;
    const Clock clock_;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::string> answers_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> created_;
    size_t storedSincePurge_ = 0;

    // The purge thread sleeps on its own lock so that stores never wait for it to wake up.
    std::mutex purgeMutex_;
    std::condition_variable purgeWake_;
    std::condition_variable purgeDone_;
    bool purgeRequested_ = false;
    bool purgeRunning_ = false;
    bool stopping_ = false;
    std::thread purger_;
};

/// Settings of the captcha image.
struct CaptchaSettings {
    std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";  ///< a TrueType font

    /// Reads captcha.FontFile; absent keeps the default.
    static CaptchaSettings fromConfig(const frame::Config& config);
};

/// One character's coverage mask (0 none, 255 full ink), row by row, cut to its ink.
struct CaptchaGlyph {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};

/// The masks of every alphabet character, rendered once with FreeType so that an image is composed from
/// them (scaled, turned) without rasterising a font per request. Immutable once made, so shared by all
/// threads without a lock.
class CaptchaGlyphs {
  public:
    /// The size the masks are rendered at; images scale them down a little.
    static constexpr double kPoints = 34.0;

    /// Renders the alphabet in `fontFile`; on failure ready() is false and error() says why.
    explicit CaptchaGlyphs(const std::string& fontFile);
    bool ready() const { return !glyphs_.empty(); }
    const std::string& error() const { return error_; }
    /// The mask of alphabet character `c` (of the first character when `c` is not in the alphabet).
    const CaptchaGlyph& of(char c) const;

  private:
    std::vector<CaptchaGlyph> glyphs_;
    std::string error_;
};

/// A generated captcha: its identifier and the image as a "data:image/png;base64," address.
struct CaptchaImage {
    std::string id;
    std::string image;
};

/// Draws captchas and checks their answers (service object `Captcha`).
class CaptchaService {
  public:
    /// `length` characters drawn uniformly from `alphabet` by a cryptographically strong source; throws
    /// when the source fails.
    using RandomText = std::function<std::string(std::string_view alphabet, size_t length)>;

    /// Uses `store` when given, otherwise a store of its own; answers and identifiers come from `random`
    /// (the OpenSSL source when not given).
    explicit CaptchaService(CaptchaSettings settings = {}, std::shared_ptr<CaptchaAnswers> store = nullptr,
                            RandomText random = nullptr);

    /// A new captcha whose answer is stored. When drawing fails (the random source, the font, the image)
    /// the cause is logged and both texts are empty, with nothing stored.
    CaptchaImage generate();
    /// Checks and uses up the answer of identifier `id`.
    bool verify(std::string_view id, std::string_view answer);

    /// The store behind this service.
    CaptchaAnswers& store() { return *store_; }

  private:
    CaptchaSettings settings_;
    std::shared_ptr<CaptchaAnswers> store_;
    RandomText random_;
    const CaptchaGlyphs glyphs_;
};

}  // namespace velmo::auth
