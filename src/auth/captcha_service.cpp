/*
 * Makes captchas and checks their answers. The service renders each alphabet character into a
 * coverage mask when it is constructed; generate() stamps a random answer from these masks over
 * curves and noise, encodes the picture as PNG, and then stores the answer under a random
 * identifier. A check takes the answer out of the store, so it cannot serve twice. The in-memory
 * store guards its answers with one mutex and the state of its purge thread with another, and
 * put() wakes that thread once enough answers have come in.
 */
#include "auth/captcha_service.hpp"

#include <gd.h>
#include <gdfontmb.h>
#include <gdfonts.h>
#include <gdfontt.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>

#include "auth/captcha_png.hpp"
#include "crypto/crypto.hpp"
#include "frame/log.hpp"
#include "frame/metrics.hpp"

namespace velmo::auth {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
/// Characters of an identifier: letters and digits.
constexpr std::string_view kIdAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    // A text of white space alone ends here, since substr would throw on npos.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    // ASCII only: answers are ASCII, and a locale-dependent mapping must not decide a check.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// ---- drawing ----

/// Layout choices only (colours, positions, angles); the answer itself comes from crypto::randomText.
class Dice {
  public:
    // Seeds the engine with 256 bits from OpenSSL, so layouts differ from image to image. A failed
    // source throws, which generate() turns into an empty captcha.
    Dice() {
        std::array<uint32_t, 8> seed{};
        if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), static_cast<int>(sizeof(seed))) != 1) {
            throw std::runtime_error("random source failed");
        }
        std::seed_seq seq(seed.begin(), seed.end());
        engine_.seed(seq);
    }
    // Both ends are included: between(0, 2) picks one of three values.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    // Pass two ints or two doubles; one of each is ambiguous between the overloads.
    double between(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }

  private:
    std::mt19937 engine_;
};

struct ImageDeleter {
    void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using ImagePtr = std::unique_ptr<gdImage, ImageDeleter>;

int colour(int r, int g, int b) { return gdTrueColor(r, g, b); }

/// A quadratic Bezier curve across the image, drawn as short straight segments.
void drawCurve(gdImagePtr image, Dice& dice) {
    // The ends lie around the left and right edges, partly outside the image, where gd clips the
    // line.
    const double x0 = dice.between(-10.0, 30.0), y0 = dice.between(10.0, 70.0);
    const double x2 = dice.between(210.0, 250.0), y2 = dice.between(10.0, 70.0);
    const double x1 = dice.between(60.0, 180.0), y1 = dice.between(-30.0, 110.0);
    const int ink = colour(dice.between(80, 170), dice.between(80, 170), dice.between(80, 170));
    gdImageSetThickness(image, dice.between(1, 2));
    constexpr int kSegments = 48;
    int px = static_cast<int>(std::lround(x0)), py = static_cast<int>(std::lround(y0));
    for (int i = 1; i <= kSegments; ++i) {
        // The weights of start, control and end point are u*u, 2*u*t and t*t. Halfway, at i = 24,
        // they are 1/4, 1/2 and 1/4; at i = 48 the point is the end itself.
        const double t = static_cast<double>(i) / kSegments, u = 1.0 - t;
        const double x = u * u * x0 + 2 * u * t * x1 + t * t * x2;
        const double y = u * u * y0 + 2 * u * t * y1 + t * t * y2;
        const int nx = static_cast<int>(std::lround(x)), ny = static_cast<int>(std::lround(y));
        gdImageLine(image, px, py, nx, ny, ink);
        px = nx;
        py = ny;
    }
    // The thickness is a setting of the image, so it is put back for whatever is drawn next.
    gdImageSetThickness(image, 1);
}

/// 50 characters of gd's bitmap fonts in light greys, some turned upright.
void drawNoise(gdImagePtr im, Dice& dice) {
    constexpr int kNoiseCharacters = 50;
    const gdFontPtr noiseFonts[] = {gdFontGetTiny(), gdFontGetSmall(), gdFontGetMediumBold()};
    for (int i = 0; i < kNoiseCharacters; ++i) {
        // With the shift of up to 15 per channel the values run from 135 to 220, so the clamps
        // only matter if these ranges are widened.
        const int grey = dice.between(150, 205);
        const int ink = colour(std::clamp(grey + dice.between(-15, 15), 0, 255),
                               std::clamp(grey + dice.between(-15, 15), 0, 255),
                               std::clamp(grey + dice.between(-15, 15), 0, 255));
        const char noise = kCaptchaAlphabet[dice.between(0, static_cast<int>(kCaptchaAlphabet.size()) - 1)];
        gdFontPtr noiseFont = noiseFonts[dice.between(0, 2)];
        const int x = dice.between(0, kCaptchaWidth - noiseFont->w),
                  y = dice.between(0, kCaptchaHeight - noiseFont->h);
        // One character in four is turned. gdImageCharUp runs upwards from its y, so y is moved
        // down by the character's width, which is the height it takes up when turned.
        if (dice.between(0, 3) == 0) {
            gdImageCharUp(im, noiseFont, x, y + noiseFont->w, noise, ink);
        } else {
            gdImageChar(im, noiseFont, x, y, noise, ink);
        }
    }
}

/// Coverage (0..255) of one pixel of a glyph mask, 0 outside it.
uint8_t coverageAt(const CaptchaGlyph& glyph, int x, int y) {
    // Sampling reaches beyond the mask's border; counting that as blank makes the edges fade out
    // and keeps the index in range.
    if (x < 0 || y < 0 || x >= glyph.width || y >= glyph.height) return 0;
    return glyph.coverage[static_cast<size_t>(y) * glyph.width + x];
}

/// Bilinear sample of a glyph mask at (u, v), in mask pixels.
double sampleCoverage(const CaptchaGlyph& glyph, double u, double v) {
    // floor rather than a plain cast, which rounds towards zero: u = -0.5 must give column -1 with
    // tx = 0.5, so that column 0 counts half.
    const double fu = std::floor(u), fv = std::floor(v);
    const int x = static_cast<int>(fu), y = static_cast<int>(fv);
    const double tx = u - fu, ty = v - fv;
    const double top = coverageAt(glyph, x, y) * (1 - tx) + coverageAt(glyph, x + 1, y) * tx;
    const double bottom = coverageAt(glyph, x, y + 1) * (1 - tx) + coverageAt(glyph, x + 1, y + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

/// Blends `glyph`, scaled by `scale` and turned by `angle` (radians) about its centre, in `ink` onto the
/// image with its centre at (cx, cy).
void stampGlyph(gdImagePtr im, const CaptchaGlyph& glyph, double scale, double angle, int cx, int cy,
                int ink) {
    const double c = std::cos(angle), s = std::sin(angle);
    // Half the diagonal covers the mask at any angle, and one more pixel takes the soft edge. A 30
    // by 40 mask at scale 1 gives 25 + 1 = 26.
    const double half = scale * std::hypot(glyph.width, glyph.height) / 2 + 1;
    // The box must stay inside the image, because the loop writes to tpixels directly, without
    // gd's bounds checks.
    const int x0 = std::max(0, static_cast<int>(cx - half)),
              x1 = std::min(kCaptchaWidth - 1, static_cast<int>(cx + half));
    const int y0 = std::max(0, static_cast<int>(cy - half)),
              y1 = std::min(kCaptchaHeight - 1, static_cast<int>(cy + half));
    const int inkR = gdTrueColorGetRed(ink), inkG = gdTrueColorGetGreen(ink), inkB = gdTrueColorGetBlue(ink);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Each image pixel is mapped back into the upright mask.
            const double dx = x - cx, dy = y - cy;
            // The offset from the centre is turned back by the angle and divided by the scale.
            // Going from image to mask leaves no holes in the result. At angle 0 and scale 0.5, a
            // pixel 10 to the right of cx samples the mask 20 to the right of its middle.
            const double u = (c * dx + s * dy) / scale + glyph.width / 2.0;
            const double v = (-s * dx + c * dy) / scale + glyph.height / 2.0;
            const double cover = sampleCoverage(glyph, u, v) / 255.0;
            if (cover <= 0) continue;
            int& pixel = im->tpixels[y][x];
            // Moves each channel towards the ink by the coverage: 240 under ink 40 at 0.5 gives
            // 140.
            const auto mix = [cover](int under, int over) {
                return static_cast<int>(std::lround(under + (over - under) * cover));
            };
            pixel = colour(mix(gdTrueColorGetRed(pixel), inkR), mix(gdTrueColorGetGreen(pixel), inkG),
                           mix(gdTrueColorGetBlue(pixel), inkB));
        }
    }
}

/// The answer characters, centred in equal slots with a little jitter, size and rotation each.
void drawAnswer(gdImagePtr im, Dice& dice, const CaptchaGlyphs& glyphs, std::string_view answer) {
    constexpr int kMargin = 16;
    // Four characters share 208 pixels, so a slot is 52 wide and the centres before jitter are 42,
    // 94, 146 and 198. The answer must not be empty, as its length is the divisor.
    const int slot = (kCaptchaWidth - 2 * kMargin) / static_cast<int>(answer.size());
    for (size_t i = 0; i < answer.size(); ++i) {
        const CaptchaGlyph& glyph = glyphs.of(answer[i]);
        // The scale runs from 28/34, about 0.82, up to 1, so a mask is not enlarged.
        const double scale = dice.between(28.0, 34.0) / CaptchaGlyphs::kPoints;
        const double angle = dice.between(-0.3, 0.3);
        // No channel exceeds 110 while the background starts at 225, which keeps the characters
        // readable.
        const int ink = colour(dice.between(0, 110), dice.between(0, 110), dice.between(0, 110));
        const int cx = kMargin + slot * static_cast<int>(i) + slot / 2 + dice.between(-5, 5);
        const int cy = kCaptchaHeight / 2 + dice.between(-6, 6);
        stampGlyph(im, glyph, scale, angle, cx, cy, ink);
    }
}

// Paints from back to front, with the answer last so that neither curves nor noise cover it. On a
// nullopt result `error` holds the cause; a failing random source throws instead.
std::optional<std::string> drawPng(std::string_view answer, const CaptchaGlyphs& glyphs, std::string& error) {
    // It has to be true-colour: stampGlyph writes tpixels, and encodeCaptchaPng refuses a palette
    // image.
    ImagePtr image(gdImageCreateTrueColor(kCaptchaWidth, kCaptchaHeight));
    if (!image) {
        error = "image cannot be allocated";
        return std::nullopt;
    }
    gdImagePtr im = image.get();
    Dice dice;

    const int background = colour(dice.between(225, 250), dice.between(225, 250), dice.between(225, 250));
    gdImageFilledRectangle(im, 0, 0, kCaptchaWidth - 1, kCaptchaHeight - 1, background);
    const int curves = dice.between(2, 3);
    for (int i = 0; i < curves; ++i) drawCurve(im, dice);
    drawNoise(im, dice);
    drawAnswer(im, dice, glyphs, answer);

    auto png = encodeCaptchaPng(*im);
    if (!png) error = "PNG encoding failed";
    return png;
}

/// Renders one character upright with FreeType and keeps the coverage of its ink's bounding box.
std::optional<CaptchaGlyph> renderGlyph(const std::string& font, char character, std::string& error) {
    const std::string text(1, character);
    char* fontPath = const_cast<char*>(font.c_str());
    char* str = const_cast<char*>(text.c_str());
    // Four corners as x, y pairs, so even indexes are x and odd ones y.
    int box[8];
    // Measured first (gd draws nothing into a null image) to size the canvas.
    if (const char* err = gdImageStringFT(nullptr, box, 0, fontPath, CaptchaGlyphs::kPoints, 0, 0, 0, str)) {
        error = err;
        return std::nullopt;
    }
    // Spare room for ink that smoothing puts just outside the measured box; the scan below cuts
    // the rest away.
    constexpr int kPad = 4;
    const int minX = std::min({box[0], box[2], box[4], box[6]}),
              maxX = std::max({box[0], box[2], box[4], box[6]});
    // Coordinates are relative to the baseline, so minY is normally negative. With minY = -25 and
    // maxY = 0 the canvas is 33 high, and drawing at kPad - minY = 29 puts the top of the box at
    // row 4.
    const int minY = std::min({box[1], box[3], box[5], box[7]}),
              maxY = std::max({box[1], box[3], box[5], box[7]});
    const int width = maxX - minX + 2 * kPad, height = maxY - minY + 2 * kPad;
    ImagePtr canvas(gdImageCreateTrueColor(width, height));
    if (!canvas) {
        error = "glyph canvas cannot be allocated";
        return std::nullopt;
    }
    // White on black: the red channel is the coverage.
    if (const char* err = gdImageStringFT(canvas.get(), box, colour(255, 255, 255), fontPath,
                                          CaptchaGlyphs::kPoints, 0, kPad - minX, kPad - minY, str)) {
        error = err;
        return std::nullopt;
    }
    // The limits start inverted, so the first inked pixel sets all four, and right stays at -1
    // when there is no ink.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (gdTrueColorGetRed(canvas->tpixels[y][x]) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < 0) {
        error = std::string("the font draws nothing for '") + character + "'";
        return std::nullopt;
    }
    CaptchaGlyph glyph;
    // Both limits are inclusive, hence the 1.
    glyph.width = right - left + 1;
    glyph.height = bottom - top + 1;
    glyph.coverage.reserve(static_cast<size_t>(glyph.width) * glyph.height);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            glyph.coverage.push_back(static_cast<uint8_t>(gdTrueColorGetRed(canvas->tpixels[y][x])));
        }
    }
    return glyph;
}

}  // namespace

// ---- CaptchaStore ----

CaptchaStore::CaptchaStore(size_t purgeThreshold, Clock clock)
    : purgeThreshold_(purgeThreshold), clock_(std::move(clock)) {}

CaptchaStore::~CaptchaStore() {
    {
        // Setting the flag under the lock keeps the purge thread from missing it between testing
        // its condition and falling asleep.
        std::lock_guard lock(purgeMutex_);
        stopping_ = true;
    }
    purgeWake_.notify_all();
    // The thread uses this object's members, so it must have ended before they are destroyed. It
    // is joinable only if a purge was ever requested.
    if (purger_.joinable()) purger_.join();
}

bool answerMatches(std::string_view expected, std::string_view given) {
    // Kept in a variable because trim returns a view into it. A given " K7mP " is compared as
    // "k7mp".
    const std::string lower = lowercase(given);
    return trim(expected) == trim(lower);
}

void CaptchaStore::put(std::string id, std::string answer) {
    bool purgeDue = false;
    {
        std::lock_guard lock(mutex_);
        // The clock is read under the lock, so created_ stays in time order, which purge() relies
        // on. The identifier is copied here because the next line moves it.
        created_.emplace_back(clock_(), id);
        answers_.insert_or_assign(std::move(id), std::move(answer));
        // With a threshold of 10240 the 10241st store asks for a purge. The count runs on until
        // purge() resets it, so stores made meanwhile ask again.
        purgeDue = ++storedSincePurge_ > purgeThreshold_;
    }
    if (!purgeDue) return;
    {
        // mutex_ has been released by now. No method holds both locks at once, so their order
        // cannot cause a deadlock.
        std::lock_guard lock(purgeMutex_);
        purgeRequested_ = true;
        // One long-lived thread, started on the first purge: most stores (and every test store that never
        // reaches its threshold) need none, and the destructor can join it.
        if (!purger_.joinable()) purger_ = std::thread(&CaptchaStore::purgeLoop, this);
    }
    purgeWake_.notify_one();
}

bool CaptchaStore::verify(std::string_view id, std::string_view answer) {
    std::optional<std::string> expected;
    {
        std::lock_guard lock(mutex_);
        if (auto it = answers_.find(std::string(id)); it != answers_.end()) {
            // Taken and erased under one lock, so of two simultaneous checks only one gets the
            // answer. The entry in created_ stays behind until a purge reaches it.
            expected = std::move(it->second);
            answers_.erase(it);
        }
    }
    // An unknown, used or purged identifier has no answer at all; comparing its empty text would let a
    // blank answer through.
    return expected && answerMatches(*expected, answer);
}

std::optional<std::string> CaptchaStore::peek(std::string_view id) const {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(std::string(id));
    if (it == answers_.end()) return std::nullopt;
    return it->second;
}

size_t CaptchaStore::size() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
}

void CaptchaStore::waitForPurge() {
    std::unique_lock lock(purgeMutex_);
    // Both flags are needed: the request is cleared before its purge runs, so on its own it would
    // look finished too early.
    purgeDone_.wait(lock, [this] { return !purgeRequested_ && !purgeRunning_; });
}

void CaptchaStore::purgeLoop() {
    std::unique_lock lock(purgeMutex_);
    for (;;) {
        purgeWake_.wait(lock, [this] { return purgeRequested_ || stopping_; });
        // Tested before stopping_, so a purge requested ahead of destruction is still carried out.
        if (purgeRequested_) {
            // Cleared before the work starts, so a request that arrives during purge() stays set
            // and leads to another round.
            purgeRequested_ = false;
            purgeRunning_ = true;
            // Released while purging, so that put() can post its request without waiting for the
            // purge to end.
            lock.unlock();
            purge();
            lock.lock();
            purgeRunning_ = false;
            purgeDone_.notify_all();
            continue;
        }
        // Reached only when stopping_ is set and no request is pending.
        return;
    }
}

void CaptchaStore::purge() {
    std::lock_guard lock(mutex_);
    // One reading serves as the cut-off for the whole walk. Entries stamped more than ten minutes
    // before it go; one exactly ten minutes old stays.
    const auto start = clock_();
    storedSincePurge_ = 0;
    // The list is in creation order, so the first entry young enough to keep ends the walk.
    while (!created_.empty() && created_.front().first + kCaptchaExpiry < start) {
        // Erases nothing if a check has already used the answer up.
        answers_.erase(created_.front().second);
        created_.pop_front();
    }
}

// ---- CaptchaGlyphs ----

CaptchaGlyphs::CaptchaGlyphs(const std::string& fontFile) {
    // gd's FreeType cache must be set up once before threads share it.
    static const bool cacheReady = gdFontCacheSetup() == 0;
    // The setup runs once per process, and later objects see the same outcome.
    if (!cacheReady) {
        error_ = "font cache cannot be set up";
        return;
    }
    for (char c : kCaptchaAlphabet) {
        auto glyph = renderGlyph(fontFile, c, error_);
        if (!glyph) {
            // A partial set is dropped, because ready() only tests for emptiness and of() needs a
            // mask at each alphabet position.
            glyphs_.clear();
            return;
        }
        glyphs_.push_back(std::move(*glyph));
    }
}

const CaptchaGlyph& CaptchaGlyphs::of(char c) const {
    // Masks were added in alphabet order, so a character's position is its index: 'c' is 2.
    // Without masks at() throws, so callers check ready() first.
    const size_t index = kCaptchaAlphabet.find(c);
    return glyphs_.at(index == std::string_view::npos ? 0 : index);
}

// ---- CaptchaService ----

CaptchaSettings CaptchaSettings::fromConfig(const frame::Config& config) {
    CaptchaSettings settings;
    settings.fontFile = config.getString("captcha.FontFile", settings.fontFile);
    return settings;
}

// glyphs_ reads settings_, not the parameter, which has been moved from by then. This relies on
// settings_ being declared before glyphs_.
CaptchaService::CaptchaService(CaptchaSettings settings, std::shared_ptr<CaptchaAnswers> store,
                               RandomText random)
    : settings_(std::move(settings)),
      store_(store ? std::move(store) : std::make_shared<CaptchaStore>()),
      random_(random ? std::move(random) : RandomText(&crypto::randomText)),
      glyphs_(settings_.fontFile) {
    // An unusable font does not stop construction; each generate() call then returns an empty
    // captcha.
    if (!glyphs_.ready()) {
        VLOG_ERROR("captcha font {} cannot be used: {}", settings_.fontFile, glyphs_.error());
    }
}

namespace {

void captchaCount(const char* result) {
    frame::metrics::Registry::process()
        .counter("velmo_captchas_total", "Captchas asked for, by result.", {{"result", result}})
        .inc();
}

}  // namespace

CaptchaImage CaptchaService::generate() {
    // The sign-in page shows an empty image rather than an error: every failure ends here, logged.
    try {
        std::string answer = random_(kCaptchaAlphabet, kCaptchaLength);
        // Starts with the font's error, which is the one to log when there are no masks; drawPng
        // replaces it with its own.
        std::string error = glyphs_.error();
        auto png = glyphs_.ready() ? drawPng(answer, glyphs_, error) : std::nullopt;
        if (!png) {
            captchaCount("failed");
            VLOG_ERROR("captcha image cannot be drawn with font {}: {}", settings_.fontFile, error);
            return {};
        }
        CaptchaImage result;
        result.id = random_(kIdAlphabet, kCaptchaIdLength);
        result.image = "data:image/png;base64," + crypto::base64Encode(*png);
        // Comes after the drawing, so a failed image leaves no answer behind. The identifier is
        // copied because the result still needs it.
        store_->put(result.id, std::move(answer));
        captchaCount("issued");
        return result;
    } catch (const std::exception& e) {
        captchaCount("failed");
        VLOG_ERROR("captcha cannot be made: {}", e.what());
        return {};
    }
}

bool CaptchaService::verify(std::string_view id, std::string_view answer) {
    return store_->verify(id, answer);
}

}  // namespace velmo::auth
