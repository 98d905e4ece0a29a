// A code-generator template, compiled and rendered with a small table like the generator's data.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gen/gen_code_service.hpp"
#include "gen/template_engine.hpp"

namespace {

const velmo::Json& tableData() {
    static const velmo::Json data = velmo::Json::parse(R"({"table": {
        "TableName": "demo_gen_class", "ClassName": "DemoGenClass", "TplCategory": "tree",
        "Columns": [
            {"ColumnName": "id", "GoField": "Id", "IsPk": "1", "IsRequired": "0", "Sort": 1},
            {"ColumnName": "class_name", "GoField": "ClassName", "IsPk": "0", "IsRequired": "1", "Sort": 2}
        ],
        "Options": {"treeCode": "id", "treeParentCode": "parentId"}
    }})");
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto compiled =
            velmo::gen::Template::parse("fuzz", text, velmo::gen::GenCodeService::templateFunctions());
        (void)compiled.execute(tableData());
    } catch (const velmo::gen::TemplateError&) {
        // Parse and execution errors are answers, not faults.
    }
    return 0;
}
