// DeclParser: reads C declarations annotated with comments (addresses,
// block ranges, struct sizes and ids, member bit offsets, source lines) and
// enters the types, functions and variables they declare into the symbol
// table of a BinaryFile. Used by "def-func" and by the type-declaration-file
// reader (DeclFile.cpp). It never reports an error: what it cannot make
// sense of is skipped token by token.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class BinaryFile;
class CallingConvention;
class DeclObjectStore;
class Function;
class Module;
class Scope;
class SourceFile;
class SymbolTable;
class Type;

// Token kinds of the lexer.
enum DeclToken : uint32_t {
    kDeclNone = 0,         // nothing pushed back
    kDeclEnd = 1,          // end of the text
    kDeclNumber = 2,       // "0x" hex digits or decimal digits
    kDeclIdent = 3,        // letter, "_" or "%", then letters, digits, "_", "%"
    kDeclChar = 4,         // any other single character
    kDeclCommentOpen = 5,  // "/*"
    kDeclCommentClose = 6, // "*/"
};

// A parse over one text (a "def-func" argument or a whole declaration
// file). Made on the stack for one parse; everything it makes belongs to
// the target file's symbol table.
class DeclParser {
public:
    // Longest token or name kept (longer ones are cut; the rest is read).
    static constexpr int kTextSize = 512;
    // Deepest nesting of type specifiers (structs in structs, typedefs of
    // typedefs); deeper text is not read as a type.
    static constexpr int kMaxTypeDepth = 64;
    // Deepest nesting of block scopes; deeper braces are matched but open
    // no scope.
    static constexpr int kMaxScopeDepth = 256;
    // Largest declaration file read.
    static constexpr long kMaxFileSize = 64L * 1024 * 1024;

    DeclParser(FILE *source, BinaryFile &target);
    DeclParser(const DeclParser &) = delete;
    DeclParser &operator=(const DeclParser &) = delete;
    ~DeclParser();

    // Parse from a copy of the text: cursor at its start, push-backs, the
    // line source file and the annotation flag cleared.
    void SetText(const char *text);
    // Parses declarations from the cursor to the end of the text.
    void ParseDeclarations();
    // The builtin types of the target table ("float" and "double" too).
    void InitBuiltinTypes();

    // --- Type declaration files (DeclFile.cpp) ---
    // Reads the whole source file, divides it into sections and parses them.
    void ParseTypeFile();
    // Reads symbol-dump lines from `start` up to an empty line; the index
    // where scanning resumes.
    size_t ParseSymbolLine(size_t start);
    // A line annotation, after its "/*".
    void ParseLineComment();
    // Reads a file name (up to a blank) into the token text.
    void ReadFileName();

    // --- Lexer ---
    uint32_t NextToken();
    uint32_t PeekToken();
    void UngetToken(uint32_t kind) { pushedToken_ = kind; }
    uint32_t GetChar();
    uint32_t PeekChar();
    void UngetChar(uint32_t c) { pushedChar_ = c; }

    // The target processor's convention named by the token text.
    CallingConvention *FindCallingConvention();

    // --- Parse steps ---
    uint32_t ReadOffsetComment();
    bool ParseTypeSpecifier(uint32_t kind);
    Type *ParseStruct(bool isUnion);
    void ParseEnum();
    void ParseTypedef();
    void ParseMember(Type *aggregate);
    Type *ParseOptionalArray(Type *type);
    void ParseArraySuffix();
    void ParseVariable(Type *type);
    void ParseNamedVariable(Type *type);
    void ParseFunction(Type *returnType);

    const char *TokenText() const { return tokenText_; }
    uint64_t Number() const { return number_; }

    Module *currentModule = nullptr;          // set by the type-file reader
    SourceFile *currentSourceFile = nullptr;  // declared functions point to it
    SourceFile *lineSourceFile = nullptr;     // named by the last line annotation
    CallingConvention *defaultConvention = nullptr; // set by "#pragma cconv NAME"
    int32_t sectionIndex = 0;                 // type ids: index * 0x10000 + id

private:
    // One section of a declaration file: its module and text range.
    struct Section {
        Module *module;
        size_t begin;
        size_t end;
    };

    void SetRange(size_t begin, size_t end);
    bool TokenIs(uint32_t kind, const char *text) const;
    bool IsChar(uint32_t kind, char c) const { return kind == kDeclChar && tokenText_[0] == c; }
    // Reads tokens up to and including "*/" (or the end).
    void SkipComment();
    // Reads up to `count` tokens, stopping after a "*/"; true when the
    // count was read without meeting one.
    bool ReadTokensInComment(int count);
    void CloseScope();
    void OpenScope(bool atTopLevel);
    void HandleDirective();
    void ParseBodyStart();
    Type *NewType(uint32_t kind, const char *name, uint32_t size);
    Type *MakePointer(Type *to);
    uint32_t TypeId(uint64_t number) const;
    DeclObjectStore *Store();
    void SetDeclName(const char *text);

    FILE *source_ = nullptr;
    std::vector<char> text_;   // owned copy of the text, NUL-terminated
    size_t cursor_ = 0;        // next character to read
    size_t end_ = 0;           // end of the text being parsed
    BinaryFile &target_;
    SymbolTable &symbols_;
    DeclObjectStore *store_ = nullptr; // members made here (owned by the table)

    uint32_t pushedToken_ = kDeclNone;
    uint32_t pushedChar_ = 0;
    char tokenText_[kTextSize] = {};
    uint64_t number_ = 0;
    bool annotationFound_ = false;

    Function *currentFunction_ = nullptr;
    CallingConvention *nextConvention_ = nullptr;
    Scope *currentScope_ = nullptr;
    Scope *newScope_ = nullptr;
    Type *openStruct_ = nullptr;
    Type *currentType_ = nullptr;
    bool unsigned_ = false;
    bool signed_ = false;
    bool inParameters_ = false;
    char declName_[kTextSize] = {};

    int typeDepth_ = 0;      // nesting of ParseTypeSpecifier
    int scopeDepth_ = 0;     // open scopes of the current function
    int ignoredBraces_ = 0;  // "{" past kMaxScopeDepth not yet closed
    std::vector<Section> sections_; // newest first after ParseTypeFile's scan
};

// Reads a type declaration file into the target file (its symbol table).
void ParseDeclFile(FILE *file, BinaryFile &target);
