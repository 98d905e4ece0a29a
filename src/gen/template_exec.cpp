// Rendering a compiled template: a walk over its tree with dot, the variables in scope and the output.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gen/template_ast.hpp"

namespace velmo::gen {

namespace {

/// A value during execution: JSON, or missing (an absent member), which prints "<no value>".
struct Val {
    // Stays null for a missing value, so code that looks only at the JSON treats an absent member
    // like a stored null; the flag alone tells them apart.
    Json json;
    bool missing = false;
};

Val missingValue() { return Val{nullptr, true}; }

// Decides if, with, and, or and not. Only emptiness and zero count, not content: the string
// "false" and the list [0] are both true.
bool truth(const Val& v) {
    if (v.missing) return false;
    const Json& j = v.json;
    switch (j.type()) {
        case Json::value_t::null:
            return false;
        case Json::value_t::boolean:
            return j.get<bool>();
        case Json::value_t::number_integer:
            return j.get<int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return j.get<uint64_t>() != 0;
        case Json::value_t::number_float:
            return j.get<double>() != 0;
        case Json::value_t::string:
            return !j.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !j.empty();
        default:
            return true;
    }
}

std::string formatNumber(const Json& j) {
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // A whole-valued float below 1e21 is printed without fraction or exponent, so 3.0 gives
        // "3" and 1e6 gives "1000000". The bound also keeps the digits well within the buffer.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e21) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.0f", d);
            return buf;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", d);
        return buf;
    }
    return j.dump();
}

/// The printed form of a value, as the default format of the template language shows it.
std::string printed(const Json& j) {
    // Containers are printed by recursion with their strings unquoted: [1,"a"] gives "[1 a]" and
    // {"b":2,"a":1} gives "map[a:1 b:2]".
    switch (j.type()) {
        case Json::value_t::null:
            return "<nil>";
        case Json::value_t::string:
            return j.get<std::string>();
        case Json::value_t::boolean:
            return j.get<bool>() ? "true" : "false";
        case Json::value_t::array: {
            std::string out = "[";
            for (size_t i = 0; i < j.size(); ++i) out += (i ? " " : "") + printed(j[i]);
            return out + "]";
        }
        case Json::value_t::object: {
            std::vector<std::string> keys;
            for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
            // Sorting makes the text independent of the order in which the object holds its keys.
            std::sort(keys.begin(), keys.end());
            std::string out = "map[";
            for (size_t i = 0; i < keys.size(); ++i)
                out += (i ? " " : "") + keys[i] + ":" + printed(j.at(keys[i]));
            return out + "]";
        }
        default:
            return formatNumber(j);
    }
}

std::string printed(const Val& v) { return v.missing ? "<no value>" : printed(v.json); }

// The state of one rendering. The tree is held by reference and only read, so it must outlive the
// executor, while variables and output belong to this object. Nodes append to the output as they
// are walked; an error leaves by exception, so a caller gets the whole text or none.
class Executor {
  public:
    Executor(const TemplateTree& tree, const Json& data) : tree_(tree) {
        root_.json = data;
        // The data sits at the bottom of the variable stack as "$". Blocks cut the stack back only
        // to a size measured after this push, so the entry stays for the whole run.
        vars_.push_back({"$", root_});
    }

    // Moves the output out, so an executor is good for a single run.
    std::string run() {
        walk(tree_.root, root_);
        return std::move(out_);
    }

  private:
    // Being noreturn, it lets functions with a result, such as variable(), end in a call to it
    // without a return statement.
    [[noreturn]] void fail(int line, const std::string& message) const {
        throw TemplateError(tree_.name, line, message);
    }

    void walk(const TemplateList& list, const Val& dot) {
        for (const TemplateNode& n : list) node(n, dot);
    }

    void node(const TemplateNode& n, const Val& dot) {
        using K = TemplateNode::Kind;
        switch (n.kind) {
            case K::kText:
                out_ += n.text;
                return;
            case K::kAction: {
                // The pipeline is evaluated in either case, but one that declares or assigns
                // prints nothing: {{$x := 1}} only changes the variable stack.
                Val v = pipeline(n.pipeline, dot);
                if (n.pipeline.variables.empty()) out_ += printed(v);
                return;
            }
            case K::kIf:
            case K::kWith: {
                // Measured before the pipeline runs, because the condition itself may declare a
                // variable. That variable is then visible in the body and in the else part and is
                // dropped with the block.
                const size_t scope = vars_.size();
                Val v = pipeline(n.pipeline, dot);
                if (truth(v)) {
                    // Only a true with-block replaces dot; the body of an if, and the else part of
                    // both, keep the outer one.
                    walk(n.list, n.kind == K::kWith ? v : dot);
                } else {
                    walk(n.elseList, dot);
                }
                // Drops what the block declared. Assignments to outer variables survive, since
                // they change entries below this mark in place.
                vars_.resize(scope);
                return;
            }
            case K::kRange:
                range(n, dot);
                return;
        }
    }

    void range(const TemplateNode& n, const Val& dot) {
        const size_t scope = vars_.size();
        // Works on a copy of the pipeline with its names removed. Otherwise pipeline() would store
        // the whole collection under the first name, whereas the names belong to the single index
        // and element of each round.
        TemplatePipeline p = n.pipeline;
        const std::vector<std::string> names = p.variables;
        p.variables.clear();
        Val v = pipeline(p, dot);
        // Runs the body once with the element as dot. A single name receives the element, not the
        // index; with two names the first receives the index or key and the second the element.
        auto body = [&](const Json& key, const Json& element) {
            const size_t inner = vars_.size();
            if (names.size() == 1) vars_.push_back({names[0], Val{element}});
            if (names.size() == 2) {
                vars_.push_back({names[0], Val{key}});
                vars_.push_back({names[1], Val{element}});
            }
            walk(n.list, Val{element});
            // Cutting back after each round keeps the loop names and any variable declared in the
            // body from piling up or leaking into the next round.
            vars_.resize(inner);
        };
        // Records whether a round took place. The else part therefore serves a missing or null
        // value, an empty list or object, and a count of zero or less alike.
        bool any = false;
        if (v.missing || v.json.is_null()) {
            // nothing to iterate: the else part
        } else if (v.json.is_array()) {
            for (size_t i = 0; i < v.json.size(); ++i) {
                any = true;
                body(Json(static_cast<int64_t>(i)), v.json[i]);
            }
        } else if (v.json.is_object()) {
            std::vector<std::string> keys;
            for (auto it = v.json.begin(); it != v.json.end(); ++it) keys.push_back(it.key());
            // A fixed key order makes the generated text the same on each run for the same data.
            std::sort(keys.begin(), keys.end());
            for (const auto& k : keys) {
                any = true;
                body(Json(k), v.json.at(k));
            }
        } else if (v.json.is_number_integer()) {
            // A count of 3 runs the body with 0, 1 and 2, each being both index and element.
            const int64_t count = v.json.get<int64_t>();
            for (int64_t i = 0; i < count; ++i) {
                any = true;
                body(Json(i), Json(i));
            }
        } else {
            // Strings, booleans and floats end up here. An empty string is an error too and does
            // not lead to the else part.
            fail(n.line, "range can't iterate over " + printed(v));
        }
        if (!any) walk(n.elseList, dot);
        vars_.resize(scope);
    }

    // Evaluates the commands from left to right, hands each result to the next one as its last
    // argument, and stores the final value if the pipeline names a variable. The value is returned
    // even then, because if and with test it.
    Val pipeline(const TemplatePipeline& p, const Val& dot) {
        Val value;
        bool have = false;
        for (const TemplateCommand& c : p.commands) {
            // The pointer refers to the previous result, which stays intact while the command
            // runs; it is overwritten only once the new value has been returned.
            value = command(c, dot, have ? &value : nullptr, p.line);
            have = true;
        }
        if (!p.variables.empty()) {
            if (p.assign) {
                // The search goes from the innermost entry outwards and changes it in place, so
                // the new value outlives the current block: {{$n := 1}}{{if true}}{{$n =
                // 2}}{{end}}{{$n}} prints 2.
                for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
                    if (it->first == p.variables[0]) {
                        it->second = value;
                        break;
                    }
                }
            } else {
                // Pushes a new entry even if the name exists further out; the older one is hidden
                // until the enclosing block cuts the stack back.
                vars_.push_back({p.variables[0], value});
            }
        }
        return value;
    }

    // Evaluates one command, which needs at least one operand. Only a function as first operand
    // may take arguments, written or piped. The line is passed along because commands and operands
    // carry none of their own.
    Val command(const TemplateCommand& c, const Val& dot, const Val* piped, int line) {
        const TemplateOperand& first = c.operands.front();
        if (first.kind != TemplateOperand::Kind::kFunction) {
            if (c.operands.size() > 1 || piped != nullptr) fail(line, "can't give argument to non-function");
            return operand(first, dot, line);
        }
        // Counts the arguments without the function name. For "a | f b" the operands are f and b,
        // so argc is 2 - 1 + 1 = 2, with b as argument 0 and the piped value as argument 1.
        const size_t argc = c.operands.size() - 1 + (piped ? 1 : 0);
        // Evaluates an argument only when asked, which is what lets and/or leave the rest
        // untouched. An index past the written operands means the piped value, so i must stay
        // below argc.
        auto argAt = [&](size_t i) -> Val {
            if (i + 1 < c.operands.size()) return operand(c.operands[i + 1], dot, line);
            return *piped;
        };
        // Handled before the function table is consulted, because a table function receives all
        // its arguments already evaluated.
        if (first.name == "and" || first.name == "or") {
            if (argc < 1) fail(line, "wrong number of args for " + first.name + ": want at least 1 got 0");
            // Short-circuit: the first false (and) or true (or) argument decides; otherwise the last.
            Val v;
            for (size_t i = 0; i < argc; ++i) {
                v = argAt(i);
                // The comparison serves both names: "and" stops at the first false value, "or" at
                // the first true one. So {{or "" "x"}} gives "x", and {{and 0 (f)}} gives 0
                // without calling f. The value is returned as it is, even a missing one.
                if (truth(v) == (first.name == "or")) return v;
            }
            return v;
        }
        // at() relies on the parser having rejected names that are not in the table.
        const TemplateFunction& f = tree_.functions.at(first.name);
        if (argc < f.minArgs || (f.maxArgs && argc > *f.maxArgs)) {
            // Words the expected count by its limits: "2" when both are equal, "1 to 3" for a
            // range, "at least 2" without an upper limit.
            const std::string want = f.maxArgs && *f.maxArgs == f.minArgs ? std::to_string(f.minArgs)
                                     : f.maxArgs
                                         ? std::to_string(f.minArgs) + " to " + std::to_string(*f.maxArgs)
                                         : "at least " + std::to_string(f.minArgs);
            fail(line, "wrong number of args for " + first.name + ": want " + want + " got " +
                           std::to_string(argc));
        }
        std::vector<Json> args;
        args.reserve(argc);
        for (size_t i = 0; i < argc; ++i) {
            Val a = argAt(i);
            // Functions see plain JSON, so a missing value becomes null here. An absent member
            // printed directly gives "<no value>", but passed through print it gives "<nil>".
            args.push_back(a.missing ? Json(nullptr) : std::move(a.json));
        }
        // Only the call itself is guarded; arguments were evaluated above, so their errors already
        // carry a template name and line.
        try {
            return Val{f.call(args)};
        } catch (const TemplateError&) {
            // TemplateError is itself a std::exception, so this handler must come first; otherwise
            // the location would be wrapped in a second message.
            throw;
        } catch (const std::exception& e) {
            fail(line, "error calling " + first.name + ": " + e.what());
        }
    }

    // Produces the value of one operand and then applies its member chain from left to right, so
    // .A.B looks up A in dot and B in the result.
    Val operand(const TemplateOperand& op, const Val& dot, int line) {
        Val base;
        switch (op.kind) {
            case TemplateOperand::Kind::kDot:
                base = dot;
                break;
            case TemplateOperand::Kind::kVariable:
                // Copies the value out of the stack: variable() returns a reference into vars_,
                // which a later declaration may reallocate.
                base = variable(op.name, line);
                break;
            case TemplateOperand::Kind::kLiteral:
                base.json = op.literal;
                break;
            case TemplateOperand::Kind::kPipeline:
                base = pipeline(*op.nested, dot);
                break;
            case TemplateOperand::Kind::kFunction: {
                // A function name used as an argument is called without arguments.
                TemplateCommand c;
                // With the name as its only operand and nothing piped, the call has zero
                // arguments, so a function that requires some reports a wrong count.
                c.operands.push_back(op);
                return command(c, dot, nullptr, line);
            }
        }
        for (const std::string& f : op.fields) base = member(base, f, line);
        return base;
    }

    Val member(const Val& base, const std::string& name, int line) const {
        // A missing or null base gives missing again, so with A absent the chain .A.B.C ends
        // quietly as missing. Only a present value that is not an object is an error, such as .A.B
        // with A being 3.
        if (base.missing || base.json.is_null()) return missingValue();
        if (!base.json.is_object()) {
            fail(line, "can't evaluate field " + name + " in type " + std::string(base.json.type_name()));
        }
        auto it = base.json.find(name);
        if (it == base.json.end()) return missingValue();
        return Val{*it};
    }

    const Val& variable(const std::string& name, int line) const {
        // Searching from the top of the stack finds the innermost declaration of a name first.
        for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
            if (it->first == name) return it->second;
        }
        fail(line, "undefined variable \"" + name + "\"");
    }

    const TemplateTree& tree_;
    // Kept as a member because the walk takes dot by reference.
    Val root_;
    // The variables in scope, used as a stack with the innermost last. Each block notes the size
    // on entry and cuts back to it on leaving.
    std::vector<std::pair<std::string, Val>> vars_;
    std::string out_;
};

// ---- built-in functions ----

enum class Kind { kBool, kInt, kUint, kFloat, kString, kOther };

// Null, lists and objects fall under kOther, which compare() refuses.
Kind basicKind(const Json& j) {
    switch (j.type()) {
        case Json::value_t::boolean:
            return Kind::kBool;
        case Json::value_t::number_integer:
            return Kind::kInt;
        case Json::value_t::number_unsigned:
            return Kind::kUint;
        case Json::value_t::number_float:
            return Kind::kFloat;
        case Json::value_t::string:
            return Kind::kString;
        default:
            return Kind::kOther;
    }
}

bool isNumber(Kind k) { return k == Kind::kInt || k == Kind::kUint || k == Kind::kFloat; }

/// -1, 0 or 1; throws for values that cannot be compared with each other.
int compare(const Json& a, const Json& b, bool ordered) {
    const Kind ka = basicKind(a);
    const Kind kb = basicKind(b);
    // Missing values reach functions as null, so comparing an absent member, even with eq, raises
    // an error and does not give false.
    if (ka == Kind::kOther || kb == Kind::kOther) throw std::runtime_error("invalid type for comparison");
    if (isNumber(ka) && isNumber(kb)) {
        if (ka != Kind::kFloat && kb != Kind::kFloat) {
            // Exact integer comparison, also across signedness.
            const bool negA = ka == Kind::kInt && a.get<int64_t>() < 0;
            const bool negB = kb == Kind::kInt && b.get<int64_t>() < 0;
            // With different signs the negative side is smaller. Deciding it here avoids
            // converting -1 to unsigned, where it would become the largest value.
            if (negA != negB) return negA ? -1 : 1;
            if (negA) {
                const int64_t x = a.get<int64_t>(), y = b.get<int64_t>();
                return x < y ? -1 : x > y ? 1 : 0;
            }
            // Neither value is negative at this point, so both fit uint64_t whatever their stored
            // signedness.
            const uint64_t x = a.get<uint64_t>(), y = b.get<uint64_t>();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        // One float is enough to compare both as floats, so 1 and 1.0 are equal.
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Nothing is converted between kinds: the number 1 and the string "1" raise an error.
    if (ka != kb) throw std::runtime_error("incompatible types for comparison");
    if (ka == Kind::kBool) {
        // Booleans can be tested for equality only. The 1 returned below means "different", not
        // "greater", so lt, le, gt and ge must not see it.
        if (ordered) throw std::runtime_error("invalid type for comparison");
        return a.get<bool>() == b.get<bool>() ? 0 : 1;
    }
    // Strings compare byte by byte, so "Z" comes before "a" and "10" before "9".
    const auto& x = a.get_ref<const std::string&>();
    const auto& y = b.get_ref<const std::string&>();
    return x < y ? -1 : x > y ? 1 : 0;
}

// Makes a function with equal lower and upper limits; command() checks the count first, so the
// callable may index its n arguments directly.
TemplateFunction fixed(size_t n, std::function<Json(const std::vector<Json>&)> f) {
    return TemplateFunction{n, n, std::move(f)};
}

// Turns a test on the sign of compare() into a two-argument function; lt, for example, passes c <
// 0.
TemplateFunction ordered(std::function<bool(int)> test) {
    return fixed(2, [test](const std::vector<Json>& a) { return test(compare(a[0], a[1], true)); });
}

std::string sprint(const std::vector<Json>& args, bool spaces, bool newline) {
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        // As the print function of the language: a blank between operands when neither is a string.
        const bool blank = spaces || (i > 0 && !args[i].is_string() && !args[i - 1].is_string());
        if (i > 0 && blank) out += ' ';
        out += printed(args[i]);
    }
    if (newline) out += '\n';
    return out;
}

// Escapes five characters and copies all other bytes, so multi-byte UTF-8 text passes through
// unchanged.
std::string quoteText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

/// printf with the verbs %v %s %d %f %q %t %x and %%, each with optional flags "-", "0", width and precision.
std::string sprintf(const std::vector<Json>& args) {
    // The format is argument 0, so values are taken from index 1 on. A format that is not a string
    // raises an error, while later mismatches are written into the output as "%!" marks.
    const std::string format = templateText(args[0], "printf");
    std::string out;
    size_t next = 1;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        std::string conversion = "%";
        // Flags, width and precision are collected as written and passed on to snprintf. For
        // "%05d" the conversion is "%05", completed below to "%05lld", so 42 gives "00042".
        while (j < format.size() &&
               std::string_view("-0123456789.+ ").find(format[j]) != std::string_view::npos) {
            conversion += format[j++];
        }
        // The format ended before a verb, as in "50%".
        if (j >= format.size()) {
            out += "%!(NOVERB)";
            break;
        }
        const char verb = format[j];
        // Moves the outer loop onto the verb, so its own increment continues after it.
        i = j;
        if (verb == '%') {
            // A literal percent sign uses up no argument.
            out += '%';
            continue;
        }
        if (next >= args.size()) {
            out += std::string("%!") + verb + "(MISSING)";
            continue;
        }
        const Json& a = args[next++];
        char buf[512];
        std::string text;
        if ((verb == 'd' || verb == 'x') && a.is_number_integer()) {
            // The length modifier must match the long long casts below, because snprintf cannot
            // check the types of its variable arguments.
            const std::string f = conversion + (a.is_number_unsigned() ? (verb == 'd' ? "llu" : "llx")
                                                                       : (verb == 'd' ? "lld" : "llx"));
            if (a.is_number_unsigned()) {
                std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned long long>(a.get<uint64_t>()));
            } else {
                std::snprintf(buf, sizeof buf, f.c_str(), static_cast<long long>(a.get<int64_t>()));
            }
            out += buf;
        } else if (verb == 'f' && a.is_number()) {
            std::snprintf(buf, sizeof buf, (conversion + "f").c_str(), a.get<double>());
            out += buf;
        } else if (verb == 't' && a.is_boolean()) {
            out += a.get<bool>() ? "true" : "false";
        } else if (verb == 'q' && a.is_string()) {
            out += quoteText(a.get<std::string>());
        } else if (verb == 's' || verb == 'v') {
            text = printed(a);
            std::snprintf(buf, sizeof buf, (conversion + "s").c_str(), text.c_str());
            // A text of 511 bytes or more might be cut by the buffer, so it is appended whole,
            // without width or precision.
            out += text.size() < sizeof buf - 1 ? std::string(buf) : text;
        } else {
            // A value that does not suit its verb stays visible: printf "%d" "x" gives "%!d(x)".
            out += std::string("%!") + verb + "(" + printed(a) + ")";
        }
    }
    // Unused values are listed at the end: printf "%d" 1 2 3 gives "1%!(EXTRA 2, 3)".
    if (next < args.size()) {
        out += "%!(EXTRA ";
        for (size_t k = next; k < args.size(); ++k) out += (k > next ? ", " : "") + printed(args[k]);
        out += ")";
    }
    return out;
}

// Applies the keys one after another, each to the result of the previous one, so index x 1 "a"
// takes element 1 of x and then its member "a". Without keys the value itself is returned.
Json indexOf(const std::vector<Json>& args) {
    Json item = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const Json& key = args[i];
        if (item.is_array()) {
            if (!key.is_number_integer()) throw std::runtime_error("cannot index slice with " + printed(key));
            const int64_t k = key.get<int64_t>();
            // The sign is tested before the cast, which would turn a negative index into a huge
            // one.
            if (k < 0 || static_cast<size_t>(k) >= item.size()) {
                throw std::runtime_error("index out of range: " + std::to_string(k));
            }
            // The element lives inside item, so it is copied before item is replaced.
            item = Json(item[static_cast<size_t>(k)]);
        } else if (item.is_object()) {
            if (!key.is_string()) throw std::runtime_error("cannot index map with " + printed(key));
            auto it = item.find(key.get<std::string>());
            // An absent key ends the lookup with null, even if keys remain, whereas a null found
            // with keys still to apply is an error.
            if (it == item.end()) return nullptr;
            item = Json(*it);
        } else if (item.is_null()) {
            throw std::runtime_error("index of untyped nil");
        } else {
            throw std::runtime_error("can't index item of type " + std::string(item.type_name()));
        }
    }
    return item;
}

}  // namespace

// Throws without a location; command() adds the template name and line when the function runs
// inside a call. Null is worded "no value" because a missing argument arrives as null.
std::string templateText(const Json& arg, std::string_view function) {
    if (!arg.is_string()) {
        throw std::runtime_error(std::string(function) + ": expected string; got " +
                                 (arg.is_null() ? std::string("no value") : printed(arg)));
    }
    return arg.get<std::string>();
}

int64_t templateInt(const Json& arg, std::string_view function) {
    // Accepts signed and unsigned integers alike, but no floats, not even a whole one such as 2.0.
    if (!arg.is_number_integer()) {
        throw std::runtime_error(std::string(function) + ": expected integer; got " +
                                 (arg.is_null() ? std::string("no value") : printed(arg)));
    }
    return arg.get<int64_t>();
}

const TemplateFunctions& builtinTemplateFunctions() {
    // Built on the first call and then shared; the language makes this initialisation safe when
    // several threads arrive at once.
    static const TemplateFunctions functions = [] {
        TemplateFunctions f;
        f["not"] = fixed(1, [](const std::vector<Json>& a) { return !truth(Val{a[0]}); });
        f["eq"] = TemplateFunction{2, std::nullopt, [](const std::vector<Json>& a) {
                                       for (size_t i = 1; i < a.size(); ++i) {
                                           // Stops at the first match, so eq 1 1 "a" is true,
                                           // while eq 1 "a" 1 raises an error at the string before
                                           // reaching the last argument.
                                           if (compare(a[0], a[i], false) == 0) return true;
                                       }
                                       return false;
                                   }};
        f["ne"] = fixed(2, [](const std::vector<Json>& a) { return compare(a[0], a[1], false) != 0; });
        f["lt"] = ordered([](int c) { return c < 0; });
        f["le"] = ordered([](int c) { return c <= 0; });
        f["gt"] = ordered([](int c) { return c > 0; });
        f["ge"] = ordered([](int c) { return c >= 0; });
        f["len"] = fixed(1, [](const std::vector<Json>& a) -> Json {
            // Counts bytes, not characters, so a UTF-8 letter outside ASCII counts more than once.
            if (a[0].is_string()) return static_cast<int64_t>(a[0].get_ref<const std::string&>().size());
            if (a[0].is_array() || a[0].is_object()) return static_cast<int64_t>(a[0].size());
            throw std::runtime_error("len of type " + std::string(a[0].type_name()));
        });
        f["index"] = TemplateFunction{1, std::nullopt, indexOf};
        f["print"] = TemplateFunction{0, std::nullopt,
                                      [](const std::vector<Json>& a) { return sprint(a, false, false); }};
        f["println"] = TemplateFunction{0, std::nullopt,
                                        [](const std::vector<Json>& a) { return sprint(a, true, true); }};
        f["printf"] =
            TemplateFunction{1, std::nullopt, [](const std::vector<Json>& a) { return sprintf(a); }};
        return f;
    }();
    return functions;
}

// Each call has its own executor, so renderings of the same template share only the constant tree.
std::string Template::execute(const Json& data) const { return Executor(*tree_, data).run(); }

}  // namespace velmo::gen
