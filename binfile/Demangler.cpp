// The "_Z" name demangler: one left-to-right pass over the name with an
// explicit stack of open nested-name and template-argument frames (no
// recursion), a list of substitution candidates and the qualifier texts
// collected for the next type.
#include "binfile/Demangler.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/CharClass.h"

namespace {

// Bounds on what one hostile name can make us do. A name that would pass
// one of them is treated as a name we cannot follow.
constexpr size_t kMaxOutput = 1 << 16;          // bytes of demangled text
constexpr size_t kMaxFrames = 256;              // open "N" and "I" frames
constexpr size_t kMaxCandidateBytes = 1 << 20;  // text kept as candidates

// Operator codes, searched in this order.
struct OperatorRow {
    char code[3];
    const char *text;
};
const OperatorRow kOperators[] = {
    {"aa", "operator&& "},   {"ad", "operator & "},    {"an", "operator& "},
    {"aN", "operator&= "},   {"aS", "operator= "},     {"cl", "operator() "},
    {"cm", "operator, "},    {"co", "operator~ "},     {"cv", "operator(cast) "},
    {"da", "operator delete[] "},                      {"de", "operator * "},
    {"dl", "operator delete "},                        {"dv", "operator/ "},
    {"dV", "operator/= "},   {"eo", "operator^ "},     {"eO", "operator^= "},
    {"eq", "operator== "},   {"ge", "operator>= "},    {"gt", "operator> "},
    {"ix", "operator[] "},   {"le", "operator<= "},    {"ls", "operator<< "},
    {"lS", "operator<<= "},  {"lt", "operator< "},     {"mi", "operator- "},
    {"mI", "operator-= "},   {"ml", "operator* "},     {"mL", "operator*= "},
    {"mm", "operator-- "},   {"na", "operator new[] "}, {"ne", "operator!= "},
    {"ng", "operator - "},   {"nt", "operator! "},     {"nw", "operator new "},
    {"oo", "operator|| "},   {"or", "operator| "},     {"oR", "operator|= "},
    {"pl", "operator+ "},    {"pL", "operator+= "},    {"pm", "operator->* "},
    {"pp", "operator++ "},   {"ps", "operator + "},    {"pt", "operator-> "},
    {"qu", "operator? "},    {"rm", "operator% "},     {"rM", "operator%= "},
    {"rs", "operator>> "},   {"rS", "operator>>= "},
    {"st", "operator sizeof(type) "},
    {"sz", "operator sizeof(expr) "},
    {"sZ", "operator sizeof(packExpr) "},
};

// Global operators that may open the name right after "_Z".
const OperatorRow kLeadingOperators[] = {
    {"na", "::operator new[]"},
    {"nw", "::operator new"},
    {"dl", "::operator delete"},
    {"da", "::operator delete[]"},
};

// Builtin type codes "a".."z" (null: not a type code); "Y" is separate.
const char *const kLowerTypeCodes[26] = {
    "signed char ",        // a
    "bool ",               // b
    "char ",               // c
    "double ",             // d
    "long double ",        // e
    "float ",              // f
    "__float128",          // g
    "unsigned char ",      // h
    "int ",                // i
    "unsigned int ",       // j
    nullptr,               // k
    "long ",               // l
    "unsigned long ",      // m
    "__int128",            // n
    "unsigned __int128",   // o
    nullptr,               // p
    nullptr,               // q
    nullptr,               // r
    "short ",              // s
    "unsigned short ",     // t
    nullptr,               // u
    "void ",               // v
    "wchar_t ",            // w
    "long long ",          // x
    "unsigned long long ", // y
    "... ",                // z
};
const char kExternC[] = "extern \"C\" ";

// Standard-library abbreviations after "S" (except "t", read by hand).
struct AbbreviationRow {
    char letter;
    const char *text;
};
const AbbreviationRow kAbbreviations[] = {
    {'a', "std::allocator "},
    {'b', "std::basic_string "},
    {'d', "std::basic_iostream<char, std::char_traits<char>> "},
    {'i', "std::basic_istream<char, std::char_traits<char>> "},
    {'o', "std::basic_ostream<char, std::char_traits<char>> "},
    {'s', "std::basic_string<char, std::char_traits<char>, std::allocator<char>> "},
};

// The characters that start a builtin type, a standard abbreviation or an
// operator code in the main loop.
bool IsTypeLetter(char c)
{
    return c == 'S' || c == 'Y' || (c >= 'a' && c <= 'j') || (c >= 'l' && c <= 'p') ||
           c == 's' || c == 't' || (c >= 'v' && c <= 'z');
}

enum FrameKind { kFrameBottom, kFrameNested, kFrameTemplate };

// One open level: the whole name, a nested name or a template argument list.
struct Frame {
    FrameKind kind;
    const char *separator; // written before the frame's next component
};

// Separator a frame takes after its first component.
const char *SeparatorOf(FrameKind kind) { return kind == kFrameNested ? "::" : ", "; }

// The texts and lists one call works in. They keep their storage from one
// call to the next, so a table of many names allocates only while its
// longest names are still growing them.
struct DemangleBuffers {
    std::string out;
    std::vector<Frame> frames;
    std::vector<std::string> candidates; // the first `candidateCount` are in use
    std::string lastComponent;
    std::string prefix;
    std::string suffix;
    std::string name;      // the qualified name being read
    std::string component; // one component of it
    std::string candidate; // a substitution being repeated
};

// The state of one call.
class Demangler {
public:
    Demangler(const char *text, size_t length, DemangleBuffers &buffers)
        : text_(text), length_(length), out_(buffers.out), frames_(buffers.frames),
          candidates_(buffers.candidates), lastComponent_(buffers.lastComponent),
          prefix_(buffers.prefix), suffix_(buffers.suffix), name_(buffers.name),
          component_(buffers.component), candidate_(buffers.candidate)
    {
        out_.clear();
        frames_.clear();
        frames_.push_back({kFrameBottom, ""});
        lastComponent_.clear();
        prefix_.clear();
        suffix_.clear();
    }

    // Demangles the whole name; false when it cannot be followed.
    bool Run();

    const std::string &Output() const { return out_; }

private:
    char Peek(size_t ahead) const
    {
        return cursor_ < length_ && ahead < length_ - cursor_ ? text_[cursor_ + ahead] : '\0';
    }
    Frame &Innermost() { return frames_.back(); }
    bool OnlyBottom() const { return frames_.size() == 1; }

    void Write(const char *text, size_t n);
    void Write(const char *text) { Write(text, std::strlen(text)); }
    void Write(const std::string &text) { Write(text.data(), text.size()); }
    void AddCandidate(const char *text, size_t n);
    void AddCandidate(const std::string &text) { AddCandidate(text.data(), text.size()); }
    // A name component read alone: a candidate and the class name that
    // constructor and destructor codes repeat.
    void AddComponent(const std::string &text);
    // The class name of a constructor or destructor code.
    void WriteClassName();
    bool OpenFrame(FrameKind kind);
    // A decimal number at the cursor, saturated just past the text's length.
    size_t ReadNumber();

    void DemangleQualifiedName(std::string &name);
    bool DemangleType();
    bool DemangleOperator();

    const char *text_;
    size_t length_;
    size_t cursor_ = 0;
    std::string &out_;
    bool failed_ = false; // a bound was passed
    std::vector<Frame> &frames_;
    std::vector<std::string> &candidates_; // the first candidateCount_ are in use
    size_t candidateCount_ = 0;
    size_t candidateBytes_ = 0;
    std::string &lastComponent_; // last name component read alone
    bool haveComponent_ = false;
    bool named_ = false;       // a name or operator has been written
    bool paramsOpen_ = false;  // the "(" of the parameter list is written
    const char *pending_ = ""; // separator written before "N" and literals
    std::string &prefix_;      // qualifiers and type text for the next type
    std::string &suffix_;      // "* ", "& ", "[n]" for the next type
    std::string &name_;        // scratch: the qualified name being read
    std::string &component_;   // scratch: one component of it
    std::string &candidate_;   // scratch: a substitution being repeated
};

void Demangler::Write(const char *text, size_t n)
{
    if (failed_ || n > kMaxOutput - out_.size()) {
        failed_ = true;
        return;
    }
    out_.append(text, n);
}

void Demangler::AddCandidate(const char *text, size_t n)
{
    if (n > kMaxCandidateBytes - candidateBytes_) {
        failed_ = true;
        return;
    }
    candidateBytes_ += n;
    if (candidateCount_ < candidates_.size())
        candidates_[candidateCount_].assign(text, n);
    else
        candidates_.emplace_back(text, n);
    ++candidateCount_;
}

void Demangler::AddComponent(const std::string &text)
{
    AddCandidate(text);
    if (Innermost().kind != kFrameTemplate) {
        lastComponent_ = text;
        haveComponent_ = true;
    }
}

// The last candidate is often a whole qualified name ("ns::Foo" for
// "2ns3Foo"), which would make "ns::Foo::ns::Foo" of a constructor; the
// last single component is the class's own name.
void Demangler::WriteClassName()
{
    if (haveComponent_)
        Write(lastComponent_);
    else if (candidateCount_ > 0)
        Write(candidates_[candidateCount_ - 1]);
}

bool Demangler::OpenFrame(FrameKind kind)
{
    if (frames_.size() > kMaxFrames) {
        failed_ = true;
        return false;
    }
    frames_.push_back({kind, ""});
    return true;
}

size_t Demangler::ReadNumber()
{
    size_t value = 0;
    while (IsDigit(Peek(0))) {
        if (value <= length_)
            value = value * 10 + static_cast<size_t>(Peek(0) - '0');
        ++cursor_;
    }
    return value;
}

// Reads "St", a substitution reference, then length-prefixed components
// joined by "::", each added alone as a candidate: "3foo3bar" is
// "foo::bar" with the candidates "foo" and "bar".
void Demangler::DemangleQualifiedName(std::string &name)
{
    if (Peek(0) == 'S') {
        char next = Peek(1);
        if (next == 't') {
            name += "std::";
            cursor_ += 2;
        } else if (next == '_') {
            name += "_";
            cursor_ += 2;
        } else if (next != '\0') {
            cursor_ += 2;
            size_t index = ReadNumber();
            if (index < candidateCount_) {
                // A copy: adding the candidate may move the list.
                candidate_ = candidates_[index];
                name += candidate_;
                AddCandidate(candidate_);
            }
            if (Peek(0) == '_')
                ++cursor_;
        }
    }
    bool first = true;
    while (!failed_ && IsDigit(Peek(0))) {
        size_t n = ReadNumber();
        if (!first)
            name += "::";
        first = false;
        size_t take = n < length_ - cursor_ ? n : length_ - cursor_;
        component_.assign(text_ + cursor_, take);
        cursor_ += take;
        name += component_;
        AddComponent(component_);
    }
}

// Reads one qualifier, builtin type code or standard abbreviation at the
// cursor into the prefix or suffix; false for anything else.
bool Demangler::DemangleType()
{
    char c = Peek(0);
    switch (c) {
    case 'K':
        prefix_ += "const ";
        ++cursor_;
        return true;
    case 'P':
        suffix_ += "* ";
        ++cursor_;
        return true;
    case 'R':
        suffix_ += "& ";
        ++cursor_;
        return true;
    case 'A':
        ++cursor_;
        suffix_ += "[";
        while (IsDigit(Peek(0)))
            suffix_ += text_[cursor_++];
        suffix_ += "]";
        if (Peek(0) == '_')
            ++cursor_;
        return true;
    case 'Y':
        prefix_ += kExternC;
        ++cursor_;
        return true;
    case 'S': {
        char next = Peek(1);
        for (const AbbreviationRow &row : kAbbreviations) {
            if (row.letter == next) {
                prefix_ += row.text;
                cursor_ += 2;
                return true;
            }
        }
        if (next == 't') {
            prefix_ += "std::";
            cursor_ += 2;
            if (IsDigit(Peek(0))) {
                size_t n = ReadNumber();
                size_t take = n < length_ - cursor_ ? n : length_ - cursor_;
                component_.assign(text_ + cursor_, take);
                cursor_ += take;
                prefix_ += component_;
                if (Innermost().kind != kFrameTemplate)
                    AddComponent(component_);
            }
            return true;
        }
        if (next == '_') {
            cursor_ += 2;
            return true;
        }
        if (IsDigit(next)) {
            ++cursor_;
            while (IsDigit(Peek(0)))
                prefix_ += text_[cursor_++];
            if (Peek(0) == '_')
                ++cursor_;
            return true;
        }
        return false;
    }
    default:
        if (c >= 'a' && c <= 'z' && kLowerTypeCodes[c - 'a']) {
            prefix_ += kLowerTypeCodes[c - 'a'];
            ++cursor_;
            return true;
        }
        return false;
    }
}

// An operator code at the cursor becomes the prefix.
bool Demangler::DemangleOperator()
{
    char first = Peek(0), second = Peek(1);
    for (const OperatorRow &row : kOperators) {
        if (row.code[0] == first && row.code[1] == second) {
            prefix_ = row.text;
            cursor_ += 2;
            return true;
        }
    }
    return false;
}

bool Demangler::Run()
{
    cursor_ = 2;
    for (const OperatorRow &row : kLeadingOperators) {
        if (Peek(0) == row.code[0] && Peek(1) == row.code[1]) {
            Write(row.text);
            cursor_ += 2;
            named_ = true;
            break;
        }
    }
    while (!failed_) {
        if (cursor_ >= length_) {
            if (OnlyBottom()) {
                if (paramsOpen_)
                    Write(")");
            } else {
                Write("?...?"); // a nested name or template list was not closed
            }
            break;
        }
        char c = text_[cursor_];
        if (IsDigit(c)) {
            // A source name; the first one after a complete name opens the
            // parameter list.
            if (named_ && !paramsOpen_ && OnlyBottom()) {
                Write("(");
                frames_[0].separator = "";
                paramsOpen_ = true;
            }
            name_ = Innermost().separator;
            DemangleQualifiedName(name_);
            Write(name_);
            if (Innermost().kind != kFrameTemplate)
                AddCandidate(name_);
            named_ = true;
            pending_ = ", ";
            Innermost().separator = SeparatorOf(Innermost().kind);
            continue;
        }
        switch (c) {
        case 'A':
        case 'K':
        case 'P':
        case 'R':
            DemangleType();
            break;
        case 'C': {
            // Constructor: the last candidate again.
            char which = Peek(1);
            if (which != '1' && which != '2' && which != '3')
                return false;
            Write("::");
            WriteClassName();
            cursor_ += 2;
            break;
        }
        case 'D':
            Write("::~");
            WriteClassName();
            ++cursor_;
            while (IsDigit(Peek(0)))
                ++cursor_;
            break;
        case 'E':
            ++cursor_;
            if (!OnlyBottom()) {
                Frame closed = frames_.back();
                frames_.pop_back();
                pending_ = closed.separator;
                if (closed.kind == kFrameTemplate)
                    Write(">");
                Innermost().separator = SeparatorOf(Innermost().kind);
                named_ = true;
            }
            break;
        case 'I':
            ++cursor_;
            Write("<");
            if (!OpenFrame(kFrameTemplate))
                return false;
            pending_ = "";
            break;
        case 'N':
            ++cursor_;
            if (named_ && !paramsOpen_ && OnlyBottom()) {
                paramsOpen_ = true;
                pending_ = "(";
            }
            Write(pending_);
            if (!OpenFrame(kFrameNested))
                return false;
            pending_ = "";
            break;
        default:
            if (IsTypeLetter(c)) {
                bool read;
                if (named_ && !paramsOpen_ && OnlyBottom()) {
                    Write("(");
                    frames_[0].separator = "";
                    paramsOpen_ = true;
                    read = DemangleType();
                } else if (paramsOpen_) {
                    read = DemangleType();
                } else if (DemangleOperator()) {
                    named_ = true;
                    read = true;
                } else {
                    read = DemangleType();
                }
                if (!read)
                    return false;
                Write(Innermost().separator);
                Write(prefix_);
                Write(suffix_);
                prefix_.clear();
                suffix_.clear();
                Innermost().separator = SeparatorOf(Innermost().kind);
            } else {
                ++cursor_;
                Write(pending_);
                Write(&c, 1);
                AddCandidate(&c, 1);
            }
            break;
        }
    }
    return !failed_;
}

} // namespace

void DemangleName(const char *input, std::string &output)
{
    if (!input)
        input = "";
    size_t length = std::strlen(input);
    if (length >= 2 && input[0] == '_' && input[1] == 'Z') {
        // One set of buffers for every call: loading a file demangles each
        // of its names in turn.
        thread_local DemangleBuffers buffers;
        Demangler demangler(input, length, buffers);
        if (demangler.Run()) {
            output.assign(demangler.Output());
            return;
        }
    }
    output.assign(input, length);
}

void DemangleName(const char *input, String &output)
{
    // `input` may be the output's own buffer: finish the text before
    // assigning it.
    std::string result;
    DemangleName(input, result);
    output.Assign(result.c_str());
}

void DemangleName(const String &input, String &output) { DemangleName(input.Text(), output); }
