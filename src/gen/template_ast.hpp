#pragma once
// The tree a template compiles to (template_parser.cpp builds it, template_exec.cpp walks it).

#include <memory>
#include <string>
#include <vector>

#include "frame/json.hpp"
#include "gen/template_engine.hpp"

namespace velmo::gen {

struct TemplatePipeline;

/// One operand of a command.
struct TemplateOperand {
    enum class Kind { kDot, kVariable, kFunction, kLiteral, kPipeline };
    Kind kind = Kind::kDot;
    std::string name;                          ///< variable name ("$", "$x") or function name
    Json literal;                              ///< kLiteral: the value
    std::shared_ptr<TemplatePipeline> nested;  ///< kPipeline: the parenthesised pipeline
    std::vector<std::string> fields;           ///< member chain applied to the value (.A.B)
};

/// One command: a function call with its arguments, or a single value.
struct TemplateCommand {
    std::vector<TemplateOperand> operands;
};

/// A pipeline with an optional declaration or assignment of variables.
struct TemplatePipeline {
    int line = 1;
    std::vector<std::string> variables;  ///< declared or assigned names
    bool assign = false;                 ///< "=" rather than ":="
    std::vector<TemplateCommand> commands;
};

struct TemplateNode;
using TemplateList = std::vector<TemplateNode>;

/// A text, an action printing a pipeline, or a block.
struct TemplateNode {
    enum class Kind { kText, kAction, kIf, kRange, kWith };
    Kind kind = Kind::kText;
    int line = 1;
    std::string text;           ///< kText
    TemplatePipeline pipeline;  ///< every other kind
    TemplateList list;          ///< the body of a block
    TemplateList elseList;      ///< its {{else}} part
};

/// A compiled template.
struct TemplateTree {
    std::string name;
    TemplateList root;
    TemplateFunctions functions;
};

/// The functions every template has (besides and/or, which the executor evaluates itself).
const TemplateFunctions& builtinTemplateFunctions();

}  // namespace velmo::gen
