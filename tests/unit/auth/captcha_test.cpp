// The captcha answer store (one-time checks, unknown identifiers, lazy purge) and the generated image.

#include <gd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "auth/captcha_handler.hpp"
#include "auth/captcha_png.hpp"
#include "auth/captcha_service.hpp"
#include "crypto/crypto.hpp"
#include "frame/json.hpp"

namespace velmo::auth {
namespace {

using std::chrono::minutes;

/// A clock the test moves by hand, readable from the purge thread.
struct ManualClock {
    std::atomic<int> minute{0};
    CaptchaStore::Clock clock() {
        return [this] { return std::chrono::steady_clock::time_point{} + minutes(minute.load()); };
    }
};

TEST(CaptchaStore, ChecksIgnoreCaseAndSurroundingSpace) {
    struct Case {
        const char* given;
        bool ok;
    };
    const Case cases[] = {
        {"ab3k", true}, {"AB3K", true},   {"Ab3K", true},   {"  ab3k ", true}, {"\tAB3K\r\n", true},
        {"ab3", false}, {"ab3kk", false}, {"a b3k", false}, {"", false},       {"   ", false},
    };
    CaptchaStore store;
    for (const auto& c : cases) {
        store.put("id", "ab3k");
        EXPECT_EQ(store.verify("id", c.given), c.ok) << '"' << c.given << '"';
    }
}

TEST(CaptchaStore, AnIdentifierServesOneCheckOnly) {
    CaptchaStore store;
    store.put("right", "x7yz");
    EXPECT_TRUE(store.verify("right", "x7yz"));
    EXPECT_FALSE(store.verify("right", "x7yz"));

    store.put("wrong-first", "x7yz");
    EXPECT_FALSE(store.verify("wrong-first", "zzzz"));
    EXPECT_FALSE(store.verify("wrong-first", "x7yz"));
    EXPECT_EQ(store.size(), 0u);
}

TEST(CaptchaStore, UnknownIdentifierAlwaysFails) {
    CaptchaStore store;
    store.put("known", "ab3k");
    for (const char* id : {"unknown", "", "KNOWN"}) {
        for (const char* given : {"", " ", "\t", "ab3k"}) {
            EXPECT_FALSE(store.verify(id, given)) << "id \"" << id << "\" answer \"" << given << '"';
        }
    }
    EXPECT_TRUE(store.verify("known", "ab3k"));
}

TEST(CaptchaStore, PurgeRunsOnlyPastTheThresholdAndDropsOnlyExpiredAnswers) {
    ManualClock time;
    CaptchaStore store(3, time.clock());
    store.put("old1", "aaaa");
    store.put("old2", "bbbb");
    time.minute = 1;
    store.put("edge", "cccc");  // exactly 10 minutes old at the purge below: kept
    time.minute = 11;
    EXPECT_TRUE(store.verify("old2", "bbbb"));  // used before the purge: its list entry stays behind

    // Three stores since the start do not exceed the threshold of 3: nothing is purged yet.
    store.waitForPurge();
    EXPECT_EQ(store.size(), 2u);

    store.put("young", "dddd");  // the fourth store starts the purge
    store.waitForPurge();
    EXPECT_FALSE(store.peek("old1"));
    EXPECT_EQ(store.peek("edge"), "cccc");
    EXPECT_EQ(store.peek("young"), "dddd");

    // The purge reset the count: three more stores purge nothing even though "edge" and "young" expired.
    time.minute = 40;
    for (const char* id : {"n1", "n2", "n3"}) store.put(id, "eeee");
    store.waitForPurge();
    EXPECT_EQ(store.size(), 5u);
    store.put("n4", "ffff");
    store.waitForPurge();
    EXPECT_FALSE(store.peek("edge"));
    EXPECT_FALSE(store.peek("young"));
    EXPECT_EQ(store.size(), 4u);
    EXPECT_TRUE(store.verify("n4", "ffff"));
}

TEST(CaptchaStore, DestroyedWhilePurging) {
    // The purge thread must be finished before the store's members go away (the sanitizer catches it).
    for (int i = 0; i < 20; ++i) {
        CaptchaStore store(0);
        store.put("a", "aaaa");
    }
}

/// The width and height from a PNG's IHDR chunk, or {0, 0} when `png` is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& png) {
    static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
    if (png.size() < 24 || png.compare(0, 8, kSignature) != 0 || png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

TEST(CaptchaService, GeneratesAStoredAnswerAndA240By80Png) {
    CaptchaService service;
    const CaptchaImage first = service.generate();
    const CaptchaImage second = service.generate();

    ASSERT_EQ(first.id.size(), kCaptchaIdLength);
    EXPECT_TRUE(std::all_of(first.id.begin(), first.id.end(), [](unsigned char c) {
        return std::isalnum(c);
    })) << first.id;
    EXPECT_NE(first.id, second.id);

    constexpr std::string_view kPrefix = "data:image/png;base64,";
    ASSERT_TRUE(first.image.starts_with(kPrefix));
    const auto png = crypto::base64Decode(std::string_view(first.image).substr(kPrefix.size()));
    ASSERT_TRUE(png);
    EXPECT_EQ(pngSize(*png), std::make_pair(uint32_t{240}, uint32_t{80}));

    const auto answer = service.store().peek(first.id);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), kCaptchaLength);
    for (char c : *answer) EXPECT_NE(kCaptchaAlphabet.find(c), std::string_view::npos) << *answer;

    std::string typed = *answer;
    std::transform(typed.begin(), typed.end(), typed.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    EXPECT_TRUE(service.verify(first.id, typed));
    EXPECT_FALSE(service.verify(first.id, typed));
}

// The writer's file decodes (with libgd's reader) to exactly the pixels it was given.
TEST(CaptchaPng, DecodesToThePixelsItWasGiven) {
    gdImagePtr image = gdImageCreateTrueColor(kCaptchaWidth, kCaptchaHeight);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < kCaptchaHeight; ++y) {
        for (int x = 0; x < kCaptchaWidth; ++x) {
            // Flat stretches, steps and noise, so that every filter difference wraps around somewhere.
            image->tpixels[y][x] = x < 60 ? gdTrueColor(240, 235, 230)
                                          : gdTrueColor((x * 7 + y) & 255, (x * y) & 255, (255 - x) & 255);
        }
    }
    const auto png = encodeCaptchaPng(*image);
    ASSERT_TRUE(png);
    gdImagePtr decoded =
        gdImageCreateFromPngPtr(static_cast<int>(png->size()), const_cast<char*>(png->data()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(gdImageSX(decoded), kCaptchaWidth);
    EXPECT_EQ(gdImageSY(decoded), kCaptchaHeight);
    int differing = 0;
    for (int y = 0; y < kCaptchaHeight; ++y) {
        for (int x = 0; x < kCaptchaWidth; ++x)
            differing += gdImageGetTrueColorPixel(decoded, x, y) != image->tpixels[y][x];
    }
    EXPECT_EQ(differing, 0);
    gdImageDestroy(decoded);
    gdImageDestroy(image);
}

TEST(CaptchaService, MissingFontGivesEmptyTextsAndStoresNothing) {
    auto store = std::make_shared<CaptchaStore>();
    CaptchaService service(CaptchaSettings{"tests/no-such-font.ttf"}, store);
    const CaptchaImage captcha = service.generate();
    EXPECT_EQ(captcha.id, "");
    EXPECT_EQ(captcha.image, "");
    EXPECT_EQ(store->size(), 0u);
}

TEST(CaptchaHandler, RepliesOkWithKeyAndImage) {
    CaptchaService service;
    frame::Request request;
    CaptchaHandler(service).img(request);
    const Json reply = Json::parse(request.reply.body);
    EXPECT_EQ(reply["code"], 0);
    EXPECT_EQ(reply["msg"], "ok");
    const std::string id = reply["data"]["idKeyC"];
    EXPECT_TRUE(service.store().peek(id));
    EXPECT_TRUE(reply["data"]["base64stringC"].get<std::string>().starts_with("data:image/png;base64,"));
}

// Whatever fails while making a captcha (the font, the random source before or after the answer), the
// route still answers success "ok", with two empty texts, and no answer is stored.
TEST(CaptchaHandler, FailedDrawingRepliesOkWithEmptyTexts) {
    const auto failing = [](std::string_view, size_t) -> std::string {
        throw std::runtime_error("random source failed");
    };
    const struct {
        const char* what;
        CaptchaSettings settings;
        CaptchaService::RandomText random;
    } cases[] = {
        {"missing font", CaptchaSettings{"tests/no-such-font.ttf"}, nullptr},
        {"random source", CaptchaSettings{}, failing},
        {"random source for the identifier", CaptchaSettings{},
         [calls = 0, failing](std::string_view alphabet, size_t n) mutable {
             return calls++ == 0 ? crypto::randomText(alphabet, n) : failing(alphabet, n);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = std::make_shared<CaptchaStore>();
        CaptchaService service(c.settings, store, c.random);
        frame::Request request;
        CaptchaHandler(service).img(request);
        EXPECT_EQ(Json::parse(request.reply.body),
                  (Json{{"code", 0}, {"data", {{"idKeyC", ""}, {"base64stringC", ""}}}, {"msg", "ok"}}));
        EXPECT_EQ(store->size(), 0u);
    }
}

}  // namespace
}  // namespace velmo::auth
