#pragma once
// A small text-template language for the code generator, compiled once into a tree and rendered from
// it any number of times.
//
// Text is copied as it is; actions stand between "{{" and "}}". "{{- " removes the white space before
// the action, " -}}" the white space after it; "{{/* ... */}}" is a comment. Inside an action:
//   .              the current value ("dot"); the data at the start
//   .A.B           members of dot (a missing member prints "<no value>", and is false in conditions)
//   $              the data; $x, $x.A a variable and its members
//   "t", `raw`, 12, 1.5, true, false, nil   literals
//   f a b          a call of function f; (pipeline) a nested pipeline, (...).A a member of its value
//   a | f b        a pipeline: the value of the left side is the last argument of the next call
//   $x := p, $x = p          declare a variable (until the end of the enclosing block) / assign one
//   {{if p}} ... {{else if q}} ... {{else}} ... {{end}}
//   {{range p}} ... {{else}} ... {{end}}   over a list (dot the element), an object (keys sorted) or a
//                                          count; {{range $i, $e := p}} names index and element
//   {{with p}} ... {{else}} ... {{end}}    dot becomes the value when it is true
// A value is false when it is missing, null, false, 0, "" or an empty list or object.
//
// Functions: and, or (short-circuit, returning the deciding value), not, eq (true when the first
// argument equals any of the others), ne, lt, le, gt, ge, len, index, print, println, printf, plus the
// ones given to parse(). Unknown functions and undefined variables are parse errors. Every error names
// the template and the line: "template: NAME:LINE: message".

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/json.hpp"

namespace velmo::gen {

/// A parse or execution error; what() is "template: NAME:LINE: message".
class TemplateError : public std::runtime_error {
  public:
    TemplateError(const std::string& templateName, int line, const std::string& message);
    /// The template's name.
    const std::string& templateName() const { return name_; }
    /// The line (from 1) of the action or text the error belongs to.
    int line() const { return line_; }

  private:
    std::string name_;
    int line_;
};

/// A function callable from templates. Arguments arrive as JSON; a missing value arrives as null.
/// `call` throws std::runtime_error (or any std::exception) for wrong arguments; the message is
/// reported with the template name and line.
struct TemplateFunction {
    size_t minArgs = 0;             ///< fewest arguments
    std::optional<size_t> maxArgs;  ///< most arguments; nullopt: any number
    std::function<Json(const std::vector<Json>&)> call;
};

/// Functions by name.
using TemplateFunctions = std::map<std::string, TemplateFunction, std::less<>>;

struct TemplateTree;

/// A compiled template: parse once, execute with any data. Copies share the tree; thread-safe to execute.
class Template {
  public:
    /// Compiles `text`; `functions` are added to (and may replace) the built-in ones. Throws TemplateError.
    static Template parse(std::string name, std::string_view text, TemplateFunctions functions = {});

    /// Renders the template with `data` as dot and $. Throws TemplateError.
    std::string execute(const Json& data) const;
    /// The name given to parse().
    const std::string& name() const;

  private:
    explicit Template(std::shared_ptr<const TemplateTree> tree) : tree_(std::move(tree)) {}
    std::shared_ptr<const TemplateTree> tree_;
};

/// Text of the argument, which must be a string; throws std::runtime_error naming `function` otherwise.
std::string templateText(const Json& arg, std::string_view function);
/// Integer value of the argument, which must be an integer; throws std::runtime_error otherwise.
int64_t templateInt(const Json& arg, std::string_view function);

}  // namespace velmo::gen
