// The socket views: the views of the server application object, which send
// what a command writes into them to the line server's client as tagged
// lines.
#pragma once

#include <string>

#include "shell/HtmlView.h"
#include "shell/HyperTextView.h"
#include "shell/ListView.h"
#include "shell/TextView.h"
#include "shell/TreeView.h"

class SocketServer;

// "html": sends the raw HTML of its sink (Begin, End, Write and WriteLine
// all reach the client through Assign and Append).
class SocketHtmlView : public HtmlView {
public:
    SocketHtmlView(const char *name, SocketServer *server) : HtmlView(name), server(server) {}

    SocketHtmlView &Assign(const char *text) override;
    SocketHtmlView &Append(const char *text) override;

    SocketServer *server; // sends the text; not owned
};

// "htxt": sends the hypertext unchanged and each navigation command, menu
// and styled line as a tagged line.
class SocketHyperTextView : public HyperTextView {
public:
    SocketHyperTextView(const char *name, SocketServer *server) : HyperTextView(name), server(server) {}

    SocketHyperTextView &Assign(const char *text) override;
    SocketHyperTextView &Append(const char *text) override;
    void Write(const char *text) override;
    void Log(const char *text) override;
    void SetPageCommand(const char *text) override;
    void SetPageDownCommand(const char *text) override;
    void SetPageUpCommand(const char *text) override;
    void SetLineDownCommand(const char *text) override;
    void SetLineUpCommand(const char *text) override;
    void SetContextMenu(const char *text) override;
    // "text:", the text, "\nattr:", one attribute number per character
    // separated by ",", "\n". No attributes count as 0.
    void WriteStyledLine(const char *text, const unsigned char *attributes) override;
    void ReplaceLine(int line, const char *text, const unsigned char *attributes) override;
    void SetLineAttribute(int line, int attribute) override;

    SocketServer *server; // sends the text; not owned
};

// "tree": sends the whole tree it is given between "tree:" and "endtree:".
class SocketTreeView : public TreeView {
public:
    SocketTreeView(const char *name, SocketServer *server) : TreeView(name), server(server) {}

    // Keeps the tree (GetTree returns it) and sends it.
    void SetTree(TreeStream *tree) override;

    SocketServer *server; // sends the text; not owned
};

// "list": sends the header, rows, row changes and clearing.
class SocketListView : public ListView {
public:
    SocketListView(const char *name, SocketServer *server) : ListView(name), server(server) {}

    SocketListView &Assign(const char *text) override;
    SocketListView &Append(const char *text) override;
    SocketListView &SetRow(int row, const char *text) override;
    void Clear() override;

    SocketServer *server; // sends the text; not owned
};

// "text" and "cmd": send nothing.
class SocketTextView : public TextView {
public:
    SocketTextView(const char *name, SocketServer *server) : TextView(name), server(server) {}

    SocketServer *server; // not used for sending; not owned
};

// The tagged lines of a tree: "node:", label, "\n", "cmd:", command, "\n",
// and for a node with children "children:\n", each child's lines and
// "endchildren:\n". A node met again below itself is left out.
void AppendTreeLines(const TreeStream *node, std::string &out);
