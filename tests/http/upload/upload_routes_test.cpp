// The upload endpoints through the server: form fields, reply shapes and messages, the editor's own
// reply, files served back with the cross-origin headers, and the upload body limit that is enforced
// before a body is read.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "support/app_fixture.hpp"

namespace velmo::upload {
namespace {

namespace fs = std::filesystem;

// The delimiter multipart() writes between parts and post() declares in Content-Type. The two must
// agree or the server finds no parts, and no part's data may contain it.
constexpr const char* kBoundary = "velmo-test-boundary";

/// One file part of a multipart form.
struct Part {
    // Tests fill the members by position (field, fileName, data, type), so their order here is
    // part of how every case reads. {"type", "", "files"} is a plain field, {"file", "a.txt", "1"}
    // a file.
    std::string field;
    std::string fileName;  ///< empty: a plain field
    std::string data;
    // Written to the form only when fileName is set. Tests that send text files without naming a
    // type therefore still declare image/png.
    std::string type = "image/png";
};

// Encodes the parts in the given order, repeated names included, since several tests depend on
// duplicates and order reaching the server. An empty list gives just the closing delimiter, which
// is how the tests send a form without any file.
std::string multipart(const std::vector<Part>& parts) {
    std::string body;
    for (const auto& p : parts) {
        body +=
            std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + p.field + "\"";
        if (!p.fileName.empty()) body += "; filename=\"" + p.fileName + "\"\r\nContent-Type: " + p.type;
        // The first line break ends the last header and the second is the blank line before the
        // data. The one after the data belongs to the next delimiter, so it does not count towards
        // the file size: "A" is reported as 1 byte.
        body += "\r\n\r\n" + p.data + "\r\n";
    }
    return body + "--" + kBoundary + "--\r\n";
}

// Runs each test against an application with small, known upload limits and a server root of its
// own, so that storedFiles() counts what this test alone has stored.
class UploadRoutesTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal assertion only returns from the function it is in, so the base SetUp can fail
        // and still come back here. Without this check the statements below would use a database
        // that was never opened.
        if (HasFatalFailure()) return;
        root_ = test::makeTempDir("velmo_uproot");
        // These rows are changed before startApp, so the application cannot have cached the seeded
        // values. A test that changes them by SQL later has to drop the cached settings itself.
        exec("UPDATE sys_config SET config_value = 'png,jpg' WHERE config_key = 'sys.uploadFile.imageType'");
        exec("UPDATE sys_config SET config_value = '16K' WHERE config_key = 'sys.uploadFile.imageSize'");
        exec("UPDATE sys_config SET config_value = 'txt' WHERE config_key = 'sys.uploadFile.fileType'");
        test::AppOptions options;
        // Two limits far enough apart to tell which one applied: 4096 bytes for ordinary routes
        // and 65536 for uploads. An 8 KiB body passes the second and fails the first.
        options.serverToml =
            "ServerRoot = \"" + root_.string() + "\"\nMaxBodyBytes = 4096\nUploadMaxBodyBytes = 65536\n";
        options.extraToml = "[upload]\ntype = \"local\"\n";
        startApp(options);
        // Signing in goes through the client that startApp creates, so it has to come last.
        token_ = signIn();
    }
    // The application goes first, so nothing is serving or writing files when its folder is
    // removed. root_ is still empty when SetUp gave up early, and the error_code overload keeps a
    // failed removal from throwing out of the teardown.
    void TearDown() override {
        AppFixture::TearDown();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // Sends the parts as the signed-in administrator. The headers are taken by value because the
    // token and content type are appended to the caller's own, such as the Host of the editor
    // test.
    test::HttpReply post(const std::string& target, const std::vector<Part>& parts,
                         test::HeaderList headers = {}) {
        headers.emplace_back("Authorization", "Bearer " + token_);
        headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") + kBoundary);
        return client().request("POST", target, multipart(parts), headers);
    }
    // Counts regular files at any depth, because uploads land in a folder per date. Before the
    // first upload the folder may not exist, which counts as 0. The number is cumulative within a
    // test.
    size_t storedFiles() const {
        size_t n = 0;
        if (fs::exists(root_ / "pub_upload")) {
            for (const auto& e : fs::recursive_directory_iterator(root_ / "pub_upload"))
                n += e.is_regular_file();
        }
        return n;
    }

    fs::path root_;
    std::string token_;
};

TEST_F(UploadRoutesTest, EndpointsTakeTheirFieldsAndAnswerTheirMessages) {
    Json one = post("/system/upload/upImg", {{"file", "a.png", "A"}, {"file", "b.png", "B"}}).json();
    ASSERT_EQ(one["code"], 0) << one.dump();
    EXPECT_EQ(one["msg"], "success");
    const Json& info = one["data"]["fileInfo"];
    std::vector<std::string> keys;
    for (const auto& [k, v] : info.items()) keys.push_back(k);
    // The order is checked too: sorted keys would put fileType before fileUrl, so this fails if
    // the reply stops keeping the order in which its fields were added.
    EXPECT_EQ(keys, (std::vector<std::string>{"fileName", "fileSize", "fileUrl", "fileType"}));
    EXPECT_EQ(info["fileName"], "a.png") << "only the first file";
    EXPECT_EQ(info["fileSize"], 1);
    EXPECT_EQ(info["fileType"], "image/png");
    // A stored name keeps nothing of the client's but the extension: a date folder, then 18
    // lowercase letters or digits, then ".png".
    EXPECT_TRUE(std::regex_match(info["fileUrl"].get<std::string>(),
                                 std::regex("^pub_upload/\\d{4}-\\d{2}-\\d{2}/[0-9a-z]{18}\\.png$")))
        << info["fileUrl"];
    EXPECT_EQ(storedFiles(), 1u);

    Json indexed =
        post("/system/upload/upImgs", {{"file[0]", "x.png", "X"}, {"file[1]", "y.jpg", "YY"}}).json();
    EXPECT_EQ(indexed["msg"], "上传成功");
    ASSERT_EQ(indexed["data"]["fileInfos"].size(), 2u);
    EXPECT_EQ(indexed["data"]["fileInfos"][0]["fileName"], "x.png");
    EXPECT_EQ(indexed["data"]["fileInfos"][1]["fileName"], "y.jpg");
    // file[1] is absent, so z.png under file[2] is neither reported nor stored; this request adds
    // one file to the total below.
    Json gap = post("/system/upload/upImgs", {{"file[0]", "x.png", "X"}, {"file[2]", "z.png", "Z"}}).json();
    ASSERT_EQ(gap["data"]["fileInfos"].size(), 1u) << "counting stops at the first missing index";
    Json brackets =
        post("/system/upload/upImgs", {{"file[]", "p.png", "P"}, {"file[]", "q.png", "Q"}}).json();
    EXPECT_EQ(brackets["data"]["fileInfos"].size(), 2u);

    Json file = post("/system/upload/upFile", {{"file", "notes.txt", "text", "text/plain"}}).json();
    EXPECT_EQ(file["msg"], "上传成功");
    EXPECT_EQ(file["data"]["fileInfo"]["fileType"], "text/plain");
    Json files = post("/system/upload/upFiles", {{"file", "a.txt", "1"}, {"file", "b.txt", "2"}}).json();
    EXPECT_EQ(files["msg"], "上传成功");
    EXPECT_EQ(files["data"]["fileInfos"].size(), 2u);
    EXPECT_EQ(storedFiles(), 9u);  // 1 + 2 + 1 + 2 + 1 + 2

    const Json noFile = {{"code", -1}, {"data", nullptr}, {"msg", "上传失败，未上传任何文件"}};
    EXPECT_EQ(post("/system/upload/upImg", {{"other", "", "plain field"}}).json(), noFile);
    EXPECT_EQ(post("/system/upload/upFiles", {}).json(), noFile);
    // The first two files would be accepted alone. One bad extension refuses the whole request,
    // and the count below shows that a.png and b.png were not left behind.
    EXPECT_EQ(post("/system/upload/upImgs",
                   {{"file", "a.png", "1"}, {"file", "b.png", "2"}, {"file", "c.gif", "3"}})
                  .json()["msg"],
              "上传失败，上传文件类型错误，只能包含后缀为：png,jpg的文件。");
    // 16 * 1024 + 1 is 16385 bytes, one over 16K. The form is still far below the 64 KiB body
    // limit, so the answer comes from the upload's own check and not as a 413.
    EXPECT_EQ(
        post("/system/upload/upImg", {{"file", "big.png", std::string(16 * 1024 + 1, 'b')}}).json()["msg"],
        "上传失败，上传文件超过最大尺寸：16K");
    EXPECT_EQ(storedFiles(), 9u) << "refused uploads leave nothing";
}

// Each case sends the losing or later field first, so a server that simply took files in form
// order would fail all four.
TEST_F(UploadRoutesTest, FilesComeFromTheFieldThenItsBracketFormThenItsIndexes) {
    const struct {
        const char* name;
        std::vector<Part> parts;
        std::vector<std::string> taken;
    } cases[] = {
        {"plain name wins over brackets", {{"file[]", "b.png", "B"}, {"file", "a.png", "A"}}, {"a.png"}},
        {"plain name wins over indexes", {{"file[0]", "i.png", "I"}, {"file", "a.png", "A"}}, {"a.png"}},
        {"brackets win over indexes",
         {{"file[0]", "i.png", "I"}, {"file[]", "b.png", "B"}, {"file[]", "c.png", "C"}},
         {"b.png", "c.png"}},
        {"indexes in order, first file of each",
         {{"file[1]", "y.png", "Y"}, {"file[0]", "x.png", "X"}, {"file[0]", "x2.png", "X2"}},
         {"x.png", "y.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json reply = post("/system/upload/upImgs", c.parts).json();
        ASSERT_EQ(reply["code"], 0) << reply.dump();
        std::vector<std::string> taken;
        // Collects the names in reply order, so the comparison covers which files were taken as
        // well as their sequence. In the last case x2.png must be missing, being the second file
        // under file[0].
        for (const auto& info : reply["data"]["fileInfos"]) taken.push_back(info["fileName"]);
        EXPECT_EQ(taken, c.taken);
    }
    Json one = post("/system/upload/upFile", {{"file[]", "b.txt", "B", "text/plain"}}).json();
    EXPECT_EQ(one["data"]["fileInfo"]["fileName"], "b.txt") << "a single upload reads the same fields";
}

TEST_F(UploadRoutesTest, EditorUploadAnswersInItsOwnForm) {
    // The returned link is absolute and built from the Host sent here, port included. The case
    // also shows that "Images" is accepted with a capital, and that PNG matches the allowed png
    // while the stored name keeps its upper case.
    auto reply = post("/system/upload/ckEditorUp?type=Images", {{"upload", "pic.PNG", "img"}},
                      {{"Host", "console.example:8080"}});
    Json ok = reply.json();
    ASSERT_TRUE(ok.contains("uploaded")) << reply.body;
    EXPECT_EQ(ok["fileName"], "pic.PNG");
    EXPECT_EQ(ok["uploaded"], 1);
    EXPECT_TRUE(std::regex_match(ok["url"].get<std::string>(),
                                 std::regex("^http://console\\.example:8080/pub_upload/\\d{4}-\\d{2}-\\d{2}/"
                                            "[0-9a-z]{18}\\.PNG$")))
        << ok["url"];
    EXPECT_FALSE(ok.contains("code")) << "no envelope";

    // No type in the query here. The txt extension is allowed only in the file list, so success
    // proves that the form's "files" was used.
    Json asFile = post("/system/upload/ckEditorUp", {{"type", "", "files"}, {"upload", "a.txt", "t"}}).json();
    EXPECT_EQ(asFile["uploaded"], 1) << "type may come from the form";

    // The same a.png would pass as an image; type=files selects the other list, which holds only
    // txt. Refusals use the editor's error object with number 105, not the code and msg envelope.
    EXPECT_EQ(
        post("/system/upload/ckEditorUp?type=files", {{"upload", "a.png", "t"}}).json(),
        Json({{"error",
               {{"message", "上传失败，上传文件类型错误，只能包含后缀为：txt的文件。"}, {"number", 105}}}}));
    EXPECT_EQ(post("/system/upload/ckEditorUp?type=images", {}).json()["error"]["message"],
              "上传失败，未上传任何文件");
    Json unknown = post("/system/upload/ckEditorUp?type=videos", {{"upload", "a.png", "t"}}).json();
    EXPECT_EQ(unknown["error"]["number"], 105);
    // Only pic.PNG and the a.txt sent as a file were stored; the three refused requests added
    // nothing.
    EXPECT_EQ(storedFiles(), 2u);
}

TEST_F(UploadRoutesTest, StoredFilesAreServedBackWithCrossOriginHeadersAndNoToken) {
    // The length is given because the data holds a zero byte, at which a plain C string would end:
    // 1 + 3 + 1 + 4 = 9 bytes. Reading all 9 back shows that the content is handled as binary.
    Json one = post("/system/upload/upImg", {{"file", "a.png", std::string("\x89PNG\0data", 9)}}).json();
    const std::string url = "/" + one["data"]["fileInfo"]["fileUrl"].get<std::string>();

    // A separate client that is given no Authorization header, so the replies show what a visitor
    // without a session gets.
    test::HttpClient anonymous(app().port());
    auto plain = anonymous.request("GET", url);
    EXPECT_EQ(plain.status, 200u);
    EXPECT_EQ(plain.body, std::string("\x89PNG\0data", 9));
    // Without an Origin header the reply allows "*"; with one, as in the request below, it names
    // that origin instead.
    EXPECT_EQ(plain.header("Access-Control-Allow-Origin").value_or(""), "*");
    EXPECT_EQ(plain.header("Access-Control-Allow-Credentials").value_or(""), "true");
    auto cross = anonymous.request("GET", url, "", {{"Origin", "http://console.example"}});
    EXPECT_EQ(cross.header("Access-Control-Allow-Origin").value_or(""), "http://console.example");
    EXPECT_TRUE(cross.header("Access-Control-Allow-Methods").has_value());

    EXPECT_EQ(anonymous.request("GET", "/pub_upload/../secret").status, 404u);
    EXPECT_EQ(anonymous.request("GET", "/pub_upload/2020-01-01/none.png").status, 404u);
}

TEST_F(UploadRoutesTest, FilesABrowserWouldRunAreServedAsSandboxedDownloads) {
    // Even an administrator who allows pages and scripts as uploads must not let them run on this origin.
    exec(
        "UPDATE sys_config SET config_value = 'txt,html,HTM,svg,js,xml' WHERE config_key = "
        "'sys.uploadFile.fileType'");
    // exec writes to the database behind the application's back, so a cached copy of the old
    // extension list could still be in use. Dropping the tag makes the next upload read the new
    // row.
    app().get<cache::TaggedCache>().removeByTag(cache::kSysConfigTag);
    test::HttpClient anonymous(app().port());
    struct Case {
        const char* fileName;
        bool download;
    };
    // Every file is sent with the same script body and declared type text/html, so only the
    // extension can explain the difference: notes.txt is shown in place, the others are downloads.
    // PAGE.HTM shows that case does not matter.
    const Case cases[] = {{"page.html", true}, {"PAGE.HTM", true}, {"pic.svg", true},
                          {"app.js", true},    {"data.xml", true}, {"notes.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        Json up =
            post("/system/upload/upFile", {{"file", c.fileName, "<script>alert(1)</script>", "text/html"}})
                .json();
        ASSERT_EQ(up["code"], 0) << up.dump();
        auto served = anonymous.request("GET", "/" + up["data"]["fileInfo"]["fileUrl"].get<std::string>());
        EXPECT_EQ(served.status, 200u);
        EXPECT_EQ(served.header("X-Content-Type-Options").value_or(""), "nosniff");
        EXPECT_EQ(served.header("Content-Disposition").value_or(""), c.download ? "attachment" : "");
        EXPECT_EQ(served.header("Content-Security-Policy").value_or(""), c.download ? "sandbox" : "");
    }
    EXPECT_EQ(anonymous.request("GET", "/pub_upload/none.html").header("X-Content-Type-Options").value_or(""),
              "nosniff")
        << "every reply, a not-found included";
    EXPECT_EQ(post("/system/upload/upImg", {}).header("X-Content-Type-Options").value_or(""), "nosniff");
}

TEST_F(UploadRoutesTest, UploadRoutesHaveTheirOwnBodyLimitRefusedBeforeTheBodyIsRead) {
    // 8 KiB: over the general limit of 4 KiB, within the upload limit.
    const std::vector<Part> parts = {{"file", "mid.png", std::string(8 * 1024, 'm')}};
    EXPECT_EQ(post("/system/upload/upImg", parts).json()["code"], 0);
    auto avatar = client().request(
        "POST", "/system/user/avatar", multipart({{"avatarfile", "me.png", std::string(8 * 1024, 'a')}}),
        {{"Authorization", "Bearer " + token_},
         {"Content-Type", std::string("multipart/form-data; boundary=") + kBoundary}});
    EXPECT_EQ(avatar.json()["code"], 0) << "the avatar is an upload too";
    // The very form that upImg just accepted, so the route alone decides. 4096 bytes is reported
    // as 4K.
    auto other = post("/system/config/sysWebSet/update", parts);
    EXPECT_EQ(other.status, 413u) << "other routes keep the small limit";
    EXPECT_EQ(other.json(), (Json{{"code", -1}, {"data", nullptr}, {"msg", "请求内容超过最大尺寸：4K"}}));

    // A declared length over the limit (the 20M of the file size parameter and 64K of form) is answered
    // at once: the client never sends its body.
    auto early = test::rawExchange(app().port(),
                                   "POST /system/upload/upImgs HTTP/1.1\r\nHost: t\r\n"
                                   "Authorization: Bearer " +
                                       token_ +
                                       "\r\n"
                                       "Content-Type: multipart/form-data; boundary=x\r\n"
                                       "Content-Length: 21037057\r\n\r\n");
    // 20M is 20971520 bytes and 64K is 65536, together 21037056, or 20544K. The declared length is
    // one byte more, the smallest that must be refused.
    EXPECT_EQ(early.status(), 413u) << early.bytes;
    EXPECT_NE(early.bytes.find(R"({"code":-1,"data":null,"msg":"请求内容超过最大尺寸：20544K"})"),
              std::string::npos)
        << early.bytes;
    EXPECT_TRUE(early.closed);
    // The two files are mid.png and the avatar, which is therefore stored under the same folder.
    EXPECT_EQ(storedFiles(), 2u);
}

TEST_F(UploadRoutesTest, TheUploadBodyLimitFollowsTheSizeParameters) {
    // 200 KiB: over the 64 KiB the settings give every upload, within the file size parameter (20M).
    const std::string big(200 * 1024, 'f');
    Json allowed = post("/system/upload/upFile", {{"file", "big.txt", big, "text/plain"}}).json();
    EXPECT_EQ(allowed["code"], 0) << allowed.dump();

    // The administrator lowers both sizes: the limit follows at once, never below the 64 KiB floor.
    for (const char* key : {"sys.uploadFile.fileSize", "sys.uploadFile.imageSize"}) {
        // The change goes through the edit endpoint, which needs the row's id, and no cache tag is
        // dropped by hand. The new limit below thus shows that an edit by itself reaches the body
        // check.
        auto id =
            rows("SELECT config_id FROM sys_config WHERE config_key = ?", {key}).at(0).getI64("config_id");
        Json edit = {{"configId", *id},
                     {"configName", key},
                     {"configKey", key},
                     {"configValue", "100K"},
                     {"configType", 1}};
        ASSERT_EQ(call("PUT", "/system/config/sysConfig/edit", token_, edit)["code"], 0);
    }
    auto refused = post("/system/upload/upFile", {{"file", "big.txt", big, "text/plain"}});
    EXPECT_EQ(refused.status, 413u);
    // With both sizes at 100K the limit is 100K + 64K = 164K, so the 200 KiB file that passed
    // above is now refused.
    EXPECT_EQ(refused.json()["msg"], "请求内容超过最大尺寸：164K");
    // Within the transport's limit, the upload's own check answers.
    Json own =
        post("/system/upload/upFile", {{"file", "mid.txt", std::string(120 * 1024, 'm'), "text/plain"}})
            .json();
    // 120 KiB lies between the two limits: under the 164K for the body, over the 100K for the
    // file. It is read in full and then refused by the upload service, with a different message.
    EXPECT_EQ(own["msg"], "上传失败，上传文件超过最大尺寸：100K");
    EXPECT_EQ(storedFiles(), 1u);
}

TEST_F(UploadRoutesTest, AClientStillSendingARefusedBodyReadsTheReply) {
    // The whole body goes out before the reply is read, as simple clients do: the server must read
    // and drop it rather than reset the connection under the client.
    test::RawConnection conn(app().port());
    // 2 MiB against a limit of 4096 bytes, so the server has a long body to drain after it has
    // decided to refuse.
    const std::string body(2 * 1024 * 1024, 'x');
    conn.send("POST /system/config/sysWebSet/update HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token_ +
              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\n\r\n");
    conn.send(body);
    auto reply = conn.readToEnd();
    EXPECT_TRUE(reply.closed);
    // rfind with position 0 matches only at the very start, so this checks that the reply begins
    // with the 413 status line.
    EXPECT_EQ(reply.bytes.rfind("HTTP/1.1 413 ", 0), 0u) << reply.bytes.substr(0, 200);
    EXPECT_NE(reply.bytes.find(R"("msg":"请求内容超过最大尺寸：4K")"), std::string::npos);
}

}  // namespace
}  // namespace velmo::upload
