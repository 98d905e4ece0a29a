#pragma once
// The code generator's settings (the [gen] section and the kind of the database link).

#include <filesystem>
#include <string>

namespace velmo::frame {
class Config;
}

namespace velmo::gen {

/// What imports and generations read from the settings file.
struct GenSettings {
    std::string packageName;       ///< gen.packageName, given to every imported table
    std::string moduleName;        ///< gen.moduleName
    std::string author;            ///< gen.author
    bool autoRemovePre = false;    ///< gen.autoRemovePre: strip the prefixes of tablePrefix
    std::string tablePrefix;       ///< gen.tablePrefix, comma-separated
    std::string frontDir;          ///< gen.frontDir: root of the front-end sources
    std::string templatePath;      ///< gen.templatePath: folder of the templates
    std::string dbType = "mysql";  ///< database.default.type, lower case; the link is MySQL-compatible
    /// Root of the server sources generated files go below; empty: the working directory of the process.
    std::filesystem::path serverRoot;

    /// Reads the keys; gen.autoRemovePre is false for an absent key, "", "0", "no", "off" and "false" in
    /// any letter case.
    static GenSettings fromConfig(const frame::Config& config);
};

}  // namespace velmo::gen
