// Type declaration files: the division of a file into module sections and
// symbol-table dumps, the dump lines, line annotations, and ParseDeclFile.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "binfile/BinaryFile.h"
#include "binfile/DeclParser.h"
#include "binfile/Function.h"
#include "binfile/LineTable.h"
#include "binfile/Module.h"
#include "binfile/SymbolTable.h"
#include "processors/Processor.h"

namespace {

// Header of a symbol-table dump section.
const char kSymbolTableHeader[] = "SYMBOL TABLE";
// Marks a dump line that names a function.
const char kFunctionMarker[] = "(ty  20)";

} // namespace

void ParseDeclFile(FILE *file, BinaryFile &target)
{
    DeclParser parser(file, target);
    parser.ParseTypeFile();
}

void DeclParser::ParseTypeFile()
{
    // 1. The whole file, NUL-terminated; a NUL inside ends the text.
    text_.assign(1, '\0');
    if (source_ && std::fseek(source_, 0, SEEK_END) == 0) {
        const long size = std::ftell(source_);
        if (size > 0 && size <= kMaxFileSize && std::fseek(source_, 0, SEEK_SET) == 0) {
            text_.assign(static_cast<size_t>(size) + 1, '\0');
            const size_t got = std::fread(text_.data(), 1, static_cast<size_t>(size), source_);
            text_.resize(got + 1);
            text_[got] = '\0';
        }
    }
    const size_t nul = std::strlen(text_.data());
    text_.resize(nul + 1);

    // 2. The builtin types.
    InitBuiltinTypes();

    // 3. TAB -> blank; CR LF and a lone CR -> LF.
    size_t out = 0;
    for (size_t in = 0; in < nul; ++in) {
        char c = text_[in];
        if (c == '\t')
            c = ' ';
        else if (c == '\r') {
            if (in + 1 < nul && text_[in + 1] == '\n')
                continue;
            c = '\n';
        }
        text_[out++] = c;
    }
    text_[out] = '\0';
    text_.resize(out + 1);
    const size_t length = out;

    // 4. Nothing open.
    currentFunction_ = nullptr;
    currentScope_ = nullptr;
    newScope_ = nullptr;
    openStruct_ = nullptr;
    inParameters_ = false;
    sections_.clear();

    // 5. Scan line by line for headers: a line ending in ":".
    size_t lineStart = 0;
    size_t i = 0;
    while (i < length) {
        const char c = text_[i];
        if (c == '\n') {
            lineStart = ++i;
            continue;
        }
        if (c != ':' || (i + 1 < length && text_[i + 1] != '\n')) {
            ++i;
            continue;
        }
        if (text_[lineStart] == ' ') {
            // An indented header is blanked out and opens nothing.
            for (size_t k = lineStart; k <= i; ++k)
                text_[k] = ' ';
            ++i;
            continue;
        }
        text_[i] = '\0';
        const char *name = text_.data() + lineStart;
        // The open module section ends where this header line starts.
        if (!sections_.empty() && sections_.back().end > lineStart)
            sections_.back().end = lineStart;
        if (std::strncmp(name, kSymbolTableHeader, sizeof(kSymbolTableHeader) - 1) == 0) {
            // 13 characters on (never past the end), then to the line end:
            // the dump's first line is skipped.
            size_t p = length - i > 13 ? i + 13 : length;
            while (p < length && text_[p] != '\n')
                ++p;
            if (p < length)
                ++p;
            i = ParseSymbolLine(p);
            lineStart = i;
            continue;
        }
        Module *module = new Module(&target_, name);
        module->AddSourceFile(name);
        symbols_.AddModule(module);
        const size_t begin = i + 1 < length ? i + 2 : length;
        sections_.push_back(Section{module, begin, length});
        i = begin;
        lineStart = begin;
    }

    // 6. Without module sections the whole text is one, named by the path.
    sectionIndex = 0;
    if (sections_.empty()) {
        Module *module = new Module(&target_, target_.path.Text());
        module->AddSourceFile(target_.path.Text());
        symbols_.AddModule(module);
        sections_.push_back(Section{module, 0, length});
    }

    // 7. Sections newest first; each from its first "typedef" on.
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        currentModule = it->module;
        currentSourceFile = currentModule && currentModule->files.Count() > 0 ? currentModule->files.At(0) : nullptr;
        unsigned_ = false;
        signed_ = false;
        SetRange(it->begin, it->end);
        for (;;) {
            uint32_t token = NextToken();
            if (token == kDeclEnd || TokenIs(token, "typedef")) {
                UngetToken(token);
                break;
            }
        }
        ++sectionIndex;
        ParseDeclarations();
    }

    // 8. Line tables in address and line order.
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
        if (it->module && it->module->files.Count() > 0 && it->module->files.At(0))
            it->module->files.At(0)->lines.Sort();
}

size_t DeclParser::ParseSymbolLine(size_t start)
{
    // Headers already ended by a NUL lie behind; the text runs to its end.
    const size_t length = text_.size() - 1;
    size_t p = start < length ? start : length;
    char line[kTextSize];
    while (p < length) {
        size_t lineEnd = p;
        while (lineEnd < length && text_[lineEnd] != '\n')
            ++lineEnd;
        const size_t next = lineEnd < length ? lineEnd + 1 : length;
        if (lineEnd == p)
            return next; // the empty line that ends the dump
        const size_t lineLength = lineEnd - p;
        if (lineLength >= sizeof(line)) {
            p = next; // too long for the line buffer: skipped
            continue;
        }
        std::memcpy(line, text_.data() + p, lineLength);
        line[lineLength] = '\0';
        p = next;
        if (!std::strstr(line, kFunctionMarker))
            continue;

        char *name = std::strrchr(line, ' ');
        name = name ? name + 1 : line;
        if (*name == '@' || *name == '_')
            ++name;
        int32_t count = -1;
        if (char *at = std::strchr(name, '@')) {
            *at = '\0';
            uint32_t value = 0;
            for (const char *d = at + 1; std::isdigit(static_cast<unsigned char>(*d)) && value < 100000000u; ++d)
                value = value * 10u + static_cast<uint32_t>(*d - '0');
            count = static_cast<int32_t>(value);
        }
        Function *function = new Function;
        function->name = symbols_.AddName(name, function);
        function->linkageName = function->name;
        function->sourceFile = currentSourceFile;
        function->calleePopBytes = static_cast<uint32_t>(count);
        if (count >= 0)
            function->convention = target_.processor ? target_.processor->FindCallingConvention("__stdcall") : nullptr;
        else
            function->convention = defaultConvention;
        currentFunction_ = function;
        symbols_.AddProc(function);
    }
    return length;
}

void DeclParser::ReadFileName()
{
    uint32_t c = GetChar();
    while (c == ' ' || c == '\t')
        c = GetChar();
    int n = 0;
    while (c && !std::isspace(static_cast<int>(c))) {
        if (n < kTextSize - 1)
            tokenText_[n++] = static_cast<char>(c);
        c = GetChar();
    }
    tokenText_[n] = '\0';
    while (c == ' ' || c == '\t')
        c = GetChar();
    UngetChar(c);
}

// "/*" WORD FILE-NAME x LINE x ADDRESS "*/": a line record of FILE-NAME in
// the current module. A comment that closes before its address is an
// ordinary comment and adds nothing.
void DeclParser::ParseLineComment()
{
    uint32_t token = NextToken();
    if (token == kDeclCommentClose)
        return;
    if (token == kDeclEnd) {
        UngetToken(token);
        return;
    }
    ReadFileName();
    char fileName[kTextSize];
    std::memcpy(fileName, tokenText_, sizeof(fileName));
    if (std::strstr(fileName, "*/"))
        return; // the comment closed inside the name
    if (!ReadTokensInComment(2))
        return;
    const int32_t line = static_cast<int32_t>(number_);
    if (!ReadTokensInComment(2))
        return;
    const uint64_t address = number_;
    lineSourceFile = currentModule ? currentModule->Find(fileName) : nullptr;
    if (lineSourceFile)
        lineSourceFile->lines.AddLine(lineSourceFile, Address(address), line);
    // The closer; any other text of the comment (a sentence that merely
    // begins like an annotation) is passed over up to it.
    token = NextToken();
    if (token == kDeclEnd)
        UngetToken(token);
    else if (token != kDeclCommentClose)
        SkipComment();
}
