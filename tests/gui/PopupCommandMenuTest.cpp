// The items a context-menu text makes: one per "\n"-ended line, the label
// up to the first TAB, the help text after the last.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/PopupCommandMenu.h"

namespace {

std::string Shown(const std::vector<CommandMenuItem> &items)
{
    std::string text;
    for (const CommandMenuItem &item : items)
        text += "[" + item.label + "|" + item.help + "]";
    return text;
}

TEST(PopupCommandMenu, ItemsOfAMenuText)
{
    const std::string longLabel(700, 'x');
    struct Case {
        const char *text;
        std::string items;
    } cases[] = {
        {"Decompile\tDecompile procedure\nDisassemble\t\n", "[Decompile|Decompile procedure][Disassemble|]"},
        {"Plain\nNext\thelp\n", "[Plain|][Next|help]"},
        // An empty line is an item and keeps the index of the lines after it.
        {"First\ta\n\nThird\tc\n", "[First|a][|][Third|c]"},
        {"Shown\tyes\nNot shown\tno", "[Shown|yes]"},
        {"", ""},
        {"no line end at all", ""},
        // A further TAB starts the help text again; a carriage return is
        // text like any other.
        {"Label\tone\ttwo\r\n", "[Label|two\r]"},
        {"\t\t\n", "[|]"},
        {nullptr, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.items, Shown(ParseCommandMenu(c.text))) << (c.text ? c.text : "(none)");

    // Labels and help texts of any length.
    const std::vector<CommandMenuItem> items = ParseCommandMenu((longLabel + "\t" + longLabel + "\n").c_str());
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(longLabel, items[0].label);
    EXPECT_EQ(longLabel, items[0].help);
}

} // namespace
