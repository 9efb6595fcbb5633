// Recursive-descent reader of C expressions for tests.
#include "CExprEvaluator.h"

#include <cctype>

namespace {

// Parses and computes in one pass: each grammar function consumes text from pos_ and returns its
// value at once, so no tree is built. After the first Fail every function unwinds returning 0.
class Reader {
public:
    // Holds references only, so the text and the variables must outlive the reader;
    // EvaluateCExpression keeps both alive for its one call.
    Reader(const std::string &text, const std::map<std::string, uint64_t> &variables)
        : text_(text), variables_(variables) {}

    bool Run(uint64_t &value, std::string &error)
    {
        value = Expression();
        Skip();
        // Leftover text is reported only when parsing itself succeeded, so an earlier, more
        // precise error is kept; e.g. "1 2" stops after 1 and fails here at offset 2, after the
        // skipped space.
        if (error_.empty() && pos_ != text_.size())
            Fail("unexpected text");
        error = error_;
        return error_.empty();
    }

private:
    void Fail(const std::string &why)
    {
        // Only the first failure is kept; its offset is pos_ when the failure is noticed, which
        // may lie past skipped spaces.
        if (error_.empty())
            error_ = why + " at offset " + std::to_string(pos_) + " of \"" + text_ + "\"";
    }
    void Skip()
    {
        while (pos_ < text_.size() && isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    // Takes the operator `op` when it comes next and is not the start of a
    // longer one given in `notBefore`.
    bool Take(const char *op, const char *notBefore = "")
    {
        Skip();
        size_t n = std::char_traits<char>::length(op);
        if (text_.compare(pos_, n, op) != 0)
            return false;
        // This check applies only when notBefore is non-empty and a character follows; e.g.
        // Take("|", "|=") refuses "||" and "|=", which leaves "||" for the loosest level.
        if (pos_ + n < text_.size() && *notBefore && std::char_traits<char>::find(notBefore, std::char_traits<char>::length(notBefore), text_[pos_ + n]))
            return false;
        pos_ += n;
        return true;
    }

    uint64_t Expression()
    {
        uint64_t c = Binary(0);
        // Both branches are full expressions, so the select groups to the right: "0 ? 1 : 0 ? 2 :
        // 3" gives 3. Both branches are computed and the condition only picks the result.
        if (Take("?")) {
            uint64_t a = Expression();
            if (!Take(":"))
                Fail("expected ':'");
            uint64_t b = Expression();
            return c ? a : b;
        }
        return c;
    }

    // Binary operators by level, loosest first.
    uint64_t Binary(int level)
    {
        // Levels 0 to 9 are || && | ^ & equality relational shift additive multiplicative, and
        // level 10 hands over to Unary. Each level loops, so operators of one level group to the
        // left: "10 - 3 - 2" is (10 - 3) - 2 = 5.
        static const int kLevels = 10;
        if (level == kLevels)
            return Unary();
        uint64_t v = Binary(level + 1);
        for (;;) {
            uint64_t r;
            switch (level) {
            case 0:
                if (!Take("||")) return v;
                // Both sides are always computed, because nothing has side effects; the result is
                // 0 or 1.
                r = Binary(level + 1); v = (v || r); break;
            case 1:
                if (!Take("&&")) return v;
                r = Binary(level + 1); v = (v && r); break;
            case 2:
                if (!Take("|", "|=")) return v;
                r = Binary(level + 1); v |= r; break;
            case 3:
                if (!Take("^", "=")) return v;
                r = Binary(level + 1); v ^= r; break;
            case 4:
                if (!Take("&", "&=")) return v;
                r = Binary(level + 1); v &= r; break;
            case 5:
                if (Take("==")) { r = Binary(level + 1); v = (v == r); }
                else if (Take("!=")) { r = Binary(level + 1); v = (v != r); }
                else return v;
                break;
            case 6:
                // The two-character forms are tried first, and "<" and ">" refuse a following same
                // character so that "<<" and ">>" reach the shift level.
                if (Take("<=")) { r = Binary(level + 1); v = (v <= r); }
                else if (Take(">=")) { r = Binary(level + 1); v = (v >= r); }
                else if (Take("<", "<")) { r = Binary(level + 1); v = (v < r); }
                else if (Take(">", ">")) { r = Binary(level + 1); v = (v > r); }
                else return v;
                break;
            case 7:
                // Only the low six bits of the count are used: "1 << 65" gives 2.
                if (Take("<<")) { r = Binary(level + 1); v <<= (r & 63); }
                else if (Take(">>")) { r = Binary(level + 1); v >>= (r & 63); }
                else return v;
                break;
            case 8:
                // A doubled "+" or "-" is not taken as a binary operator.
                if (Take("+", "+")) { r = Binary(level + 1); v += r; }
                else if (Take("-", "-")) { r = Binary(level + 1); v -= r; }
                else return v;
                break;
            default:
                if (Take("*")) { r = Binary(level + 1); v *= r; }
                else if (Take("/")) { r = Binary(level + 1); v = r ? v / r : 0; }
                else if (Take("%")) { r = Binary(level + 1); v = r ? v % r : 0; }
                else return v;
                break;
            }
            // Once any operand has failed the loop ends and the partial value is dropped.
            if (!error_.empty())
                return 0;
        }
    }

    uint64_t Unary()
    {
        if (!error_.empty())
            return 0;
        // Refusing "!=" leaves "a != b" to the equality level. Each unary operator applies to a
        // further unary operand: "- ~0" is 1.
        if (Take("!", "="))
            return !Unary();
        if (Take("~"))
            return ~Unary();
        if (Take("-", "-"))
            return 0 - Unary();
        if (Take("+", "+"))
            return Unary();
        // A cast to an integer type changes nothing in the 64-bit model.
        for (const char *cast : {"(unsigned)", "(unsigned char)", "(unsigned short)", "(unsigned long long)", "(int)",
                                 "(signed char)", "(short)", "(long long)"})
            if (Take(cast))
                return Unary();
        // Casts match as exact text with no inner spaces, so "( int )" reaches Primary as a
        // parenthesized name.
        return Primary();
    }

    uint64_t Primary()
    {
        Skip();
        if (Take("(")) {
            uint64_t v = Expression();
            if (!Take(")"))
                Fail("expected ')'");
            return v;
        }
        // A number starts with a digit. std::stoull with base 0 reads decimal, 0x hexadecimal and
        // leading-0 octal, and used tells how many characters it took: "0x1F+1" takes 4.
        if (pos_ < text_.size() && isdigit(static_cast<unsigned char>(text_[pos_]))) {
            size_t used = 0;
            uint64_t v = std::stoull(text_.substr(pos_), &used, 0);
            pos_ += used;
            return v;
        }
        size_t start = pos_;
        // A name runs over letters, digits and underscores; its first character is never a digit,
        // because digits took the branch above.
        while (pos_ < text_.size() && (isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            ++pos_;
        if (start == pos_) {
            Fail("expected an operand");
            return 0;
        }
        // Every name must be in variables; there is no default value.
        auto it = variables_.find(text_.substr(start, pos_ - start));
        if (it == variables_.end()) {
            Fail("unknown name");
            return 0;
        }
        return it->second;
    }

    const std::string &text_;
    const std::map<std::string, uint64_t> &variables_;
    size_t pos_ = 0;
    std::string error_;
};

} // namespace

bool EvaluateCExpression(const std::string &text, const std::map<std::string, uint64_t> &variables,
                         uint64_t &value, std::string *error)
{
    std::string why;
    // The reader is a temporary that lives only for this call; value is written even when the call
    // fails.
    bool ok = Reader(text, variables).Run(value, why);
    if (error)
        *error = why;
    return ok;
}
