// ExprParser: reads a C-style constant expression from text into expression
// nodes by recursive descent, and folds such a tree into one constant.
#pragma once

#include <cstdint>

class ExprNode;
class PoolAllocator;

// A parser over one node pool. The nodes it makes live as long as the pool;
// a failed parse leaves the nodes it made there.
//
// Grammar, loosest level first; every binary level builds left-leaning
// nodes:
//   expression      list of logical-or separated by "," (kExprSequence
//                   links), one optional ";", then the end of the text
//   logical or      ||  kExprLogicalOr     logical and     &&  kExprLogicalAnd
//   bitwise or      |   kExprOr            exclusive or    ^   kExprXor
//   bitwise and     &   kExprAnd           equality        ==  kExprEq, != kExprNe
//   relational      <   kExprLt, <= kExprLe, > kExprGt, >= kExprGe
//   shift           <<  kExprShl2, >> kExprShr
//   additive        +   kExprAdd, - kExprSub
//   multiplicative  *   kExprMul, / kExprDiv, % kExprRem
//   unary           !   kExprLogicalNot, ~ kExprNot, ++ kExprPreInc,
//                   --  kExprPreDec over a primary; +x and -x become 0 + x
//                   and 0 - x
//   primary         0x hex number, number (leading 0: octal),
//                   ( expression ), identifier (read, but it fails)
// Blanks and tabs are skipped before an operand and after an operator; a
// blank where an operator could follow ends every level, so "1+2" is an
// expression and "1 + 2" is not.
class ExprParser {
public:
    // Bytes of the token buffer; a token keeps at most kTokenSize - 2
    // characters, then a terminating zero.
    static constexpr int kTokenSize = 256;
    // Parentheses nest at most this deep; deeper text is not an expression.
    static constexpr int kMaxNesting = 64;

    // Takes its nodes from `pool` (records of at least sizeof(ExprNode));
    // none: from the current procedure context.
    explicit ExprParser(PoolAllocator *pool = nullptr);
    ExprParser(const ExprParser &) = delete;
    ExprParser &operator=(const ExprParser &) = delete;

    // The tree of the text at `cursor`, or none when the text is not a
    // complete expression. The cursor advances past what was read.
    ExprNode *ParseExpression(const char *&cursor);

    // Folds the tree bottom-up, turning every node it can into an integer
    // constant (kExprConstant) in place:
    //   kExprConstant, kExprFloatConstant        themselves
    //   kExprSymbol                              a constant keeping its payload
    //   kExprAdd..kExprXor, kExprShl..kExprShr,  + - * / % & | ^ (64-bit, wrapping),
    //   kExprEq..kExprLogicalOr over constants   shifts by the count modulo 64,
    //                                            comparisons and && || as 1 or 0
    //   kExprPreInc..kExprPostDec over a         x + 1, x - 1, x, x
    //   constant
    //   kExprLogicalNot, kExprNot over a         !x, ~x
    //   constant
    //   kExprSequence list                       itself, when both elements fold
    // Answers the folded root, or none when the tree is not constant: an
    // operand that does not fold, any other kind, division or remainder by
    // zero, the smallest 64-bit value divided by -1, a cycle in the tree.
    static ExprNode *EvaluateConstants(ExprNode *tree);

    // The last identifier or number read.
    const char *Token() const { return token_; }

private:
    ExprNode *NewNode(uint32_t kind);
    ExprNode *NewConstant(int64_t value);

    ExprNode *ParseList();
    ExprNode *ParseBinary(int level);
    ExprNode *ParseUnary();
    ExprNode *ParsePrimary();
    ExprNode *ParseNumber();
    // Copies [begin, end) into the token buffer, cut to its room.
    void StoreToken(const char *begin, const char *end);
    void SkipBlanks();

    PoolAllocator *pool_;
    const char *p_ = nullptr;   // the cursor while parsing
    int nesting_ = 0;           // open parentheses
    char token_[kTokenSize] = {};
};
