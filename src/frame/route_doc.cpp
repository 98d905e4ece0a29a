/*
 * Turns a parameter's rule text into its description: parsed rules are written back as words with
 * arguments, and their messages are collected apart.
 */
#include "frame/route_doc.hpp"

namespace velmo::frame::detail {

ParamDoc paramDoc(std::string_view name, const char* type, const char* item, std::string_view rules) {
    ParamDoc doc;
    doc.name = std::string(name);
    doc.type = type;
    doc.itemType = item;
    std::string messages;
    for (const Rule& rule : parseRules(rules)) {
        if (rule.word == "required") doc.required = true;
        if (!doc.rules.empty()) doc.rules += '|';
        doc.rules += rule.word;
        for (size_t i = 0; i < rule.args.size(); ++i) {
            // A colon opens the arguments and commas separate them: "length" with 1 and 30 becomes
            // "length:1,30".
            doc.rules += (i == 0 ? ':' : ',');
            doc.rules += rule.args[i];
        }
        if (!rule.message.empty()) {
            if (!doc.message.empty()) doc.message += "; ";
            doc.message += rule.message;
        }
    }
    return doc;
}

}  // namespace velmo::frame::detail
