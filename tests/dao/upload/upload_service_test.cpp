// The shared upload object against real parameters: the checks and their order, what a list leaves
// behind when one part fails, the local folder, and the object store's signed requests against a local
// fake endpoint that recomputes each signature from what it received.

#include "upload/upload_service.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "cache/cache.hpp"
#include "frame/api_error.hpp"
#include "frame/time_util.hpp"
#include "settings/config_service.hpp"
#include "store/conn.hpp"
#include "support/api_failure.hpp"
#include "support/fake_http_server.hpp"
#include "support/test_db.hpp"
#include "support/test_server.hpp"
#include "upload/file_store.hpp"

namespace velmo::upload {
namespace {

namespace fs = std::filesystem;

using velmo::test::failureOf;

// Builds an upload under the form field "file". The declared type defaults to image/png, so most
// tests vary only the name and the data.
frame::UploadedFile part(std::string name, std::string data, std::string type = "image/png") {
    return frame::UploadedFile{"file", std::move(name), std::move(type), std::move(data)};
}

// Names the dated folder in which the tests expect uploads, using the frame's own date helper. It
// is also used to put a file in that folder's place.
std::string today() {
    return frame::timeStampToDate(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// ---- an independent recomputation of the object store's request signature ----

std::string hexOf(const unsigned char* p, unsigned n) {
    // Writes the high half of each byte first, in lower case: 0xAF becomes "af". Signatures are
    // compared as text, so the case matters.
    std::ostringstream out;
    for (unsigned i = 0; i < n; ++i) out << "0123456789abcdef"[p[i] >> 4] << "0123456789abcdef"[p[i] & 15];
    return out.str();
}
// Returns the digest as 40 hex characters, not as 20 raw bytes. The nested call in expectSigned
// depends on this, because the hex text itself serves as the next key.
std::string hmac(const std::string& key, const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), d, &n);
    return hexOf(d, n);
}
std::string sha1(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_sha1(), nullptr);
    return hexOf(d, n);
}
// Turns "%2F" into "/". A percent sign without two characters after it is copied as it stands, and
// so is a plus sign.
std::string pctDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
std::string pctEncode(const std::string& s) {
    std::ostringstream out;
    // The bytes are taken as unsigned because isalnum and the table lookups below need values that
    // are not negative, also for bytes above 127.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out << c;
        } else {
            out << '%' << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
        }
    }
    return out.str();
}

/// The signature the request should carry under `secretKey`, from the request as the server saw it;
/// fails the test when the Authorization header is malformed.
void expectSigned(const test::RecordedRequest& r, const std::string& secretId, const std::string& secretKey) {
    SCOPED_TRACE(r.requestLine);
    // Ends this function at once when the header is absent; at() below would throw instead.
    ASSERT_TRUE(r.headers.count("authorization"));
    std::map<std::string, std::string> auth;
    std::istringstream parts(r.headers.at("authorization"));
    for (std::string item; std::getline(parts, item, '&');) {
        // Splits at the first equals sign only, so a value may contain more of them. An item
        // without one is stored with an empty value.
        size_t eq = item.find('=');
        auth[item.substr(0, eq)] = eq == std::string::npos ? "" : item.substr(eq + 1);
    }
    EXPECT_EQ(auth["q-sign-algorithm"], "sha1");
    EXPECT_EQ(auth["q-ak"], secretId);
    // Both time ranges must be equal, because one keyTime is used below for deriving the key and
    // for the text to sign.
    EXPECT_EQ(auth["q-key-time"], auth["q-sign-time"]);
    // No query parameters are signed, which matches the empty third line of httpString.
    EXPECT_EQ(auth["q-url-param-list"], "");
    const std::string keyTime = auth["q-sign-time"];
    std::smatch m;
    // The range reads start;end in seconds. The two checks after it require that it has begun and
    // has not yet ended.
    ASSERT_TRUE(std::regex_match(keyTime, m, std::regex("^([0-9]+);([0-9]+)$"))) << keyTime;
    const int64_t now = std::time(nullptr);
    EXPECT_LE(std::stoll(m[1]), now);
    EXPECT_GT(std::stoll(m[2]), now);

    // Every signed header is one the server received; host is always among them.
    std::string headerPairs;
    std::istringstream names(auth["q-header-list"]);
    bool host = false;
    // The pairs are joined in the order in which the request lists its header names, since the
    // hash covers that order.
    for (std::string name; std::getline(names, name, ';');) {
        ASSERT_TRUE(r.headers.count(name)) << name;
        host = host || name == "host";
        if (!headerPairs.empty()) headerPairs += "&";
        headerPairs += name + "=" + pctEncode(r.headers.at(name));
    }
    EXPECT_TRUE(host);
    std::string method = r.method;
    for (char& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string httpString = method + "\n" + pctDecode(r.target) + "\n\n" + headerPairs + "\n";
    const std::string toSign = "sha1\n" + keyTime + "\n" + sha1(httpString) + "\n";
    // The inner call derives a key from the secret and the time range; the outer one signs the
    // text with that key's hex form.
    EXPECT_EQ(auth["q-signature"], hmac(hmac(secretKey, keyTime), toSign));
}

class UploadServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the database is used.
        if (HasFatalFailure()) return;
        root_ = test::makeTempDir("velmo_upload");
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        configs_ = std::make_unique<settings::ConfigService>(*cache_);
        // Small limits keep the test data short: images may have 1024 bytes. Images and other
        // files have separate lists and limits, so a mix-up of the two kinds shows.
        setParam(kImageTypeKey, "jpg,png");
        setParam(kImageSizeKey, "1K");
        setParam(kFileTypeKey, "txt,pdf");
        setParam(kFileSizeKey, "2K");
    }
    void TearDown() override {
        std::error_code ec;
        // root_ is still empty when SetUp stopped early. The error code overload keeps a failed
        // removal from throwing during cleanup.
        if (!root_.empty()) fs::remove_all(root_, ec);
        DbTest::TearDown();
    }

    // Inserts the parameter or, when its key is already there, replaces the value.
    void setParam(std::string_view key, const std::string& value) {
        db().acquire()->exec(
            "INSERT INTO sys_config (config_name, config_key, config_value, config_type, created_at) "
            "VALUES (?, ?, ?, 1, NOW()) ON DUPLICATE KEY UPDATE config_value = VALUES(config_value)",
            {std::string(key), std::string(key), value});
        // The row was changed behind the back of ConfigService, so the cached parameters have to
        // be dropped, or a later read could still give the old value.
        cache_->removeByTag("cacheOv2_sysConfigTag");
    }
    // Deletes the row itself instead of setting deleted_at, and clears the cache tag for the same
    // reason as setParam.
    void dropParam(std::string_view key) {
        db().acquire()->exec("DELETE FROM sys_config WHERE config_key = ?", {std::string(key)});
        cache_->removeByTag("cacheOv2_sysConfigTag");
    }
    UploadService local() { return UploadService(*configs_, std::make_unique<LocalFileStore>(root_)); }
    /// Every file below the upload folder.
    std::vector<fs::path> stored() const {
        std::vector<fs::path> out;
        // The folder need not exist before the first upload, and the directory iterator would
        // throw on a missing one.
        if (!fs::exists(root_ / "pub_upload")) return out;
        // The iteration order is unspecified, so tests compare the count or a single path, not a
        // longer list.
        for (const auto& e : fs::recursive_directory_iterator(root_ / "pub_upload")) {
            if (e.is_regular_file()) out.push_back(e.path());
        }
        return out;
    }

    fs::path root_;
    // Declared before configs_, which is built on it, so that it is destroyed after it.
    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<settings::ConfigService> configs_;
};

TEST_F(UploadServiceTest, ChecksEachPartWithItsMessage) {
    auto uploads = local();
    // Covers two edges at once: the upper-case PNG matches the listed png, and 1024 bytes is
    // exactly 1K, which is still allowed. One byte more is refused.
    const auto ok = part("a.PNG", std::string(1024, 'x'));
    const auto big = part("a.png", std::string(1025, 'x'));
    const auto exe = part("a.exe", "x");
    const struct {
        const char* what;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"no part", [&] { uploads.upImg(nullptr); }, "未上传任何文件"},
        {"no parts", [&] { uploads.upImgs({}); }, "未上传任何文件"},
        {"extension", [&] { uploads.upImg(&exe); }, "上传文件类型错误，只能包含后缀为：jpg,png的文件。"},
        {"size", [&] { uploads.upImg(&big); }, "上传文件超过最大尺寸：1K"},
        {"file kind uses the file list", [&] { uploads.upFile(&ok); },
         "上传文件类型错误，只能包含后缀为：txt,pdf的文件。"},
        {"exactly the limit", [&] { uploads.upImg(&ok); }, ""},
    };
    // An empty message stands for a call that does not fail. Only the last case is one, hence the
    // single stored file afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(c.call), c.message);
    }
    EXPECT_EQ(stored().size(), 1u);

    // A missing size row is reported only once the extension has passed.
    dropParam(kImageSizeKey);
    EXPECT_EQ(failureOf([&] { uploads.upImg(&exe); }), "上传文件类型错误，只能包含后缀为：jpg,png的文件。");
    // A missing size row is expected to give the same text as the missing type row further down.
    EXPECT_EQ(failureOf([&] { uploads.upImg(&ok); }), "上传文件类型未设置，请在后台配置");
    // The space makes the value unreadable as a size, whereas 1G below is understood but has a
    // unit above the largest allowed, which has a message of its own.
    setParam(kImageSizeKey, "1 M");
    EXPECT_EQ(failureOf([&] { uploads.upImg(&ok); }),
              "上传文件大小未设置，请在后台配置，格式为（30M,30k,30MB）");
    setParam(kImageSizeKey, "1G");
    EXPECT_EQ(failureOf([&] { uploads.upImg(&ok); }),
              "上传文件大小未设置，请在后台配置，格式为（30M,30k,30MB），最大单位为MB");
    dropParam(kImageTypeKey);
    EXPECT_EQ(failureOf([&] { uploads.upImg(&ok); }), "上传文件类型未设置，请在后台配置");

    // Without a store, a part that passes the type and size checks still fails, with a message of
    // its own. The txt part can pass because only the image parameters were changed above.
    UploadService none(*configs_, nullptr);
    const auto txt = part("a.txt", "x");
    EXPECT_EQ(failureOf([&] { none.upFile(&txt); }), "未配置上传存储");
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(UploadServiceTest, LocalFilesLieInTodaysFolderUnderFreshNames) {
    auto uploads = local();
    // The client's name tries to climb out of the folder. It is reported back unchanged, but only
    // its extension, with its case kept, reaches the stored path.
    const auto a = part("../../Photo.JPG", "jpeg bytes", "image/jpeg");
    FileInfo info = uploads.upImg(&a);
    EXPECT_EQ(info.fileName, "../../Photo.JPG");
    EXPECT_EQ(info.fileSize, 10);
    EXPECT_EQ(info.fileType, "image/jpeg");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(info.fileUrl, m, std::regex("^pub_upload/" + today() + "/[0-9a-z]{18}\\.JPG$")))
        << info.fileUrl;
    const fs::path file = root_ / info.fileUrl;
    ASSERT_TRUE(fs::is_regular_file(file));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "jpeg bytes");
    EXPECT_EQ(stored(), std::vector<fs::path>{file}) << "nothing outside the dated folder";
}

TEST_F(UploadServiceTest, AListWithOneBadPartStoresNothing) {
    auto uploads = local();
    // The image limit is 1024 bytes, so the part with 2000 is too big while its extension is
    // allowed.
    const auto a = part("a.png", "1"), b = part("b.jpg", "2"), bad = part("c.gif", "3"),
               big = part("d.png", std::string(2000, 'd'));
    EXPECT_EQ(failureOf([&] {
                  uploads.upImgs({&a, &b, &bad});
              }),
              "上传文件类型错误，只能包含后缀为：jpg,png的文件。");
    EXPECT_EQ(failureOf([&] { uploads.upImgs({&a, &big, &b}); }), "上传文件超过最大尺寸：1K");
    // In both lists a valid part comes before the bad one, so an empty folder shows that all parts
    // are checked before the first is stored.
    EXPECT_TRUE(stored().empty());

    auto infos = uploads.upImgs({&a, &b});
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].fileName, "a.png");
    EXPECT_EQ(infos[1].fileName, "b.jpg");
    EXPECT_NE(infos[0].fileUrl, infos[1].fileUrl);
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(UploadServiceTest, AListWhoseStoreFailsHalfwayTakesBackWhatWentIn) {
    auto uploads = local();
    // Today's folder is a file, so the local store cannot write the first part.
    fs::create_directories(root_ / "pub_upload");
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // upload tries to use that name as a folder.
    std::ofstream(root_ / "pub_upload" / today()) << "in the way";
    const auto a = part("a.png", "1");
    EXPECT_EQ(failureOf([&] { uploads.upImgs({&a}); }), "文件保存失败");

    // The object store takes the first part and refuses the second: the first is deleted again.
    test::FakeHttpServer cos({test::CannedReply::make(200, ""), test::CannedReply::make(500, "<Error/>"),
                              test::CannedReply::make(204, "")});
    // The fake server's replies are used in order: 200 for the first put, 500 for the second, 204
    // for the delete.
    UploadService remote(*configs_, std::make_unique<CosFileStore>(
                                        CosSettings{"up/", cos.baseUrl() + "/", "AKID-test", "secret-key"}));
    const auto b = part("b.jpg", "2");
    EXPECT_EQ(failureOf([&] { remote.upImgs({&a, &b}); }), "对象存储保存失败");
    auto requests = cos.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].target, requests[0].target) << "the part that went in comes out";
    // The delete must be signed as well, with its own method in the signed text.
    for (const auto& r : requests) expectSigned(r, "AKID-test", "secret-key");
}

TEST_F(UploadServiceTest, ObjectStorePutIsSignedAndAddressedUnderTheBucket) {
    test::FakeHttpServer cos(std::string(""));
    const std::string rawUrl = cos.baseUrl() + "/";
    UploadService remote(*configs_,
                         std::make_unique<CosFileStore>(CosSettings{"velmo/", rawUrl, "AKID-1", "sk-1"}));
    // The length is given because the literal contains a zero byte: 6 + 1 + 4 = 11. Without it the
    // string would end after "binary".
    const std::string body = std::string("binary\0data", 11);
    const auto f = part("report.pdf", body, "application/pdf");
    FileInfo info = remote.upFile(&f);

    std::smatch m;
    // The captured group is the generated object name, which the request target must repeat below.
    // This ties the returned address to the object actually written.
    ASSERT_TRUE(std::regex_match(info.fileUrl, m,
                                 std::regex("^" + rawUrl + "velmo/" + today() + "/([0-9a-z]{18}\\.pdf)$")))
        << info.fileUrl;
    auto requests = cos.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& put = requests[0];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/velmo/" + today() + "/" + m[1].str());
    EXPECT_EQ(put.body, body);
    EXPECT_EQ(put.headers.at("content-length"), "11");
    // The port belongs to the host value, and expectSigned recomputes the signature from this same
    // header.
    EXPECT_EQ(put.headers.at("host"), "127.0.0.1:" + std::to_string(cos.port()));
    expectSigned(put, "AKID-1", "sk-1");
    EXPECT_TRUE(stored().empty());

    // A refused put and an unreachable or malformed bucket address fail the upload.
    test::FakeHttpServer denied({test::CannedReply::make(403, "<Error><Code>AccessDenied</Code></Error>")});
    UploadService refused(*configs_,
                          std::make_unique<CosFileStore>(CosSettings{"", denied.baseUrl() + "/", "a", "b"}));
    EXPECT_EQ(failureOf([&] { refused.upFile(&f); }), "对象存储保存失败");
    // Uses a port with no listener, so the connection fails before there is any reply. The caller
    // sees the same message as for a refused put.
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::FakeHttpServer::closedPort()) + "/";
    UploadService unreachable(*configs_, std::make_unique<CosFileStore>(CosSettings{"", closed, "a", "b"}));
    EXPECT_EQ(failureOf([&] { unreachable.upFile(&f); }), "对象存储保存失败");
    UploadService malformed(
        *configs_, std::make_unique<CosFileStore>(CosSettings{"", "bucket-without-scheme/", "a", "b"}));
    EXPECT_EQ(failureOf([&] { malformed.upFile(&f); }), "对象存储保存失败");
}

}  // namespace
}  // namespace velmo::upload
