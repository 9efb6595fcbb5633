// The socket views: tagged lines for the line server's client.
#include "shell/SocketViews.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "shell/SocketServer.h"
#include "shell/TreeStream.h"

namespace {

// Null texts are sent as empty ones throughout these views.
const char *Safe(const char *text) { return text ? text : ""; }

void SendTo(SocketServer *server, const std::string &text)
{
    // A view without a server sends nothing; SendBytes also sends nothing while no client is
    // connected.
    if (server)
        server->SendBytes(text.data(), text.size());
}

void SendTagged(SocketServer *server, const char *tag, const char *text)
{
    std::string line(tag);
    line += Safe(text);
    line += '\n';
    SendTo(server, line);
}

} // namespace

SocketHtmlView &SocketHtmlView::Assign(const char *text)
{
    // The HTML view keeps its content in the base view as well as sending it, unlike the hypertext
    // view's Assign and Append, which only send.
    HtmlView::Assign(text);
    SendTo(server, Safe(text));
    return *this;
}

SocketHtmlView &SocketHtmlView::Append(const char *text)
{
    HtmlView::Append(text);
    SendTo(server, Safe(text));
    return *this;
}

SocketHyperTextView &SocketHyperTextView::Assign(const char *text)
{
    // Assign sends exactly what Append would; nothing in the output marks that the content was
    // replaced.
    SendTo(server, Safe(text));
    return *this;
}

SocketHyperTextView &SocketHyperTextView::Append(const char *text)
{
    SendTo(server, Safe(text));
    return *this;
}

void SocketHyperTextView::Write(const char *text) { SendTo(server, Safe(text)); }

void SocketHyperTextView::Log(const char *text) { SendTagged(server, "log:", text); }

void SocketHyperTextView::SetPageCommand(const char *text)
{
    HyperTextView::SetPageCommand(text);
    // The base view stores the command first, then the client receives it as a tagged line.
    SendTagged(server, "pageURL:", text);
}

void SocketHyperTextView::SetPageDownCommand(const char *text)
{
    HyperTextView::SetPageDownCommand(text);
    SendTagged(server, "pageDownURL:", text);
}

void SocketHyperTextView::SetPageUpCommand(const char *text)
{
    HyperTextView::SetPageUpCommand(text);
    SendTagged(server, "pageUpURL:", text);
}

void SocketHyperTextView::SetLineDownCommand(const char *text)
{
    HyperTextView::SetLineDownCommand(text);
    SendTagged(server, "lineDownURL:", text);
}

void SocketHyperTextView::SetLineUpCommand(const char *text)
{
    HyperTextView::SetLineUpCommand(text);
    SendTagged(server, "lineUpURL:", text);
}

void SocketHyperTextView::SetContextMenu(const char *text)
{
    HyperTextView::SetContextMenu(text);
    std::string menu("contextMenu:");
    menu += Safe(text);
    // A text with its own final newline, as "a\nb\n", yields "contextMenu:a\nb\nend:\n"; without
    // one, end: is joined to its last line.
    menu += "end:\n";
    SendTo(server, menu);
}

namespace {

std::string StyledLine(const char *text, const unsigned char *attributes)
{
    // attributes, when given, must hold one byte per character of text; e.g. "ab" with {1,2} gives
    // "text:ab\nattr:1,2\n", null attributes give zeros, and an empty text gives an empty attr
    // line.
    const std::string line(Safe(text));
    std::string out = "text:" + line + "\nattr:";
    for (size_t i = 0; i < line.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(attributes ? attributes[i] : 0);
    }
    out += '\n';
    return out;
}

} // namespace

void SocketHyperTextView::WriteStyledLine(const char *text, const unsigned char *attributes)
{
    SendTo(server, StyledLine(text, attributes));
}

void SocketHyperTextView::ReplaceLine(int line, const char *text, const unsigned char *attributes)
{
    // The line number goes first on its own tagged line, followed by the same text and attr lines
    // that WriteStyledLine sends.
    SendTo(server, "line: " + std::to_string(line) + "\n" + StyledLine(text, attributes));
}

void SocketHyperTextView::SetLineAttribute(int line, int attribute)
{
    SendTo(server, "line:" + std::to_string(line) + "\nattr:" + std::to_string(attribute) + "\n");
}

void AppendTreeLines(const TreeStream *root, std::string &out)
{
    if (!root)
        return;
    // Depth first without recursion; `path` holds the open nodes and the
    // index of the next child of each, so a deep tree cannot exhaust the
    // stack and a node that is its own ancestor is not entered again.
    struct Open {
        const TreeStream *node;
        int next;
    };
    std::vector<Open> path;
    std::unordered_set<const TreeStream *> onPath;
    // Only a node with children is pushed, so a leaf gets its node and cmd lines but no children
    // block.
    auto enter = [&](const TreeStream *node) {
        out += "node:";
        out += node->label.Text();
        out += "\ncmd:";
        out += node->command.Text();
        out += '\n';
        if (node->children.Count() > 0) {
            out += "children:\n";
            path.push_back({node, 0});
            onPath.insert(node);
        }
    };
    enter(root);
    while (!path.empty()) {
        // top is a reference into path; enter may push and reallocate, but top is not used again
        // after enter in the same pass.
        Open &top = path.back();
        if (top.next >= top.node->children.Count()) {
            out += "endchildren:\n";
            onPath.erase(top.node);
            path.pop_back();
            continue;
        }
        const TreeStream *child = top.node->children.At(top.next++);
        // A null child is skipped but still uses up its index.
        if (!child)
            continue;
        // A child already on the path is skipped entirely, so a cycle emits nothing for the
        // repeat; a node reached through two separate branches is written out each time.
        if (!onPath.count(child))
            enter(child);
    }
}

void SocketTreeView::SetTree(TreeStream *tree)
{
    // A root with one leaf child sends
    // "tree:\nnode:...\ncmd:...\nchildren:\nnode:...\ncmd:...\nendchildren:\nendtree:\n" in a
    // single send.
    tree_ = tree;
    std::string out("tree:\n");
    AppendTreeLines(tree, out);
    out += "endtree:\n";
    SendTo(server, out);
}

SocketListView &SocketListView::Assign(const char *text)
{
    SendTagged(server, "header:", text);
    return *this;
}

SocketListView &SocketListView::Append(const char *text)
{
    SendTagged(server, "add:", text);
    return *this;
}

SocketListView &SocketListView::SetRow(int row, const char *text)
{
    // The row number is part of the tag, as in "row:3:text\n".
    SendTagged(server, ("row:" + std::to_string(row) + ":").c_str(), text);
    return *this;
}

// Clear is sent as a bare word with no colon or text.
void SocketListView::Clear() { SendTo(server, "clear\n"); }
