// DeclParser: the lexer and the declaration parse steps (types, structs,
// unions, enums, typedefs, arrays, variables, functions and their blocks).
#include "binfile/DeclParser.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "binfile/BinaryFile.h"
#include "binfile/BuiltinTypes.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "processors/Processor.h"

// Keeps the members the parser makes (a Type does not own its members).
// Adopted by the target table as an unnamed symbol, so it lives and dies
// with the table.
class DeclObjectStore : public Symbol {
public:
    // Each Member made by ParseMember or ParseEnum is appended here before it is added to its
    // type.
    std::vector<std::unique_ptr<Member>> members;
};

namespace {

// Answer of ReadOffsetComment when there is no annotation.
constexpr uint32_t kNoAnnotation = 0xFEEDFEED;

void CopyText(char *to, const char *from)
{
    // At most kTextSize - 1 characters are copied, and the terminator is written explicitly, so
    // longer text is cut short and `to` must hold kTextSize bytes. A null source copies as empty
    // text.
    std::strncpy(to, from ? from : "", DeclParser::kTextSize - 1);
    to[DeclParser::kTextSize - 1] = '\0';
}

// '%' counts as an identifier character, so a name that begins with or contains '%' lexes as one
// identifier token.
bool IsIdentStart(uint32_t c) { return std::isalpha(static_cast<int>(c)) || c == '_' || c == '%'; }
bool IsIdentChar(uint32_t c) { return std::isalnum(static_cast<int>(c)) || c == '_' || c == '%'; }

} // namespace

DeclParser::DeclParser(FILE *source, BinaryFile &target)
    : source_(source), target_(target), symbols_(target.symbols)
{
    // The text always ends in a NUL, so GetChar and the clamp in SetRange have a terminator to
    // stop at even before any text is set.
    text_.push_back('\0');
}

DeclParser::~DeclParser() = default;

void DeclParser::SetText(const char *text)
{
    const char *t = text ? text : "";
    text_.assign(t, t + std::strlen(t));
    text_.push_back('\0');
    // The range ends at the index of the final NUL, so the whole text is read.
    SetRange(0, text_.size() - 1);
}

void DeclParser::SetRange(size_t begin, size_t end)
{
    cursor_ = begin;
    // An end past the text is clamped to the final NUL. Clearing the pushed token and character
    // drops any lookahead left from the previous range, and the line file and annotation flag
    // start clear.
    end_ = end < text_.size() ? end : text_.size() - 1;
    pushedToken_ = kDeclNone;
    pushedChar_ = 0;
    lineSourceFile = nullptr;
    annotationFound_ = false;
}

void DeclParser::InitBuiltinTypes()
{
    symbols_.AddBuiltinTypes();
    symbols_.FindType("float");
    symbols_.FindType("double");
}

DeclObjectStore *DeclParser::Store()
{
    // The store is made on the first member and adopted once, so the members of every section
    // share it.
    if (!store_) {
        store_ = new DeclObjectStore;
        symbols_.Adopt(store_);
    }
    return store_;
}

// --- Lexer ---

uint32_t DeclParser::GetChar()
{
    // A pushed-back character of 0 counts as none, since 0 is also the end-of-text answer.
    if (pushedChar_) {
        uint32_t c = pushedChar_;
        pushedChar_ = 0;
        return c;
    }
    // Past the range end, or at a NUL, the answer is 0 and the cursor does not move, so repeated
    // calls keep answering 0.
    if (cursor_ >= end_)
        return 0;
    uint32_t c = static_cast<unsigned char>(text_[cursor_]);
    if (c == 0)
        return 0; // a NUL ends the text
    ++cursor_;
    return c;
}

uint32_t DeclParser::PeekChar()
{
    uint32_t c = GetChar();
    UngetChar(c);
    return c;
}

uint32_t DeclParser::NextToken()
{
    // A pushed token is kept by kind only, while tokenText_ and number_ still hold the last token
    // lexed. A kind given back must therefore match the current text, which is why the
    // function-pointer path below copies the name back first.
    if (pushedToken_) {
        uint32_t kind = pushedToken_;
        pushedToken_ = kDeclNone;
        return kind;
    }
    uint32_t c = GetChar();
    while (c && std::isspace(static_cast<int>(c)))
        c = GetChar();
    // Clearing the text gives kDeclEnd empty text, so a keyword test against it never matches.
    tokenText_[0] = '\0';
    if (!c)
        return kDeclEnd;

    int length = 0;
    // keep cuts the token's text to kTextSize - 1 characters, but the lexer still consumes the
    // whole token.
    auto keep = [&](uint32_t ch) {
        if (length < kTextSize - 1)
            tokenText_[length++] = static_cast<char>(ch);
        tokenText_[length] = '\0';
    };

    if (std::isdigit(static_cast<int>(c))) {
        keep(c);
        uint32_t next = GetChar();
        // Hex keeps up to 64 bits unsigned. Example: "0x1F" gives number_ 31.
        if (c == '0' && (next == 'x' || next == 'X')) {
            keep(next);
            uint64_t value = 0;
            next = GetChar();
            while (next && std::isxdigit(static_cast<int>(next))) {
                keep(next);
                uint32_t digit = std::isdigit(static_cast<int>(next))
                                     ? next - '0'
                                     : static_cast<uint32_t>(std::tolower(static_cast<int>(next)) - 'a' + 10);
                value = (value << 4) | digit; // more than 16 digits keep the low ones
                next = GetChar();
            }
            number_ = value;
        } else {
            // Decimal: the low 32 bits of the value, as a signed number.
            uint32_t value = c - '0';
            while (next && std::isdigit(static_cast<int>(next))) {
                keep(next);
                value = value * 10u + (next - '0');
                next = GetChar();
            }
            // Decimal digits wrap modulo 2^32 before sign extension. Example: "4294967295" gives
            // all ones (-1), and "2147483648" gives 0xFFFFFFFF80000000.
            number_ = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
        }
        // The character that ended the number is given back so the next token starts with it.
        UngetChar(next);
        return kDeclNumber;
    }
    if (IsIdentStart(c)) {
        keep(c);
        uint32_t next = GetChar();
        while (next && IsIdentChar(next)) {
            keep(next);
            next = GetChar();
        }
        UngetChar(next);
        return kDeclIdent;
    }
    keep(c);
    if (c == '/' || c == '*') {
        uint32_t next = GetChar();
        if (c == '/' && next == '*') {
            keep(next);
            return kDeclCommentOpen;
        }
        if (c == '*' && next == '/') {
            keep(next);
            return kDeclCommentClose;
        }
        UngetChar(next);
    }
    return kDeclChar;
}

uint32_t DeclParser::PeekToken()
{
    uint32_t kind = NextToken();
    UngetToken(kind);
    return kind;
}

bool DeclParser::TokenIs(uint32_t kind, const char *text) const
{
    // Only identifiers can match, so a keyword test never matches a number or punctuation.
    return kind == kDeclIdent && std::strcmp(tokenText_, text) == 0;
}

void DeclParser::SkipComment()
{
    for (;;) {
        uint32_t kind = NextToken();
        if (kind == kDeclEnd || kind == kDeclCommentClose)
            return;
    }
}

bool DeclParser::ReadTokensInComment(int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t kind = NextToken();
        if (kind == kDeclCommentClose)
            return false;
        if (kind == kDeclEnd) {
            UngetToken(kind);
            return false;
        }
    }
    return true;
}

void DeclParser::SetDeclName(const char *text) { CopyText(declName_, text); }

CallingConvention *DeclParser::FindCallingConvention()
{
    if (!target_.processor)
        return nullptr;
    return target_.processor->FindCallingConvention(tokenText_);
}

// --- Types ---

Type *DeclParser::NewType(uint32_t kind, const char *name, uint32_t size)
{
    Type *t = new Type;
    t->kind = kind;
    t->name = name ? name : "";
    // The size is kept in 16 bits, so a larger size is cut to its low 16 bits.
    t->size = static_cast<uint16_t>(size);
    t->analysisClass = kTypeClassDeclared;
    symbols_.AddType(t);
    return t;
}

Type *DeclParser::MakePointer(Type *to)
{
    // Pointers are 4 bytes here. Each '*' makes a new pointer type rather than reusing an earlier
    // one.
    Type *t = NewType(kTypePointer, "", 4);
    t->target = to;
    return t;
}

uint32_t DeclParser::TypeId(uint64_t number) const
{
    // Ids are scoped by section. Example: number 5 with sectionIndex 2 gives 0x20005, and the
    // sections stay apart while their numbers stay below 0x10000.
    return static_cast<uint32_t>(sectionIndex) * 0x10000u + static_cast<uint32_t>(number);
}

uint32_t DeclParser::ReadOffsetComment()
{
    // annotationFound_ tells callers whether the answer came from a comment, because any 32-bit
    // value could be a real annotation.
    annotationFound_ = false;
    uint32_t kind = NextToken();
    if (kind != kDeclCommentOpen) {
        UngetToken(kind);
        return kNoAnnotation;
    }
    kind = NextToken();
    if (kind != kDeclNumber) {
        UngetToken(kind);
        return kNoAnnotation;
    }
    annotationFound_ = true;
    SkipComment();
    return static_cast<uint32_t>(number_);
}

// Type specifier: ["("] ["register"] [const|volatile] base-type
// [const|volatile] { "*" | "&" | const | volatile | "(" "*" NAME ")" (...) }.
// On success the current type is set and the token after it is given back.
bool DeclParser::ParseTypeSpecifier(uint32_t kind)
{
    // Struct, enum and typedef parsing all call back into this function, so the depth counter
    // bounds that recursion.
    if (typeDepth_ >= kMaxTypeDepth)
        return false;
    // The guard decrements the depth on every return path, including the early ones below.
    struct DepthGuard {
        int &depth;
        explicit DepthGuard(int &d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(typeDepth_);

    bool skippedParen = false;
    if (IsChar(kind, '(')) {
        skippedParen = true;
        kind = NextToken();
    }
    if (TokenIs(kind, "register"))
        kind = NextToken();
    // Qualifiers before the base type ("const char *").
    while (TokenIs(kind, "const") || TokenIs(kind, "volatile"))
        kind = NextToken();

    if (TokenIs(kind, "typedef")) {
        ParseTypedef();
        return true;
    }
    if (TokenIs(kind, "struct") || TokenIs(kind, "union")) {
        // Both keywords matched above, so the first letter is enough to tell "union" from
        // "struct".
        currentType_ = ParseStruct(tokenText_[0] == 'u');
        // In "(struct T ...)", the ")" that the skipped "(" opened is consumed here; other base
        // types leave it in place.
        if (skippedParen)
            NextToken(); // the closing ")"
    } else if (TokenIs(kind, "enum")) {
        ParseEnum();
        if (!currentType_)
            return false; // an enum reference to an unknown id declares nothing
    } else {
        bool sawSign = false;
        while (TokenIs(kind, "unsigned") || TokenIs(kind, "signed")) {
            if (tokenText_[0] == 'u')
                unsigned_ = true;
            else
                signed_ = true;
            sawSign = true;
            kind = NextToken();
        }
        if (kind != kDeclIdent) {
            if (!sawSign)
                return false;
            // A lone "unsigned" or "signed" is an int.
            UngetToken(kind);
            currentType_ = symbols_.FindType("int");
            if (!currentType_)
                return false;
            // Clearing kind keeps both the builtin lookup and the named-type lookup below from
            // running.
            kind = kDeclNone;
        }
        const BuiltinTypeRow *row = nullptr;
        if (kind == kDeclIdent) {
            for (int i = 0; i < kBuiltinTypeCount; ++i)
                if (std::strcmp(kBuiltinTypes[i].name, tokenText_) == 0) {
                    row = &kBuiltinTypes[i];
                    break;
                }
        }
        if (row) {
            kind = NextToken();
            if (std::strcmp(row->name, "long") == 0 && TokenIs(kind, "long")) {
                // "long long" names the eight-byte builtin.
                for (int i = 0; i < kBuiltinTypeCount; ++i)
                    if (std::strcmp(kBuiltinTypes[i].name, "long long") == 0)
                        row = &kBuiltinTypes[i];
                kind = NextToken();
            }
            Type *found = symbols_.FindType(row->name);
            // A sign word after a builtin name, as in "char unsigned", is consumed and adds
            // nothing.
            if (TokenIs(kind, "unsigned") || TokenIs(kind, "signed"))
                kind = NextToken();
            // mayTakeInt lets "short int" and "long int" read as a single builtin.
            if (row->mayTakeInt && TokenIs(kind, "int"))
                kind = NextToken();
            // The token after the base type is given back for the qualifier and declarator loop
            // below.
            UngetToken(kind);
            if (!found)
                return false;
            currentType_ = found;
        } else if (kind == kDeclIdent) {
            Type *found = symbols_.FindType(tokenText_);
            // If the identifier after a sign word names no type, it is the declarator, so it is
            // given back and int is used.
            if (!found && sawSign) {
                // "unsigned NAME": an unsigned int declaring NAME.
                UngetToken(kind);
                found = symbols_.FindType("int");
                if (!found)
                    return false;
            } else if (!found) {
                return false;
            }
            currentType_ = found;
        }
    }

    // Qualifiers and declarator prefixes.
    for (;;) {
        kind = NextToken();
        // const, volatile and '&' are passed over; a reference changes no type.
        if (TokenIs(kind, "const") || TokenIs(kind, "volatile") || IsChar(kind, '&'))
            continue;
        if (IsChar(kind, '*')) {
            currentType_ = MakePointer(currentType_);
            continue;
        }
        if (IsChar(kind, '(')) {
            kind = NextToken();
            // A "(" not followed by "*" stays consumed, and the type ends at it.
            if (!IsChar(kind, '*')) {
                UngetToken(kind);
                return true;
            }
            kind = NextToken();
            if (kind != kDeclIdent) {
                UngetToken(kind);
                return true;
            }
            char name[kTextSize];
            CopyText(name, tokenText_);
            // Example: "int (*cb)(int)" gives a pointer to a kTypeFuncPtr whose target is int. The
            // parameter list is skipped and not recorded.
            Type *function = NewType(kTypeFuncPtr, "", 4);
            function->target = currentType_;
            currentType_ = MakePointer(function);
            // ")" after the name, then the parameter list up to its ")".
            kind = NextToken();
            if (IsChar(kind, ')'))
                kind = NextToken();
            if (IsChar(kind, '(')) {
                int depth = 1;
                while (depth > 0) {
                    kind = NextToken();
                    if (kind == kDeclEnd)
                        break;
                    if (IsChar(kind, '('))
                        ++depth;
                    else if (IsChar(kind, ')'))
                        --depth;
                }
            } else if (kind == kDeclEnd) {
                UngetToken(kind);
            }
            // The saved name becomes the current identifier again, so the caller reads it as the
            // declarator.
            CopyText(tokenText_, name);
            UngetToken(kDeclIdent);
            return true;
        }
        UngetToken(kind);
        return true;
    }
}

// struct TAG /* id N */                      reference
// struct TAG { /* size S id N */ members }   definition
// struct TAG                                 reference by name
Type *DeclParser::ParseStruct(bool isUnion)
{
    const uint32_t kind = isUnion ? kTypeUnion : kTypeStruct;
    char tag[kTextSize] = "";
    uint32_t token = NextToken();
    if (token == kDeclIdent)
        CopyText(tag, tokenText_);
    else
        UngetToken(token);

    token = NextToken();
    if (token == kDeclCommentOpen) {
        // Reference by id.
        if (ReadTokensInComment(2))
            SkipComment();
        const uint32_t id = TypeId(number_);
        Type *found = symbols_.FindTypeById(id);
        // A reference by id accepts either aggregate kind. An unknown id makes an empty type that
        // keeps the id, so a later definition with that id fills it in.
        if (found && (found->kind == kTypeStruct || found->kind == kTypeUnion))
            return found;
        Type *t = NewType(kind, tag, 0);
        t->id = id;
        return t;
    }
    if (!IsChar(token, '{')) {
        // Reference by tag: the newest aggregate of that name, else a new
        // empty one.
        UngetToken(token);
        Type *found = tag[0] ? symbols_.FindType(tag) : nullptr;
        if (found && found->kind == kind)
            return found;
        return NewType(kind, tag, 0);
    }

    // Definition: the header comment gives the size and the id.
    uint32_t size = 0;
    uint32_t id = 0;
    bool hasId = false;
    token = NextToken();
    if (token == kDeclCommentOpen) {
        // Zeroing first gives size 0 when the header comment closes before its size.
        number_ = 0;
        const bool open = ReadTokensInComment(2);
        size = static_cast<uint32_t>(number_);
        if (open) {
            token = NextToken();
            if (TokenIs(token, "id")) {
                token = NextToken();
                if (token == kDeclNumber) {
                    id = TypeId(number_);
                    hasId = true;
                }
                if (token != kDeclCommentClose)
                    SkipComment();
            } else if (token != kDeclCommentClose) {
                SkipComment();
            }
        }
    } else {
        UngetToken(token);
    }
    Type *aggregate = nullptr;
    if (hasId && id != 0) {
        Type *found = symbols_.FindTypeById(id);
        // A type made earlier by a reference to this id is filled in place, so pointers already
        // made to it see its size and members.
        if (found && found->kind == kind) {
            aggregate = found;
            aggregate->size = static_cast<uint16_t>(size);
        }
    }
    if (!aggregate) {
        aggregate = NewType(kind, tag, size);
        aggregate->id = id;
    }
    // openStruct_ is saved so that a nested definition restores the outer aggregate.
    Type *outer = openStruct_;
    openStruct_ = aggregate;

    for (;;) {
        token = NextToken();
        if (IsChar(token, '}')) {
            // Only a closing brace restores openStruct_. A loop that stops early leaves this
            // aggregate open, and the '}' that ParseDeclarations meets later clears it.
            openStruct_ = outer; // fully read: nothing stays open
            break;
        }
        if (token == kDeclEnd) {
            UngetToken(token);
            break;
        }
        if (!ParseTypeSpecifier(token))
            break;
        token = NextToken();
        if (token != kDeclIdent) {
            UngetToken(token);
            break;
        }
        SetDeclName(tokenText_);
        ParseOptionalArray(currentType_);
        token = NextToken();
        if (!IsChar(token, ';')) {
            UngetToken(token);
            break;
        }
        // A member declaration without its annotation comment is not added and ends the member
        // loop.
        if (PeekToken() != kDeclCommentOpen)
            break;
        ParseMember(aggregate);
    }
    return aggregate;
}

// Member annotation: "/*" and five tokens (e.g. "size 32 , offset 64"), the
// last number being the bit offset, then up to "*/".
void DeclParser::ParseMember(Type *aggregate)
{
    uint32_t token = NextToken(); // "/*"
    if (token != kDeclCommentOpen) {
        UngetToken(token);
        return;
    }
    number_ = 0;
    // number_ keeps the last of the five tokens, the bit offset; a comment that closes early
    // leaves it at 0.
    if (ReadTokensInComment(5))
        SkipComment();
    const uint64_t bits = number_;
    if (!currentType_ || !aggregate)
        return; // a member needs a type
    Member *member = new Member;
    Store()->members.emplace_back(member);
    member->name = declName_;
    // Example: bit offset 68 gives byte offset 8; a bit-field that starts inside a byte rounds
    // down.
    member->offset = static_cast<uint32_t>(static_cast<int64_t>(bits) / 8);
    member->type = currentType_;
    aggregate->AddMember(member);
}

Type *DeclParser::ParseOptionalArray(Type *type)
{
    uint32_t token = NextToken();
    // This only peeks, so the "[" stays for ParseArraySuffix.
    UngetToken(token);
    if (!IsChar(token, '['))
        return type;
    ParseArraySuffix();
    return currentType_;
}

// "[" N "]" { "[" N "]" } [":" two tokens ... "*/"]: one array type with a
// dimension per suffix, outermost first.
void DeclParser::ParseArraySuffix()
{
    Type *element = currentType_;
    int32_t dims[Type::kMaxDimensions] = {};
    int count = 0;
    uint64_t elements = 1;
    uint32_t token = NextToken();
    while (IsChar(token, '[')) {
        int32_t n = 0;
        token = NextToken();
        if (token == kDeclNumber) {
            n = static_cast<int32_t>(number_);
            token = NextToken();
        }
        if (!IsChar(token, ']'))
            UngetToken(token);
        if (count < Type::kMaxDimensions) {
            dims[count++] = n;
            // A negative dimension counts as 0 elements. Once the product passes 32 bits, it stops
            // growing.
            const uint64_t factor = n < 0 ? 0 : static_cast<uint64_t>(n);
            // Example: "[3][4]" gives dims {3, 4} and 12 elements. Suffixes past kMaxDimensions
            // are read but dropped.
            elements = elements > 0xFFFFFFFFull ? elements : elements * factor;
        }
        token = NextToken();
    }
    if (IsChar(token, ':')) {
        if (ReadTokensInComment(2))
            SkipComment();
    } else {
        UngetToken(token);
    }
    if (!element || count == 0)
        return;
    // Example: int[3][4] with a 4-byte int gives size 48. The size is then cut to 16 bits by
    // NewType.
    Type *array = NewType(kTypeArray, "", static_cast<uint32_t>(elements * element->size));
    array->target = element;
    array->dimCount = static_cast<uint16_t>(count);
    for (int i = 0; i < count; ++i)
        array->dims[i] = dims[i];
    currentType_ = array;
}

// enum TAG /* id N */ | enum TAG { A [= V], ... } | enum TAG
void DeclParser::ParseEnum()
{
    char tag[kTextSize] = "";
    uint32_t token = NextToken();
    if (token == kDeclIdent)
        CopyText(tag, tokenText_);
    else
        UngetToken(token);

    token = NextToken();
    if (token == kDeclCommentOpen) {
        if (ReadTokensInComment(2))
            SkipComment();
        // For an unknown id, currentType_ is null, and ParseTypeSpecifier reports failure.
        currentType_ = symbols_.FindTypeById(TypeId(number_));
        return;
    }
    if (!IsChar(token, '{')) {
        UngetToken(token);
        Type *found = tag[0] ? symbols_.FindType(tag) : nullptr;
        // An enum referred to by tag reuses the newest enum of that name, or else makes an empty
        // 4-byte one.
        currentType_ = found && found->kind == kTypeEnum ? found : NewType(kTypeEnum, tag, 4);
        return;
    }
    Type *type = NewType(kTypeEnum, tag, 4);
    currentType_ = type;
    Type *outer = openStruct_;
    openStruct_ = type;
    // Example: "enum { A, B = 5, C }" gives 0, 5 and 6.
    int64_t next = 0; // value of a constant without "="
    for (;;) {
        token = NextToken();
        if (IsChar(token, '}'))
            break;
        if (token == kDeclEnd) {
            UngetToken(token);
            return;
        }
        if (token != kDeclIdent)
            continue;
        Member *constant = new Member;
        Store()->members.emplace_back(constant);
        constant->name = tokenText_;
        int64_t value = next;
        token = NextToken();
        if (IsChar(token, '=')) {
            token = NextToken();
            bool negative = false;
            if (IsChar(token, '-')) {
                negative = true;
                token = NextToken();
            }
            if (token == kDeclNumber) {
                value = static_cast<int64_t>(number_);
                // Negation goes through uint64_t so that the most negative value wraps instead of
                // overflowing.
                if (negative)
                    value = static_cast<int64_t>(0 - static_cast<uint64_t>(value));
            } else if (token == kDeclIdent) {
                // "= OTHER": the value of an earlier constant.
                for (Member *m : type->members)
                    if (m && m->name == tokenText_)
                        value = static_cast<int32_t>(m->offset);
            }
            // The rest of the value expression is skipped.
            while (token != kDeclEnd && !IsChar(token, ',') && !IsChar(token, '}'))
                token = NextToken();
        }
        // The value is kept in the member's offset field, cut to 32 bits. A later "= OTHER" reads
        // it back sign-extended, and an unknown OTHER keeps the running value.
        constant->offset = static_cast<uint32_t>(value);
        type->AddMember(constant);
        next = static_cast<int64_t>(static_cast<uint64_t>(value) + 1);
        if (IsChar(token, '}'))
            break;
        if (token == kDeclEnd) {
            UngetToken(token);
            return;
        }
        if (!IsChar(token, ','))
            UngetToken(token);
    }
    // If the end of text comes first, the function returns early and leaves this enum in
    // openStruct_.
    openStruct_ = outer;
    // The ";" of "enum E { ... };" goes with it; a declarator stays.
    token = NextToken();
    if (!IsChar(token, ';'))
        UngetToken(token);
}

// typedef TYPE NAME [array] [")" ["(" ... ")"]] ";"
void DeclParser::ParseTypedef()
{
    uint32_t token = NextToken();
    if (!ParseTypeSpecifier(token))
        return;
    token = NextToken();
    if (token != kDeclIdent) {
        UngetToken(token);
        return;
    }
    char name[kTextSize];
    CopyText(name, tokenText_);
    Type *aliased = ParseOptionalArray(currentType_);
    if (!aliased)
        return; // never a typedef of a missing type
    // The alias takes the size of the type it names, arrays included.
    Type *alias = NewType(kTypeAlias, name, aliased->size);
    alias->target = aliased;
    currentType_ = alias;

    token = NextToken();
    // A ")" and a parenthesised list after the name, as in a function-pointer typedef, are
    // skipped.
    if (IsChar(token, ')')) {
        token = NextToken();
        if (IsChar(token, '(')) {
            int depth = 1;
            while (depth > 0) {
                token = NextToken();
                if (token == kDeclEnd)
                    break;
                if (IsChar(token, '('))
                    ++depth;
                else if (IsChar(token, ')'))
                    --depth;
            }
            token = NextToken();
        }
    }
    if (!IsChar(token, ';'))
        UngetToken(token);
}

// --- Variables and functions ---

void DeclParser::ParseVariable(Type *type)
{
    // The annotation is read first, so annotationFound_ decides below whether the variable gets a
    // location.
    const uint32_t address = ReadOffsetComment();
    if (!currentFunction_) {
        // A global needs its address; one of a known name is not made again.
        if (!annotationFound_ || symbols_.FindVariableByName(declName_))
            return;
    }
    Variable *variable = new Variable;
    // An unnamed variable gets no name entry, and its linkage name copies the empty name.
    if (declName_[0])
        variable->name = symbols_.AddName(declName_, variable);
    variable->linkageName = variable->name;
    variable->type = type;
    // A variable inside a function with no scope open is a parameter.
    const bool isParameter = currentFunction_ && !currentScope_;
    if (inParameters_ && currentFunction_) {
        // Parameters always get a storage entry, so the calling convention
        // places them; locals only when annotated.
        if (annotationFound_ || isParameter)
            variable->AddLocation(nullptr);
    } else if (annotationFound_) {
        // The variable keeps one absolute location in its own field and another added by pointer.
        // Inside a function, the one added by pointer is handed to the table with Adopt.
        Location *location = new Location(kLocAbsolute, Address(address));
        variable->location = Location(kLocAbsolute, Address(address));
        variable->AddLocation(location);
        if (currentFunction_)
            symbols_.Adopt(location);
    }
    if (currentFunction_) {
        symbols_.Adopt(variable);
        if (currentScope_) {
            currentScope_->AddItem(variable);
            variable->scope = currentScope_;
        } else {
            // With no scope open, the variable joins the function's parameter list.
            currentFunction_->AddParameter(variable);
        }
    } else {
        symbols_.AddVariable(variable);
    }
}

void DeclParser::ParseNamedVariable(Type *type)
{
    SetDeclName(tokenText_);
    ParseVariable(type);
}

void DeclParser::OpenScope(bool atTopLevel)
{
    // Beyond kMaxScopeDepth, a brace only raises ignoredBraces_, so its matching '}' is absorbed
    // by CloseScope without touching any scope. At top level, its annotation is consumed as well.
    if (scopeDepth_ >= kMaxScopeDepth) {
        ++ignoredBraces_;
        if (atTopLevel)
            ReadOffsetComment();
        return;
    }
    Scope *scope = new Scope;
    symbols_.Adopt(scope);
    // A function's first scope, or one opened while none is open, becomes a top-level scope of the
    // function; any other nests under the current scope.
    if (currentFunction_->ScopeCount() == 0 || !currentScope_)
        currentFunction_->AddScope(scope);
    else
        currentScope_->AddChild(scope);
    currentScope_ = scope;
    newScope_ = scope;
    ++scopeDepth_;
    const uint32_t begin = ReadOffsetComment();
    // The body's opening brace from ParseFunction has no atTopLevel, so without an annotation its
    // start is 0.
    scope->start = Address(annotationFound_ || atTopLevel ? begin : 0);
    NoteSymbolChange(); // the start was set after the scope was added
}

void DeclParser::CloseScope()
{
    if (ignoredBraces_ > 0) {
        --ignoredBraces_;
        ReadOffsetComment();
        return;
    }
    Scope *scope = currentScope_;
    const uint32_t end = ReadOffsetComment();
    // The length is end minus start in 32 bits. Example: start 0x1000 and end 0x1040 give 0x40.
    scope->length = static_cast<int32_t>(end - static_cast<uint32_t>(scope->start.Value()));
    NoteSymbolChange();
    // Closing an outermost scope ends the function. Its parameters, up to the first null, join
    // that scope, and the parser state returns to top level.
    if (!scope->parent) {
        if (currentFunction_) {
            for (Variable *parameter : currentFunction_->parameters) {
                if (!parameter)
                    break;
                scope->AddItem(parameter);
                parameter->scope = scope;
            }
        }
        currentFunction_ = nullptr;
        inParameters_ = false;
        nextConvention_ = defaultConvention;
        scopeDepth_ = 0;
    } else if (scopeDepth_ > 0) {
        --scopeDepth_;
    }
    currentScope_ = scope->parent;
}

void DeclParser::ParseFunction(Type *returnType)
{
    Function *function = nullptr;
    GrowableArray<Symbol *> found;
    // The first function found under the name is reused, whatever else shares the name.
    if (symbols_.LookupName(declName_, found))
        for (Symbol *symbol : found)
            if (symbol && symbol->kind == kSymFunction) {
                function = static_cast<Function *>(symbol);
                break;
            }
    // A redeclared function keeps its name and convention.
    if (function) {
        // Declared again: the new parameter list replaces the old one.
        function->parameters.RemoveAll();
        function->variadic = false;
    } else {
        function = new Function;
        function->name = symbols_.AddName(declName_, function);
        function->linkageName = function->name;
        function->convention = nextConvention_;
        if (!symbols_.functions.Append(function)) {
            delete function;
            return;
        }
    }
    currentFunction_ = function;
    currentScope_ = nullptr;
    // The scope counters belong to one function, so they restart with each function.
    scopeDepth_ = 0;
    ignoredBraces_ = 0;
    function->sourceFile = currentSourceFile;
    function->returnType = returnType;
    inParameters_ = true;

    uint32_t token;
    bool first = true;
    for (;;) {
        token = NextToken();
        if (token == kDeclEnd) {
            UngetToken(token);
            return;
        }
        if (IsChar(token, ')'))
            break;
        // Each '.' of "..." is its own token, so each one sets variadic again.
        if (IsChar(token, '.')) {
            // "...": further arguments of any type follow the named ones.
            function->variadic = true;
            continue;
        }
        if (!ParseTypeSpecifier(token))
            continue; // stray tokens
        Type *type = currentType_;
        token = NextToken();
        if (token == kDeclIdent) {
            SetDeclName(tokenText_);
            ParseVariable(ParseOptionalArray(type));
            token = NextToken();
        } else if (IsChar(token, ',') || IsChar(token, ')')) {
            // An unnamed parameter; "(void)" declares none.
            const bool onlyVoid = first && IsChar(token, ')') && type && type->kind == kTypeVoid;
            if (!onlyVoid && type) {
                SetDeclName("");
                // Giving back the ',' or ')' lets ParseVariable's annotation read find none; the
                // token is then read again.
                UngetToken(token);
                ParseVariable(type);
                token = NextToken();
            }
        }
        first = false;
        if (IsChar(token, ','))
            continue;
        if (IsChar(token, ')'))
            break;
        // Any other token ends the parameter list with inParameters_ still set; a later ')' at top
        // level clears it.
        UngetToken(token);
        return; // the declaration ends here
    }

    token = NextToken();
    // A body's "{" opens the function's first scope. A prototype's ";" closes the function, and
    // anything else is given back.
    if (IsChar(token, '{')) {
        OpenScope(false);
        ParseBodyStart();
        return;
    }
    if (IsChar(token, ';')) {
        // A prototype ends the function.
        currentFunction_ = nullptr;
        inParameters_ = false;
        return;
    }
    UngetToken(token);
}

// The start of a body: line annotations, then one declaration statement;
// the rest of the body is read by the top level.
void DeclParser::ParseBodyStart()
{
    for (;;) {
        uint32_t token = NextToken();
        if (token == kDeclEnd) {
            UngetToken(token);
            return;
        }
        if (token == kDeclCommentOpen) {
            ParseLineComment();
            continue;
        }
        if (IsChar(token, '}')) {
            if (currentScope_ || ignoredBraces_ > 0)
                CloseScope();
            return;
        }
        if (!ParseTypeSpecifier(token)) {
            // An identifier that names no type is dropped, since kDeclNone gives nothing back; any
            // other token goes back to the top level.
            UngetToken(token == kDeclIdent ? kDeclNone : token);
            return;
        }
        for (;;) {
            token = NextToken();
            if (token != kDeclIdent) {
                UngetToken(token);
                return;
            }
            SetDeclName(tokenText_);
            ParseVariable(ParseOptionalArray(currentType_));
            token = NextToken();
            if (IsChar(token, ','))
                continue;
            if (!IsChar(token, ';'))
                UngetToken(token);
            return;
        }
    }
}

// --- Top level ---

// "#" "pragma" "cconv" [NAME]
void DeclParser::HandleDirective()
{
    uint32_t token = NextToken();
    if (!TokenIs(token, "pragma")) {
        UngetToken(token);
        return;
    }
    token = NextToken();
    if (!TokenIs(token, "cconv"))
        return;
    defaultConvention = nullptr;
    nextConvention_ = nullptr;
    token = NextToken();
    if (token != kDeclIdent)
        return;
    defaultConvention = FindCallingConvention();
    nextConvention_ = defaultConvention;
}

void DeclParser::ParseDeclarations()
{
    currentType_ = nullptr;
    openStruct_ = nullptr;
    currentFunction_ = nullptr;
    currentScope_ = nullptr;
    scopeDepth_ = 0;
    ignoredBraces_ = 0;
    nextConvention_ = defaultConvention;

    for (;;) {
        uint32_t token = NextToken();
        if (token == kDeclEnd)
            return;
        if (token == kDeclCommentOpen) {
            ParseLineComment();
            continue;
        }
        if (token == kDeclIdent) {
            // A calling-convention name sets the convention for functions made afterwards, until
            // it is reset to the default.
            if (CallingConvention *cc = FindCallingConvention()) {
                nextConvention_ = cc;
                continue;
            }
            // A type specifier gives back the identifier after the type, so the next round reads
            // that identifier as the declarator.
            if (ParseTypeSpecifier(token))
                continue; // the declarator follows as a new identifier
            // An identifier that is not a type declares a name of the type read before it, still
            // held in currentType_.
            SetDeclName(tokenText_);
            token = NextToken();
            if (IsChar(token, '('))
                ParseFunction(currentType_);
            else if (token == kDeclCommentOpen) {
                UngetToken(token);
                ParseVariable(currentType_);
            } else if (token == kDeclEnd) {
                return;
            }
            continue;
        }
        if (token != kDeclChar)
            continue;
        switch (tokenText_[0]) {
        case '#':
            HandleDirective();
            break;
        case ';':
            // A ';' ends a declaration, so the sign flags start clear for the next one.
            unsigned_ = false;
            signed_ = false;
            break;
        case ')':
            if (currentFunction_ && inParameters_)
                inParameters_ = false;
            break;
        case '{':
            if (currentFunction_) {
                OpenScope(true);
            } else if (openStruct_ && openStruct_->kind == kTypeEnum) {
                openStruct_ = nullptr;
            }
            break;
        case '}':
            // A '}' while an aggregate is still open closes that aggregate rather than a scope.
            if (openStruct_) {
                openStruct_ = nullptr;
            } else if (currentScope_ || ignoredBraces_ > 0) {
                CloseScope();
            } else {
                ReadOffsetComment(); // a stray brace: its annotation goes with it
            }
            break;
        default:
            break;
        }
    }
}
