// Compiling a template: the text is cut into texts and actions (with the trimming markers applied),
// each action into tokens, and the tokens are parsed into the tree of template_ast.hpp.

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <set>

#include "gen/template_ast.hpp"

namespace velmo::gen {

// Builds the message as "template: name:line: message", for example "template: mail:3: unclosed
// action". The name and line are also stored separately, so a handler need not take the text
// apart.
TemplateError::TemplateError(const std::string& templateName, int line, const std::string& message)
    : std::runtime_error("template: " + templateName + ":" + std::to_string(line) + ": " + message),
      name_(templateName),
      line_(line) {}

namespace {

// The words true, false and nil arrive as kLiteral, not kIdent. Keywords such as if and end have
// no kind of their own and are recognised later by the text of a kIdent.
enum class Tok {
    kField,
    kDot,
    kVariable,
    kIdent,
    kLiteral,
    kPipe,
    kLParen,
    kRParen,
    kDeclare,
    kAssign,
    kComma
};

// The kind decides which other member counts: text for names, value for literals. For punctuation
// both stay at their defaults.
struct Token {
    Tok kind;
    std::string text;  // field, variable or identifier name
    Json value;        // literal
    // Tells ".a.b" (one operand with two fields) from ".a .b" (two operands), since both give the
    // same two kField tokens.
    bool spaceBefore = false;
};

// Either literal text (text is used) or an action (tokens is used). The line is where the item
// starts in the source, taken before trimming, so a text whose leading newlines were cut still
// reports its first line.
struct Item {
    bool isText = true;
    int line = 1;
    std::string text;
    std::vector<Token> tokens;
};

// Just these four characters count for trimming and for separating tokens. std::isspace would also
// accept vertical tab and form feed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The cast is needed because passing a negative char to the cctype functions is undefined
// behaviour.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void trimRight(std::string& s) {
    while (!s.empty() && isSpace(s.back())) s.pop_back();
}

/// Cuts the source into items.
class Scanner {
  public:
    // Keeps a reference to the name and a view of the source, so both must outlive the scanner.
    // The items it returns own their strings.
    Scanner(const std::string& name, std::string_view src) : name_(name), src_(src) {}

    // Each round takes the text up to the next "{{" and then the action behind it. "a {{- .X -}}
    // b" gives the text "a", an action with the field X, and the text "b". Comments give no item.
    std::vector<Item> scan() {
        std::vector<Item> items;
        // Carries a right-trim marker over to the next round, where the following text is cut. It
        // is reset there even if that text is empty, so trimming does not reach beyond the next
        // action.
        bool trimNext = false;
        while (pos_ < src_.size()) {
            const size_t open = src_.find("{{", pos_);
            const size_t textEnd = open == std::string_view::npos ? src_.size() : open;
            Item text;
            text.line = line_;
            text.text = std::string(src_.substr(pos_, textEnd - pos_));
            // Moving to the delimiter first counts the newlines of the text, so that actionLine
            // below is the line of the "{{".
            advanceTo(textEnd);
            if (trimNext) {
                size_t k = 0;
                while (k < text.text.size() && isSpace(text.text[k])) ++k;
                text.text.erase(0, k);
                trimNext = false;
            }
            if (open == std::string_view::npos) {
                if (!text.text.empty()) items.push_back(std::move(text));
                break;
            }
            // The action starts here.
            const int actionLine = line_;
            advanceTo(pos_ + 2);
            // The dash is a trim marker only with white space after it. In "{{-3}}" it stays in
            // place and is read as the sign of the number.
            if (pos_ + 1 < src_.size() && src_[pos_] == '-' && isSpace(src_[pos_ + 1])) {
                trimRight(text.text);
                advanceTo(pos_ + 1);
            }
            // Pushed only now because the left-trim marker above may still shorten the text, or
            // empty it so that no item is needed.
            if (!text.text.empty()) items.push_back(std::move(text));
            Item action;
            action.isText = false;
            action.line = actionLine;
            skipSpaces();
            if (src_.substr(pos_, 2) == "/*") {
                trimNext = scanComment(actionLine);
                continue;
            }
            trimNext = scanTokens(action);
            items.push_back(std::move(action));
        }
        return items;
    }

  private:
    // Being noreturn lets callers such as scanComment end in a failure without a return value.
    [[noreturn]] void fail(int line, const std::string& message) const {
        throw TemplateError(name_, line, message);
    }

    // Moves pos_ forward and counts the newlines passed, so other methods should go through it
    // rather than set pos_. It stops at the end of the source, which keeps the later
    // src_.substr(pos_, ...) calls from throwing.
    void advanceTo(size_t to) {
        for (; pos_ < to && pos_ < src_.size(); ++pos_) {
            if (src_[pos_] == '\n') ++line_;
        }
    }
    // The result tells whether white space was passed. It becomes spaceBefore of the next token
    // and decides whether "-}}" may be a trim marker.
    bool skipSpaces() {
        bool any = false;
        while (pos_ < src_.size() && isSpace(src_[pos_])) {
            advanceTo(pos_ + 1);
            any = true;
        }
        return any;
    }
    /// At "}}" (false) or at a right-trim marker reached through white space (true); advances past it.
    std::optional<bool> actionEnd(bool afterSpace) {
        if (src_.substr(pos_, 2) == "}}") {
            advanceTo(pos_ + 2);
            return false;
        }
        // Without white space before it, the dash is left to the caller: "{{.X-}}" fails in
        // scanTokens with an unexpected "-".
        if (afterSpace && src_.substr(pos_, 3) == "-}}") {
            advanceTo(pos_ + 3);
            return true;
        }
        return std::nullopt;
    }

    bool scanComment(int line) {
        const size_t close = src_.find("*/", pos_ + 2);
        if (close == std::string_view::npos) fail(line, "unclosed comment");
        advanceTo(close + 2);
        const bool space = skipSpaces();
        if (auto end = actionEnd(space)) return *end;
        fail(line, "comment ends before closing delimiter");
    }

    /// Reads the tokens of one action up to its closing delimiter; true when it trims what follows.
    bool scanTokens(Item& action) {
        // Starts as true because the opening delimiter separates the first token as a blank would.
        bool space = true;
        for (;;) {
            // Must come before src_[pos_] is read below, since skipSpaces can run to the end of
            // the source.
            if (pos_ >= src_.size()) fail(action.line, "unclosed action");
            if (auto end = actionEnd(space)) {
                if (action.tokens.empty()) fail(action.line, "missing value for command");
                return *end;
            }
            Token t;
            t.spaceBefore = space;
            const char c = src_[pos_];
            // A dot starts a field only when a letter or underscore follows; otherwise it stands
            // for the current value alone. ".a.b" becomes two kField tokens, which the parser
            // joins again.
            if (c == '.' && pos_ + 1 < src_.size() && isIdentStart(src_[pos_ + 1])) {
                t.kind = Tok::kField;
                t.text = ident(pos_ + 1);
            } else if (c == '.') {
                t.kind = Tok::kDot;
                advanceTo(pos_ + 1);
            } else if (c == '$') {
                t.kind = Tok::kVariable;
                // A lone "$" is valid: ident then returns an empty string and the name is just
                // "$".
                t.text = "$" + ident(pos_ + 1);
            } else if (isIdentStart(c)) {
                t.text = ident(pos_);
                // The whole identifier is compared, so a name like "nilable" remains an
                // identifier.
                if (t.text == "true" || t.text == "false") {
                    t.kind = Tok::kLiteral;
                    t.value = t.text == "true";
                } else if (t.text == "nil") {
                    t.kind = Tok::kLiteral;
                    t.value = nullptr;
                } else {
                    t.kind = Tok::kIdent;
                }
            } else if (c == '"') {
                t.kind = Tok::kLiteral;
                t.value = quoted(action.line);
            } else if (c == '`') {
                // Raw strings have no escapes and may span lines. advanceTo counts their newlines,
                // so later line numbers stay right.
                const size_t close = src_.find('`', pos_ + 1);
                if (close == std::string_view::npos) fail(action.line, "unterminated raw quoted string");
                t.kind = Tok::kLiteral;
                t.value = std::string(src_.substr(pos_ + 1, close - pos_ - 1));
                advanceTo(close + 1);
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       ((c == '-' || c == '+') && pos_ + 1 < src_.size() &&
                        std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
                t.kind = Tok::kLiteral;
                t.value = number(action.line);
            } else if (c == '|') {
                t.kind = Tok::kPipe;
                advanceTo(pos_ + 1);
            } else if (c == '(') {
                t.kind = Tok::kLParen;
                advanceTo(pos_ + 1);
            } else if (c == ')') {
                t.kind = Tok::kRParen;
                advanceTo(pos_ + 1);
            } else if (c == ',') {
                t.kind = Tok::kComma;
                advanceTo(pos_ + 1);
            } else if (c == ':' && src_.substr(pos_, 2) == ":=") {
                t.kind = Tok::kDeclare;
                advanceTo(pos_ + 2);
            } else if (c == '=') {
                t.kind = Tok::kAssign;
                advanceTo(pos_ + 1);
            } else {
                // Reports the line of the character itself, which in an action over several lines
                // can be later than the action.line used by the other errors here.
                fail(line_, std::string("unexpected \"") + c + "\" in command");
            }
            action.tokens.push_back(std::move(t));
            space = skipSpaces();
        }
    }

    // Returns the longest run of identifier characters from `from` and moves past it. It does not
    // check the first character and may return an empty string; callers check the start where it
    // matters.
    std::string ident(size_t from) {
        size_t end = from;
        while (end < src_.size() && isIdentChar(src_[end])) ++end;
        std::string out(src_.substr(from, end - from));
        advanceTo(end);
        return out;
    }

    // Starts at the opening quote and works on its own index; pos_ moves only once the closing
    // quote is found.
    std::string quoted(int line) {
        std::string out;
        size_t i = pos_ + 1;
        for (;; ++i) {
            // A raw newline ends the search with an error, so a missing quote is reported at its
            // action instead of swallowing the rest of the template.
            if (i >= src_.size() || src_[i] == '\n') fail(line, "unterminated quoted string");
            const char c = src_[i];
            if (c == '"') break;
            if (c != '\\') {
                out += c;
                continue;
            }
            // Steps onto the character after the backslash, which lets an escaped quote pass
            // without ending the string.
            if (++i >= src_.size()) fail(line, "unterminated quoted string");
            switch (src_[i]) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '"':
                    out += '"';
                    break;
                case '\'':
                    out += '\'';
                    break;
                case '0':
                    // Adds a real NUL character; std::string keeps its length separately, so the
                    // text after it is kept.
                    out += '\0';
                    break;
                default:
                    fail(line, std::string("unknown escape sequence \\") + src_[i]);
            }
        }
        advanceTo(i + 1);
        return out;
    }

    // Tries a 64-bit integer first and a double second: "42" gives an integer, "1.5" and "1e3"
    // give doubles. An integer too large for int64_t also ends up as a double.
    Json number(int line) {
        size_t end = pos_ + 1;
        // Letters are taken along on purpose, so "12abc" is one bad number and not 12 followed by
        // a name. A sign is taken only right after e or E, as in "1e-3".
        while (end < src_.size() &&
               (std::isalnum(static_cast<unsigned char>(src_[end])) || src_[end] == '.' ||
                ((src_[end] == '-' || src_[end] == '+') && (src_[end - 1] == 'e' || src_[end - 1] == 'E')))) {
            ++end;
        }
        const std::string text(src_.substr(pos_, end - pos_));
        advanceTo(end);
        int64_t i = 0;
        // std::from_chars does not accept a leading plus sign, so it is stepped over; a minus is
        // left in.
        const char* first = text.data() + (text[0] == '+' ? 1 : 0);
        const char* last = text.data() + text.size();
        auto [p, ec] = std::from_chars(first, last, i);
        // The p == last test matters: for "1.5" the integer parse succeeds but stops at the dot,
        // and the text must go on to strtod.
        if (ec == std::errc() && p == last) return i;
        char* stop = nullptr;
        const double d = std::strtod(text.c_str(), &stop);
        // strtod must use up the whole text as well; otherwise the token is refused.
        if (stop != text.c_str() + text.size()) fail(line, "bad number syntax: \"" + text + "\"");
        return d;
    }

    const std::string& name_;
    std::string_view src_;
    // Moves together with line_ in advanceTo; line_ is the line that pos_ is on.
    size_t pos_ = 0;
    int line_ = 1;
};

// Looks at the first token only, so a keyword further inside an action is treated as an ordinary
// name.
bool isKeyword(const Item& item, std::string_view word) {
    return !item.isText && !item.tokens.empty() && item.tokens[0].kind == Tok::kIdent &&
           item.tokens[0].text == word;
}

/// Builds the tree from the items.
class Parser {
  public:
    // Takes ownership of the items because parseList hands out pointers into them. The name and
    // the function map are only referenced and must outlive the parser.
    Parser(const std::string& name, std::vector<Item> items, const TemplateFunctions& functions)
        : name_(name), items_(std::move(items)), functions_(functions) {}

    // A stop item at the top level means an {{else}} or {{end}} that no block is waiting for.
    TemplateList parseAll() {
        TemplateList list;
        if (const Item* stop = parseList(list)) {
            fail(stop->line, "unexpected {{" + stop->tokens[0].text + "}}");
        }
        return list;
    }

  private:
    [[noreturn]] void fail(int line, const std::string& message) const {
        throw TemplateError(name_, line, message);
    }

    /// Parses nodes into `out` up to an {{else}} or {{end}} (returned) or the end of input (nullptr).
    const Item* parseList(TemplateList& out) {
        while (next_ < items_.size()) {
            // Advanced before the item is handled, so a nested parseBlock continues with the item
            // after it. All recursion levels share this one position.
            const Item& item = items_[next_++];
            if (item.isText) {
                TemplateNode n;
                n.kind = TemplateNode::Kind::kText;
                n.line = item.line;
                n.text = item.text;
                out.push_back(std::move(n));
                continue;
            }
            // The pointer stays valid because items_ is not changed after construction. The caller
            // decides whether this stop item fits its block.
            if (isKeyword(item, "end") || isKeyword(item, "else")) return &item;
            if (isKeyword(item, "if")) {
                // The 1 skips the keyword itself; the pipeline starts at the token after it.
                out.push_back(parseBlock(TemplateNode::Kind::kIf, item, 1));
            } else if (isKeyword(item, "range")) {
                out.push_back(parseBlock(TemplateNode::Kind::kRange, item, 1));
            } else if (isKeyword(item, "with")) {
                out.push_back(parseBlock(TemplateNode::Kind::kWith, item, 1));
            } else if (isKeyword(item, "define") || isKeyword(item, "template") || isKeyword(item, "block") ||
                       isKeyword(item, "break") || isKeyword(item, "continue")) {
                // Refused by name here, since otherwise these words would be looked up as
                // functions.
                fail(item.line, "unsupported action {{" + item.tokens[0].text + "}}");
            } else {
                TemplateNode n;
                n.kind = TemplateNode::Kind::kAction;
                n.line = item.line;
                n.pipeline = pipelineOf(item, 0, false);
                out.push_back(std::move(n));
            }
        }
        return nullptr;
    }

    /// An if, range or with block whose pipeline starts at token `from` of `item`; consumes its {{end}}.
    TemplateNode parseBlock(TemplateNode::Kind kind, const Item& item, size_t from) {
        TemplateNode n;
        n.kind = kind;
        n.line = item.line;
        // Two marks on the variable stack: scope excludes and bodyScope includes what the pipeline
        // declares. In {{if $x := .A}}, $x is visible in both branches and gone after {{end}},
        // while names declared in one branch are dropped before the other.
        const size_t scope = variables_.size();
        n.pipeline = pipelineOf(item, from, kind == TemplateNode::Kind::kRange);
        const size_t bodyScope = variables_.size();
        const std::string word = kind == TemplateNode::Kind::kIf      ? "if"
                                 : kind == TemplateNode::Kind::kRange ? "range"
                                                                      : "with";
        const Item* stop = parseList(n.list);
        variables_.resize(bodyScope);
        if (stop == nullptr) fail(item.line, "unexpected EOF: {{" + word + "}} without {{end}}");
        if (isKeyword(*stop, "else")) {
            if (stop->tokens.size() > 1) {
                // "else if" and "else with" chain a block that shares this block's {{end}}.
                const bool chainIf = kind == TemplateNode::Kind::kIf && isKeywordAt(*stop, 1, "if");
                const bool chainWith = kind == TemplateNode::Kind::kWith && isKeywordAt(*stop, 1, "with");
                if (!chainIf && !chainWith) fail(stop->line, "unexpected tokens after {{else}}");
                n.elseList.push_back(parseBlock(kind, *stop, 2));
                variables_.resize(scope);
                return n;
            }
            const Item* end = parseList(n.elseList);
            variables_.resize(bodyScope);
            if (end == nullptr) fail(item.line, "unexpected EOF: {{" + word + "}} without {{end}}");
            if (!isKeyword(*end, "end")) fail(end->line, "expected {{end}}, found {{else}}");
            // From here on blocks with and without {{else}} share the check and clean-up of the
            // {{end}}.
            stop = end;
        }
        if (stop->tokens.size() > 1) fail(stop->line, "unexpected tokens in {{end}}");
        variables_.resize(scope);
        return n;
    }

    static bool isKeywordAt(const Item& item, size_t at, std::string_view word) {
        return item.tokens.size() > at && item.tokens[at].kind == Tok::kIdent && item.tokens[at].text == word;
    }

    /// The pipeline of tokens [from, end) of `item`, with its declaration.
    TemplatePipeline pipelineOf(const Item& item, size_t from, bool rangeVariables) {
        // Sets the cursor that commands() and operand() work on. One cursor is enough because
        // bodies are parsed only after their pipeline is finished, and parentheses recurse through
        // commands() rather than through here.
        toks_ = &item.tokens;
        pos_ = from;
        line_ = item.line;
        TemplatePipeline p;
        p.line = item.line;
        const auto& t = item.tokens;
        // Bounds-checked look-ahead, so the declaration patterns below can be tested near the end
        // of the tokens.
        auto at = [&](size_t i, Tok k) { return i < t.size() && t[i].kind == k; };
        std::vector<std::string> declared;
        if (at(pos_, Tok::kVariable) && (at(pos_ + 1, Tok::kDeclare) || at(pos_ + 1, Tok::kAssign))) {
            p.variables.push_back(t[pos_].text);
            p.assign = at(pos_ + 1, Tok::kAssign);
            pos_ += 2;
        } else if (rangeVariables && at(pos_, Tok::kVariable) && at(pos_ + 1, Tok::kComma) &&
                   at(pos_ + 2, Tok::kVariable) && at(pos_ + 3, Tok::kDeclare)) {
            // The two-name form, as in {{range $i, $v := .List}}, is accepted only for range and
            // only with ":=". Other uses of a comma after the first variable fail below.
            p.variables = {t[pos_].text, t[pos_ + 2].text};
            pos_ += 4;
        } else if (at(pos_, Tok::kVariable) && at(pos_ + 1, Tok::kComma)) {
            fail(line_, "too many declarations");
        }
        // Assigning with "=" needs a variable that is already visible, whereas ":=" creates one.
        if (p.assign) requireVariable(p.variables[0]);
        p.commands = commands(false);
        if (pos_ < t.size()) fail(line_, "unexpected \")\" in pipeline");
        // Declared names are visible from the next action on.
        if (!p.assign) {
            // A name declared twice is simply pushed twice. When the inner block ends, its entry
            // is cut off and the outer one remains.
            for (const auto& v : p.variables) variables_.push_back(v);
        }
        return p;
    }

    /// Commands separated by "|", up to the end of the tokens or (when `nested`) a ")".
    std::vector<TemplateCommand> commands(bool nested) {
        // ".X | upper" gives two commands of one operand each. The commands are only listed in
        // order here; nothing is evaluated.
        std::vector<TemplateCommand> out;
        const auto& t = *toks_;
        for (;;) {
            TemplateCommand cmd;
            while (pos_ < t.size() && t[pos_].kind != Tok::kPipe && t[pos_].kind != Tok::kRParen) {
                cmd.operands.push_back(operand());
            }
            // Catches an empty place on either side of a pipe as well as "()".
            if (cmd.operands.empty()) fail(line_, "missing value for command");
            out.push_back(std::move(cmd));
            if (pos_ < t.size() && t[pos_].kind == Tok::kPipe) {
                ++pos_;
                continue;
            }
            // When nested, the ")" is left in place for operand() to check and consume.
            if (pos_ < t.size() && t[pos_].kind == Tok::kRParen && !nested) fail(line_, "unexpected \")\"");
            return out;
        }
    }

    // Reads one operand at pos_, which must be inside the tokens; the loop in commands() sees to
    // that. Values take their attached fields along, but functions and literals return early, so a
    // field written right after them becomes an operand of its own.
    TemplateOperand operand() {
        const auto& t = *toks_;
        const Token& tok = t[pos_++];
        TemplateOperand op;
        switch (tok.kind) {
            case Tok::kField:
                op.kind = TemplateOperand::Kind::kDot;
                op.fields.push_back(tok.text);
                break;
            case Tok::kDot:
                op.kind = TemplateOperand::Kind::kDot;
                break;
            case Tok::kVariable:
                requireVariable(tok.text);
                op.kind = TemplateOperand::Kind::kVariable;
                op.name = tok.text;
                break;
            case Tok::kIdent:
                // Function names are resolved while parsing, so a misspelled one fails here rather
                // than when the template runs. "and" and "or" pass even if the map lacks them.
                if (tok.text != "and" && tok.text != "or" && functions_.find(tok.text) == functions_.end()) {
                    fail(line_, "function \"" + tok.text + "\" not defined");
                }
                op.kind = TemplateOperand::Kind::kFunction;
                op.name = tok.text;
                return op;
            case Tok::kLiteral:
                op.kind = TemplateOperand::Kind::kLiteral;
                op.literal = tok.value;
                return op;
            case Tok::kLParen: {
                op.kind = TemplateOperand::Kind::kPipeline;
                auto nested = std::make_shared<TemplatePipeline>();
                nested->line = line_;
                // Parses up to the matching ")" with the same cursor. Declarations are handled
                // only in pipelineOf, so they are not possible inside parentheses.
                nested->commands = commands(true);
                if (pos_ >= t.size() || t[pos_].kind != Tok::kRParen) fail(line_, "unclosed left paren");
                ++pos_;
                op.nested = std::move(nested);
                break;
            }
            default:
                // Reached by ":=", "=" and "," outside the places pipelineOf accepts; pipes and
                // closing parentheses already stop the loop in commands().
                fail(line_, "unexpected token in operand");
        }
        // A member chain written directly after the value (no blank between) applies to it.
        while (pos_ < t.size() && t[pos_].kind == Tok::kField && !t[pos_].spaceBefore) {
            // "(f .x).Name" puts Name on the nested pipeline, and "$v.a.b" gives the variable v
            // the fields a and b.
            op.fields.push_back(t[pos_++].text);
        }
        return op;
    }

    // "$" needs no declaration. Other names must be on the variable stack at this point of the
    // parse, which makes their scope a matter of position in the text.
    void requireVariable(const std::string& name) const {
        if (name == "$") return;
        for (const auto& v : variables_) {
            if (v == name) return;
        }
        fail(line_, "undefined variable \"" + name + "\"");
    }

    const std::string& name_;
    std::vector<Item> items_;
    const TemplateFunctions& functions_;
    size_t next_ = 0;
    // Used as a stack of visible names: pipelineOf pushes, and parseBlock cuts it back to a
    // remembered size.
    std::vector<std::string> variables_;
    // Points into an element of items_; it is set anew for each pipeline together with pos_ and
    // line_.
    const std::vector<Token>* toks_ = nullptr;
    size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

Template Template::parse(std::string name, std::string_view text, TemplateFunctions functions) {
    auto tree = std::make_shared<TemplateTree>();
    tree->name = std::move(name);
    tree->functions = builtinTemplateFunctions();
    // Functions of the caller replace built-in ones of the same name, because they are written
    // into the map second.
    for (auto& [fname, f] : functions) tree->functions[fname] = std::move(f);
    // The tree's name and functions must be complete before this, as the scanner and parser refer
    // to them directly. `text` is needed only during this call, since the items hold copies.
    std::vector<Item> items = Scanner(tree->name, text).scan();
    tree->root = Parser(tree->name, std::move(items), tree->functions).parseAll();
    return Template(std::move(tree));
}

const std::string& Template::name() const { return tree_->name; }

}  // namespace velmo::gen
