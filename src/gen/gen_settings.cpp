/*
 * Fills a GenSettings from the configuration, normalising the two values that are compared as
 * text. serverRoot is not read here and stays empty.
 */
#include "gen/gen_settings.hpp"

#include <algorithm>
#include <cctype>

#include "frame/config.hpp"

namespace velmo::gen {

namespace {

std::string lower(std::string s) {
    // Taking unsigned char matters: tolower is undefined for negative char values, such as UTF-8
    // bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

GenSettings GenSettings::fromConfig(const frame::Config& config) {
    GenSettings s;
    s.packageName = config.getString("gen.packageName");
    s.moduleName = config.getString("gen.moduleName");
    s.author = config.getString("gen.author");
    // The flag may be written as a boolean or as text ("off", "no", ...).
    if (config.has("gen.autoRemovePre")) {
        std::string text = config.getString("gen.autoRemovePre");
        // An empty text falls back to the boolean reading, so both forms pass through the same
        // test.
        if (text.empty()) text = config.getBool("gen.autoRemovePre") ? "true" : "false";
        text = lower(text);
        // Any other text turns the flag on: "Off" gives false, "1" or "yes" true.
        s.autoRemovePre = !(text.empty() || text == "0" || text == "no" || text == "off" || text == "false");
    }
    s.tablePrefix = config.getString("gen.tablePrefix");
    s.frontDir = config.getString("gen.frontDir");
    s.templatePath = config.getString("gen.templatePath");
    s.dbType = lower(config.getString("database.default.type", "mysql"));
    return s;
}

}  // namespace velmo::gen
