// Statistics: adding records and the report.
#include "ir/Statistics.h"

#include "foundation/TStream.h"

namespace {

// Adds through unsigned values so that an overflow wraps modulo 2^32 rather than being undefined
// signed overflow: INT32_MAX plus 1 gives INT32_MIN.
int32_t WrappingSum(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

// Each counter reads only its own counterpart, so adding a record to itself doubles every counter.
void Statistics::Add(const Statistics &other)
{
    registerNodes = WrappingSum(registerNodes, other.registerNodes);
    tempNodes = WrappingSum(tempNodes, other.tempNodes);
    statements = WrappingSum(statements, other.statements);
    labels = WrappingSum(labels, other.labels);
    gotos = WrappingSum(gotos, other.gotos);
    blocks = WrappingSum(blocks, other.blocks);
    nodes = WrappingSum(nodes, other.nodes);
    asmNodes = WrappingSum(asmNodes, other.asmNodes);
    casts = WrappingSum(casts, other.casts);
    unknownTypes = WrappingSum(unknownTypes, other.unknownTypes);
}

void Statistics::Print(TStream &out) const
{
    out.Append("// Statistics:\n");
    // Eight-column padding keeps the counts aligned; a wider value pushes its text right instead
    // of being cut.
    out.Printf("//%8d Register nodes\n", registerNodes);
    out.Printf("//%8d Temporaries nodes\n", tempNodes);
    // Casts come third here, not in the order the fields are declared.
    out.Printf("//%8d Casts\n", casts);
    out.Printf("//%8d Statements\n", statements);
    out.Printf("//%8d Labels\n", labels);
    out.Printf("//%8d Gotos\n", gotos);
    out.Printf("//%8d Blocks\n", blocks);
    out.Printf("//%8d Nodes\n", nodes);
    out.Printf("//%8d Assembly nodes\n", asmNodes);
    out.Printf("//%8d Unknown Types\n", unknownTypes);
    out.Append("\n");
}
